#pragma once
// Folders the program relies on.
#include "platform/expected.h"

#include <QString>

#include <system_error>

namespace platform {

// Folder of the running executable (resolved through /proc/self/exe), without a trailing '/'.
QString ExecutableFolder();
// File name of the executable without its extension; the caption of the program's own boxes.
QString ExecutableBaseName();
// $XDG_CONFIG_HOME, else ~/.config; empty when neither can be found.
QString XdgConfigFolder();
// $XDG_STATE_HOME, else ~/.local/state; empty when neither can be found.
QString XdgStateFolder();
// The user's desktop folder (XDG); empty when it cannot be determined.
QString DesktopFolder();
// Creates `path` with every missing parent. True when the folder exists afterwards.
bool CreateFolderWithParents(const QString& path);

// Why a folder could not be made: the first folder on the way that could not be created or
// entered, and the system's reason (EEXIST for a file standing where a folder should be).
struct FolderFailure
{
    QString folder;
    std::error_code error;
};
// The same as CreateFolderWithParents, saying where and why it failed.
Expected<void, FolderFailure> MakeFolderWithParents(const QString& path);

} // namespace platform
