/*
 * Turns the output mode and folder text into the path a file's outputs start with. OutputBasePath
 * checks the choice with IsUsableSaveFolder, takes the common folder from SharedOutputFolder, adds
 * the tree folder where the mode keeps it, and appends OutputTitle. Its two blank answers differ:
 * an empty path means no mode was chosen, none means the choice cannot be used.
 */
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
    // The cast relies on the enumerators keeping the numbers that SaveFolderModeFromIndex reads
    // back.
    return mode ? static_cast<int>(*mode) : -1;
}

QByteArray OutputTitle(const QByteArray& inputFile)
{
    const QByteArray name = platform::LastComponent(inputFile);
    // A name whose only dot leads it (".hidden") is kept whole.
    const qsizetype dot = name.lastIndexOf('.');
    // "a.mp4" has its dot at 1 and gives "a"; "clip" has none (-1) and stays whole.
    return dot > 0 ? name.left(dot) : name;
}

bool IsUsableSaveFolder(const OutputChoice& choice)
{
    if (choice.mode == SaveFolderMode::ChosenFolder)
        return !choice.folder.isEmpty() && QDir::isAbsolutePath(choice.folder);
    if (choice.mode == SaveFolderMode::Desktop)
        return !platform::DesktopFolder().isEmpty();
    // SameFolder and an unset mode both end here, as an empty optional equals no mode.
    return true;
}

QByteArray SharedOutputFolder(const OutputChoice& choice)
{
    if (choice.mode == SaveFolderMode::ChosenFolder)
        return platform::PathBytes(choice.folder);
    if (choice.mode != SaveFolderMode::Desktop)
        return QByteArray();
    const QByteArray desktop = platform::PathBytes(platform::DesktopFolder());
    // Without a desktop the sub-folder name must not become a path of its own.
    if (desktop.isEmpty() || choice.folder.isEmpty())
        return desktop;
    return platform::JoinPath(desktop, platform::PathBytes(choice.folder));
}

std::optional<QByteArray> OutputBasePath(const OutputChoice& choice, const QByteArray& inputFile,
                                         const QByteArray& treeFolder)
{
    if (!choice.mode)
        return QByteArray();
    if (!IsUsableSaveFolder(choice))
        return std::nullopt;
    QByteArray folder;
    switch (*choice.mode) {
    case SaveFolderMode::SameFolder: {
        folder = platform::FolderOf(inputFile);
        const QByteArray sub = platform::PathBytes(choice.folder);
        // Without a sub-folder the output goes right beside the source, so there is nothing to
        // make.
        if (!sub.isEmpty()) {
            folder = platform::JoinPath(folder, sub);
            platform::CreateFolderWithParents(folder);
        }
        break;
    }
    case SaveFolderMode::Desktop:
        folder = SharedOutputFolder(choice);
        if (folder.isEmpty())
            return std::nullopt; // the desktop went away since the check
        // The tree goes below the sub-folder: "out" and "Clips/2024" give
        // "<desktop>/out/Clips/2024".
        if (!treeFolder.isEmpty())
            folder = platform::JoinPath(folder, treeFolder);
        if (!choice.folder.isEmpty() || !treeFolder.isEmpty())
            platform::CreateFolderWithParents(folder);
        break;
    case SaveFolderMode::ChosenFolder: {
        folder = SharedOutputFolder(choice);
        if (treeFolder.isEmpty())
            break;
        // The chosen folder itself is never made: a mistyped one must fail the steps, not
        // appear with the tree inside it.
        const bool chosenExists = platform::KindOf(folder) == platform::FileKind::Folder;
        // Joined only after the test, which has to look at the chosen folder and not at the tree
        // inside it.
        folder = platform::JoinPath(folder, treeFolder);
        if (chosenExists)
            platform::CreateFolderWithParents(folder);
        break;
    }
    }
    // Folder "/out" and input "/v/clip.avi" give "/out/clip".
    return platform::JoinPath(folder, OutputTitle(inputFile));
}
