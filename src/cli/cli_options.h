#pragma once
// The program's command line: which mode to run and with what. Parsed with QCommandLineParser
// before any application object exists, so the headless modes never touch a display.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "engine/output_choice.h"

enum class CliMode {
    Window,        // the window; files given on the command line start its first batch
    Convert,       // --convert: the headless batch
    ListFormats,   // --list-formats
    EditCatalogue, // --edit-catalogue
    Help,
    Version,
};

struct CliOptions
{
    CliMode mode = CliMode::Window;
    QString format; // --format: an [ItemN] number or a Title; empty: saved
    // --same-folder, --folder or --desktop; none given: the saved mode applies.
    std::optional<SaveFolderMode> saveFolderMode;
    QByteArray saveFolder;   // the sub-folder, or the folder of --folder, as given
    int jobs = 1;            // --jobs; 0 means one per CPU
    QList<QByteArray> files; // positional arguments, bytes exactly as given
    QString error;           // the usage error, when parsing failed
    // The parse failed only on single-dash options that the GUI toolkit may own (-platform,
    // -display, ...): the window path strips those first and parses again.
    bool maybeToolkitOption = false;
};

// Parses argv (argv[0] included) as the program received it. False on a usage error, with
// `error` set. File names and folder values keep their bytes even when they are not valid
// UTF-8.
bool ParseCliOptions(const QList<QByteArray>& argv, CliOptions& options);

// The argument list of main() as bytes.
QList<QByteArray> ArgumentBytes(int argc, char** argv);
