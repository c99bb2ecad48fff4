#pragma once
// Where a batch puts its outputs: the output-folder mode and the folder text that goes with it,
// and the output base path of one file under that choice.
#include <QByteArray>
#include <QString>

#include <optional>

// The modes in the order of the window's drop-down, which is also how setting.ini
// (SaveFolderType) and the command line store them.
enum class SaveFolderMode {
    SameFolder = 0,   // beside each source, inside the sub-folder named by the folder text
    ChosenFolder = 1, // in the folder the folder text names
    Desktop = 2,      // on the desktop, inside the sub-folder named by the folder text
};

// The mode stored as `index`; none for anything outside 0-2.
std::optional<SaveFolderMode> SaveFolderModeFromIndex(int index);
// The stored form of `mode`: 0-2, or -1 for none.
int SaveFolderModeIndex(std::optional<SaveFolderMode> mode);

struct OutputChoice
{
    // None: no output-folder mode chosen. The output base is then empty and the commands run
    // with it, as they always have.
    std::optional<SaveFolderMode> mode;
    // The sub-folder name (SameFolder, Desktop; empty: none) or the chosen folder.
    QString folder;

    bool operator==(const OutputChoice&) const = default;
};

// The input's file name without its last extension ("clip.part1.avi" gives "clip.part1").
QByteArray OutputTitle(const QByteArray& inputFile);

// Whether `choice` names a place to write: a chosen folder must be absolute (an empty one
// would put the outputs in the root, a relative one in the program's working folder), and the
// desktop must be known.
bool IsUsableSaveFolder(const OutputChoice& choice);

// The one folder that every output of ChosenFolder and Desktop goes under (the chosen folder;
// the desktop's sub-folder, or the desktop itself); empty in SameFolder, without a mode, or
// when there is no desktop.
QByteArray SharedOutputFolder(const OutputChoice& choice);

// The output base path of `inputFile`: the output folder followed by the output title. Makes
// the sub-folder of SameFolder and Desktop (a failure shows in the steps); a chosen folder is
// used as it stands and never made. Empty without a mode. None when `choice` is not usable.
//
// `treeFolder` is set for a file found inside a dropped folder: that folder's name and the
// file's sub-folders below it ("Clips/2024"). ChosenFolder and Desktop then keep the tree:
// the output goes to "<output folder>/Clips/2024/", made as needed (inside a chosen folder
// only when that folder exists); SameFolder puts it beside its source as always.
std::optional<QByteArray> OutputBasePath(const OutputChoice& choice, const QByteArray& inputFile,
                                         const QByteArray& treeFolder = QByteArray());
