/*
 * Builds the wording of the command line as small inline functions, so several source files can
 * include it without duplicate definitions. The Help strings go to the option table of
 * ParseCliOptions, which also stores some of the Error strings in CliOptions::error, while
 * ConsoleReport fills in the progress, warning and summary lines. The functions keep no state and
 * print nothing. Their strings carry no final line break of their own, except HelpText, so whoever
 * prints them adds one.
 */
#pragma once
// Every text the command line prints, in one place.
#include <QList>
#include <QString>
#include <QStringList>

namespace cli_texts {

inline QString HelpHelp()
{
    return QStringLiteral("Show this help and exit.");
}
inline QString HelpVersion()
{
    return QStringLiteral("Show the version and exit.");
}
inline QString HelpConvert()
{
    return QStringLiteral("Convert the files without a window.");
}
inline QString HelpFormat()
{
    return QStringLiteral("The format: its ID or its title as --list-formats prints it.");
}
// SUB is also the value name ParseCliOptions gives this option, so a change here belongs there
// too. An empty SUB passes the parser, unlike an empty DIR for --folder.
inline QString HelpSameFolder()
{
    return QStringLiteral("Put each output beside its source, in the sub-folder SUB.");
}
inline QString HelpFolder()
{
    return QStringLiteral("Put every output in the folder DIR.");
}
inline QString HelpDesktop()
{
    return QStringLiteral("Put every output on the desktop, in the sub-folder SUB.");
}
inline QString HelpJobs()
{
    return QStringLiteral("Convert N files at once (0: one per CPU).");
}
inline QString HelpEditCatalogue()
{
    return QStringLiteral("Open your own copy of the catalogue in a text editor.");
}
inline QString HelpListFormats()
{
    return QStringLiteral("Print every format as ID<TAB>Title and exit.");
}

// This table is written by hand and is not built from the parser's options. A new, renamed or
// dropped option has to be changed both here and in ParseCliOptions, or the help and the parser
// disagree. The columns are aligned with spaces, and the text already ends in a line break.
inline QString HelpText()
{
    return QStringLiteral(
        "Usage:\n"
        "  reelmorph [FILE...]                       open the window (and convert the files)\n"
        "  reelmorph --convert [OPTIONS] FILE...     convert without a window\n"
        "  reelmorph --list-formats                  list the formats of the catalogue\n"
        "  reelmorph --edit-catalogue                edit your own copy of the catalogue\n"
        "\n"
        "Options of --convert (the saved choices of the window apply to what is not given):\n"
        "  --format ID|TITLE    the format: an ID, or a title exactly as --list-formats\n"
        "                       prints it\n"
        "  --same-folder SUB    outputs beside each source, in the sub-folder SUB\n"
        "                       (\"\" for none)\n"
        "  --folder DIR         outputs in DIR (a relative DIR is taken from the current\n"
        "                       folder)\n"
        "  --desktop SUB        outputs on the desktop, in the sub-folder SUB (\"\" for none)\n"
        "  --jobs N             convert N files at once (default 1; 0: one per CPU)\n"
        "\n"
        "  -h, --help           show this help\n"
        "  -v, --version        show the version\n"
        "\n"
        "An existing output file is never overwritten. Exit status: 0 when every file was\n"
        "converted, 1 when any failed or the batch was cancelled (Ctrl-C, SIGTERM), 2 for a\n"
        "usage error.\n");
}

// ParseCliOptions looks at --help and --version first, so "--help --convert --list-formats" shows
// the help and does not end in this error.
inline QString ErrorModes()
{
    return QStringLiteral("--convert, --list-formats and --edit-catalogue exclude each other");
}
// The option arrives as its bare long name, such as "jobs", and the two dashes are added here.
// Passing "--jobs" would print four.
inline QString ErrorNeedsConvert(const QString& option)
{
    return QStringLiteral("--%1 is an option of --convert").arg(option);
}
// The parser counts the values and does not compare them, so "--jobs 2 --jobs 2" is refused too.
inline QString ErrorTwice(const QString& option)
{
    return QStringLiteral("--%1 is given more than once").arg(option);
}
inline QString ErrorTwoModes()
{
    return QStringLiteral("give only one of --same-folder, --folder and --desktop");
}
// Raised for an empty value such as --folder "". The two other folder options accept an empty
// value, because there it means no sub-folder.
inline QString ErrorEmptyFolder()
{
    return QStringLiteral("--folder needs a folder");
}
// An empty CliOptions::format means the saved format, so an explicit empty value has to be refused
// or it would silently select that one.
inline QString ErrorEmptyFormat()
{
    return QStringLiteral("--format needs an ID or a title");
}
// The value is quoted as it was typed, so blanks or a leading '+' stay visible. "+4" ends up here
// although it is a number, because ParseJobs refuses text that starts with '+'.
inline QString ErrorJobs(const QString& value)
{
    return QStringLiteral("--jobs needs a whole number of 0 or more, not \"%1\"").arg(value);
}
inline QString ErrorNoFiles()
{
    return QStringLiteral("no files to convert");
}
// Used for --list-formats and --edit-catalogue when positional arguments are left over. The window
// mode does take files.
inline QString ErrorNoFilesWanted()
{
    return QStringLiteral("this option takes no files");
}
inline QString ErrorUnknownFormat(const QString& format)
{
    return QStringLiteral("no format \"%1\" in the catalogue (see --list-formats)").arg(format);
}
inline QString ErrorSavedFormat(int itemNo)
{
    return QStringLiteral("the saved format %1 is not in the catalogue: choose one with --format")
        .arg(itemNo);
}
// With the title "Web" and the IDs 3 and 7 this gives: the title "Web" names several formats (IDs
// 3, 7): give the ID.
inline QString ErrorSharedTitle(const QString& format, const QList<int>& ids)
{
    QStringList names;
    for (const int id : ids)
        names.append(QString::number(id));
    // Both texts go into one arg() call, which fills the places in a single pass. In two chained
    // calls, a title that contains "%2" would be taken for a place to fill.
    return QStringLiteral("the title \"%1\" names several formats (IDs %2): give the ID")
        .arg(format, names.join(QStringLiteral(", ")));
}
inline QString ErrorNoSuchFolder(const QString& folder)
{
    return QStringLiteral("the folder %1 does not exist").arg(folder);
}
inline QString ErrorSavedFolder(const QString& folder)
{
    return QStringLiteral("the saved output folder \"%1\" is not a full path: give --folder DIR")
        .arg(folder);
}
inline QString ErrorSavedMode()
{
    return QStringLiteral(
        "no output folder mode is saved: give --same-folder, --folder or --desktop");
}
// What the headless batch prints while it runs.
inline QString TimeLeft(const QString& duration)
{
    return QStringLiteral("%1 left").arg(duration);
}
// ConsoleReport counts a failed file in `done` as well, so the two numbers overlap. With 3 of 10
// done, 1 failed, 2 running and 42 percent the line reads "[3/10 done, 1 failed, 2 running]  42%".
// The failed part is left out at zero.
inline QString TotalLine(int done, int files, int failed, int running, int percent)
{
    QString line = QStringLiteral("[%1/%2 done").arg(done).arg(files);
    if (failed > 0)
        line += QStringLiteral(", %1 failed").arg(failed);
    return line + QStringLiteral(", %1 running]  %2%").arg(running).arg(percent);
}
// The file name is filled in last on purpose: a name may contain "%1" or "%2", and a later arg()
// call would replace that.
inline QString FileStartLine(int fileNo, int files, const QString& file)
{
    return QStringLiteral("[%1/%2] started    %3").arg(fileNo).arg(files).arg(file);
}
// The numbers go in first, and the three texts then share one arg() call, so a '%' followed by a
// digit in a path is kept as it is. FileFailedLine follows the same order.
inline QString FileConvertedLine(int fileNo, int files, const QString& file,
                                 const QString& outputBase, const QString& time)
{
    return QStringLiteral("[%1/%2] converted  %3 -> %4  (%5)")
        .arg(fileNo)
        .arg(files)
        .arg(file, outputBase, time);
}
inline QString FileFailedLine(int fileNo, int files, const QString& file, const QString& reason,
                              const QString& time)
{
    return QStringLiteral("[%1/%2] FAILED     %3: %4  (%5)")
        .arg(fileNo)
        .arg(files)
        .arg(file, reason, time);
}
inline QString FileCancelledLine(int fileNo, int files, const QString& file)
{
    return QStringLiteral("[%1/%2] cancelled  %3").arg(fileNo).arg(files).arg(file);
}
// Line breaks become ": " so that a warning stays on one line: "A\nB" prints as "reelmorph: A: B".
// The replacement works in place, hence the copy of the constant argument.
inline QString WarningLine(const QString& text)
{
    return QStringLiteral("reelmorph: %1").arg(QString(text).replace(u'\n', QStringLiteral(": ")));
}
// Counts of zero or less are left out, apart from the converted one. For 5 files with 3 converted,
// 1 failed, 0 cancelled and 1 not started in 1:05 it gives "5 file(s): 3 converted, 1 failed, 1
// not started  (1:05)".
inline QString SummaryLine(int files, int converted, int failed, int cancelled, int notStarted,
                           const QString& time)
{
    QString line = QStringLiteral("%1 file(s): %2 converted").arg(files).arg(converted);
    if (failed > 0)
        line += QStringLiteral(", %1 failed").arg(failed);
    if (cancelled > 0)
        line += QStringLiteral(", %1 cancelled").arg(cancelled);
    if (notStarted > 0)
        line += QStringLiteral(", %1 not started").arg(notStarted);
    return line + QStringLiteral("  (%1)").arg(time);
}
// The encoder's start failure, said once a batch: its text, then why.
inline QString EncoderStartFailed(const QString& reason)
{
    return QStringLiteral("ffmpegの起動に失敗しました") + u'\n' + reason;
}
// An error inside the program stopped the batch.
inline QString BatchStopped(const QString& what)
{
    return QStringLiteral("the batch stopped on an internal error: %1").arg(what);
}
// Refused before the batch: a file that cannot be found, and a folder with nothing to convert.
inline QString FileRefused(const QString& file, const QString& reason)
{
    return QStringLiteral("%1: %2").arg(file, reason);
}
inline QString NoMediaInFolder(const QString& folder)
{
    return QStringLiteral("%1: no video or audio file in this folder").arg(folder);
}

// Before a batch: what was cleaned up after earlier batches whose program was killed. One line.
inline QString RecoveredLine(int batches, int removed, int leftAlone, int notConverted,
                             const QString& logPath)
{
    // The program's name is already part of this text, so passing it through WarningLine would
    // print the name twice. The path is filled in after the numbers, so a '%' in it cannot disturb
    // them.
    return QStringLiteral("reelmorph: %1 interrupted batch(es) cleaned up: %2 half-written "
                          "output(s) removed, %3 other file(s) at their paths left alone, %4 "
                          "file(s) not converted (see %5)")
        .arg(batches)
        .arg(removed)
        .arg(leftAlone)
        .arg(notConverted)
        .arg(logPath);
}

inline QString CancelRequested()
{
    return QStringLiteral("reelmorph: cancelling");
}

inline QString ErrorNoCommands(int itemNo)
{
    return QStringLiteral("the format %1 has no commands").arg(itemNo);
}
// The parser reports unknown names without their dash, so it is put back here: "x.flac" is shown
// as '-x.flac'. ParseCliOptions passes the first unknown name even when there are several.
inline QString ErrorDashWord(const QString& name)
{
    return QStringLiteral("unknown option '-%1' (a file whose name begins with '-' goes after "
                          "'--')")
        .arg(name);
}
inline QString ErrorNoWindow()
{
    return QStringLiteral(
        "reelmorph-cli opens no window (reelmorph does): give --convert, --list-formats or "
        "--edit-catalogue");
}
inline QString ErrorToolkitOptions()
{
    return QStringLiteral("options of the window's toolkit do not go with this mode");
}
inline QString UsageHint()
{
    return QStringLiteral("Try 'reelmorph --help'.");
}

} // namespace cli_texts
