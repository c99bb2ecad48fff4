#pragma once
// What a headless batch converts with: the format and the output folder, from the command line
// or, where it says nothing, from the choices saved by the window.
#include "catalogue/catalogue_file.h"
#include "cli/cli_options.h"
#include "engine/output_choice.h"

#include <QString>

// The window's saved choices, read without writing anything back (the headless batch never
// writes setting.ini, not even the defaults of missing keys).
struct SavedChoices
{
    int selectItemNo = 0;
    int saveFolderType = 0;
    QString saveFolderPath;
    QString saveFolderCreate = QStringLiteral("Converted");
};
// The settings file the window would use, if it exists; empty when there is none.
QString ExistingSettingsFile(const QString& exeFolder, const QString& configFolder);
SavedChoices ReadSavedChoices(const QString& settingsFile);

struct BatchChoice
{
    CatalogueTitle format;
    SaveFolderMode saveFolderMode = SaveFolderMode::SameFolder;
    QString saveFolder; // sub-folder (same folder, desktop) or absolute folder (chosen)
};

// The entry named by `format`: digits are always an [ItemN] number; anything else is a Title
// compared whole and exactly. Empty `format`: the entry numbered `saved`. False with a message
// for an unknown number or title, or a title that several entries share (their IDs named).
bool ChooseFormat(const QList<CatalogueTitle>& titles, const QString& format, int saved,
                  CatalogueTitle& chosen, QString& error);

// The whole choice for a batch. `currentFolder` makes a relative --folder absolute.
bool ChooseBatch(const CliOptions& options, const QList<CatalogueTitle>& titles,
                 const SavedChoices& saved, const QByteArray& currentFolder, BatchChoice& choice,
                 QString& error);

// `path` made absolute from `currentFolder` (both bytes), "." segments and doubled slashes
// dropped; ".." is kept, since a symbolic link may stand before it.
QByteArray AbsolutePathBytes(const QByteArray& path, const QByteArray& currentFolder);

// The process's current folder as bytes ("/" when it cannot be read).
QByteArray CurrentFolderBytes();

// True for an argument written as a URI ("file:///m/a.mp4", "https://..."): a scheme before
// the first colon, and no slash before it.
bool IsUriArgument(const QByteArray& argument);

// The window's file arguments, to be handed on: paths made absolute from `currentFolder`, URIs
// as given (the window takes file: URIs and reports the others).
QList<QByteArray> WindowFileArguments(const QList<QByteArray>& files,
                                      const QByteArray& currentFolder);
