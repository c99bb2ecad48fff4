#pragma once
// Folders the program relies on.
#include <QString>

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

} // namespace platform
