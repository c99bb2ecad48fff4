#include "engine/output_choice.h"

#include "platform/byte_path.h"
#include "platform/paths.h"

#include <QDir>

std::optional<SaveFolderMode> SaveFolderModeFromIndex(int index)
{
    switch (index) {
    case 0:
        return SaveFolderMode::SameFolder;
    case 1:
        return SaveFolderMode::ChosenFolder;
    case 2:
        return SaveFolderMode::Desktop;
    default:
        return std::nullopt;
    }
}

int SaveFolderModeIndex(std::optional<SaveFolderMode> mode)
{
    return mode ? static_cast<int>(*mode) : -1;
}

QByteArray OutputTitle(const QByteArray& inputFile)
{
    const QByteArray name = platform::LastComponent(inputFile);
    // A name whose only dot leads it (".hidden") is kept whole.
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
}

bool IsUsableSaveFolder(const OutputChoice& choice)
{
    if (choice.mode == SaveFolderMode::ChosenFolder)
        return !choice.folder.isEmpty() && QDir::isAbsolutePath(choice.folder);
    if (choice.mode == SaveFolderMode::Desktop)
        return !platform::DesktopFolder().isEmpty();
    return true;
}

std::optional<QByteArray> OutputBasePath(const OutputChoice& choice, const QByteArray& inputFile)
{
    if (!choice.mode)
        return QByteArray();
    if (!IsUsableSaveFolder(choice))
        return std::nullopt;
    const QByteArray folderText = platform::PathBytes(choice.folder);
    QByteArray folder;
    switch (*choice.mode) {
    case SaveFolderMode::SameFolder:
    case SaveFolderMode::Desktop:
        folder = *choice.mode == SaveFolderMode::SameFolder
                     ? platform::FolderOf(inputFile)
                     : platform::PathBytes(platform::DesktopFolder());
        if (folder.isEmpty())
            return std::nullopt; // the desktop went away since the check
        if (!folderText.isEmpty()) {
            folder = platform::JoinPath(folder, folderText);
            platform::CreateFolderWithParents(folder);
        }
        break;
    case SaveFolderMode::ChosenFolder:
        folder = folderText;
        break;
    }
    return platform::JoinPath(folder, OutputTitle(inputFile));
}
