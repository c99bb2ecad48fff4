#include "cli/headless_main.h"

#include "app/catalogue_editor.h"
#include "app/version.h"
#include "catalogue/catalogue_check.h"
#include "catalogue/catalogue_file.h"
#include "cli/batch_choice.h"
#include "cli/cli_texts.h"
#include "cli/console_report.h"
#include "cli/headless_batch.h"
#include "cli/signal_watch.h"
#include "engine/batch_journal.h"
#include "engine/journal_recovery.h"
#include "engine/source_listing.h"
#include "platform/child_guard.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExitUsage = 2;

// Why `path` cannot be converted, when nothing stands there (or it cannot be reached).
std::optional<QString> MissingReason(const QByteArray& path)
{
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(errno));
}

// False when the text did not all reach `out`, with errno saying why.
bool Print(std::FILE* out, const QString& text)
{
    const bool written = std::fputs(text.toUtf8().constData(), out) >= 0;
    return std::fflush(out) == 0 && written && std::ferror(out) == 0;
}

// What a mode prints for the user or a script. Output that did not arrive (a full disk,
// `>&-`) must not pass for a success: a script would go on with half a list.
int PrintResult(const QString& text)
{
    if (Print(stdout, text))
        return 0;
    const int error = errno;
    Print(stderr, cli_texts::WarningLine(
                      cli_texts::ErrorOutput(QString::fromLocal8Bit(std::strerror(error)))) +
                      u'\n');
    return 1;
}

// A standard descriptor the caller closed (`>&-`) would be taken by the next file the program
// opens, and the help text would be written into that file. Each closed one is held by
// /dev/null opened read-only, on which a write fails as it should on a closed output.
void HoldClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor: `fd` itself, as those below it are open by now.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

// Exit status 2 with a line naming the catalogue and why it gives no format; nothing (go on)
// when it gives one. `notices`: also say which sections the reader passes over.
std::optional<int> CheckCatalogueFile(const QString& catalogPath, bool notices)
{
    const CatalogueCheck check = CheckCatalogue(catalogPath);
    const QString path = QDir::cleanPath(catalogPath);
    if (notices) {
        for (const SkippedSection& skipped : check.skipped) {
            const QString text =
                skipped.kind == SkippedSectionKind::Repeated
                    ? cli_texts::CatalogueRepeatedSection(path, skipped.line, skipped.name,
                                                          skipped.firstLine)
                    : cli_texts::CatalogueForeignSection(path, skipped.line, skipped.name);
            Print(stderr, cli_texts::WarningLine(text) + u'\n');
        }
    }
    if (!check.unusable)
        return std::nullopt;
    QString reason;
    switch (check.unusable->fault) {
    case CatalogueFault::Unreadable:
        reason = cli_texts::CatalogueUnreadable(check.unusable->detail);
        break;
    case CatalogueFault::Empty:
        reason = cli_texts::CatalogueEmpty();
        break;
    case CatalogueFault::NotText:
        reason = cli_texts::CatalogueNotText();
        break;
    case CatalogueFault::NoFormat:
        reason = cli_texts::CatalogueNoFormat();
        break;
    }
    Print(stderr, cli_texts::WarningLine(cli_texts::CatalogueUnusable(path, reason)) + u'\n');
    return kExitUsage;
}

int ListFormats(const QString& catalogPath)
{
    if (const std::optional<int> status = CheckCatalogueFile(catalogPath, true))
        return *status;
    QString text;
    for (const CatalogueTitle& entry : ReadCatalogueTitles(catalogPath))
        text += QStringLiteral("%1\t%2\n").arg(entry.itemNo).arg(entry.title);
    return PrintResult(text);
}

int Convert(const CliOptions& options, const QString& catalogPath)
{
    if (const std::optional<int> status = CheckCatalogueFile(catalogPath, false))
        return *status;
    const QList<CatalogueTitle> titles = ReadCatalogueTitles(catalogPath);
    const SavedChoices saved = ReadSavedChoices(
        ExistingSettingsFile(platform::ExecutableFolder(), platform::XdgConfigFolder()));
    const QByteArray currentFolder = CurrentFolderBytes();

    HeadlessBatch batch;
    batch.catalogPath = catalogPath;
    QString error;
    if (!ChooseBatch(options, titles, saved, currentFolder, batch.choice, error))
        return ReportUsageError(error);
    batch.formatTitle = batch.choice.format.title;
    batch.commands = ReadFormatCommands(catalogPath, batch.choice.format.itemNo);
    if (batch.commands.isEmpty())
        return ReportUsageError(cli_texts::ErrorNoCommands(batch.choice.format.itemNo));
    // The reader cuts a longer command, which would then fail with a misleading reason (an
    // unclosed quote) or, worse, run cut.
    if (const std::optional<OverlongCommand> overlong =
            FindOverlongCommand(catalogPath, batch.choice.format.itemNo)) {
        Print(stderr, cli_texts::WarningLine(cli_texts::CatalogueCommandTooLong(
                          QDir::cleanPath(catalogPath), batch.choice.format.itemNo,
                          overlong->commandNo, overlong->length, MaxCommandChars())) +
                          u'\n');
        return kExitUsage;
    }
    // A drop hands over full paths; so does the command line, taken from the current folder.
    // What cannot be found is refused here, with its reason, and never reaches a step.
    QList<QByteArray> given;
    bool refused = false;
    for (const QByteArray& file : options.files) {
        const QByteArray path = AbsolutePathBytes(file, currentFolder);
        if (const std::optional<QString> reason = MissingReason(path)) {
            Print(stderr,
                  cli_texts::WarningLine(cli_texts::FileRefused(LogText(path), *reason)) + u'\n');
            refused = true;
            continue;
        }
        given.append(path);
    }
    // A folder stands for the media files of its tree, listed once, before the batch.
    const SourceListing sources =
        ListSources(given, {batch.choice.saveFolderMode, batch.choice.saveFolder});
    for (const QByteArray& folder : sources.foldersWithoutMedia)
        Print(stderr, cli_texts::WarningLine(cli_texts::NoMediaInFolder(LogText(folder))) + u'\n');
    for (const SourceFile& source : sources.files) {
        batch.files.append(source.path);
        batch.treeFolders.append(source.treeFolder);
    }
    // Nothing left to convert: what was given is named above.
    if (batch.files.isEmpty())
        return 1;
    batch.jobs = EffectiveJobs(options.jobs);

    // An earlier batch killed half-way may have left half-written outputs under the names
    // this one is about to write, which the encoder would refuse to overwrite.
    const QString logPath = BatchLogPath();
    const QList<RecoveredBatch> recovered = RecoverJournals(JournalFolder(), logPath);
    if (!recovered.isEmpty()) {
        int removed = 0, leftAlone = 0, rest = 0;
        for (const RecoveredBatch& r : recovered) {
            removed += int(r.removed.size());
            leftAlone += int(r.leftAlone.size());
            rest += int(r.rest.size());
        }
        Print(stderr,
              cli_texts::RecoveredLine(int(recovered.size()), removed, leftAlone, rest, logPath) +
                  u'\n');
    }
    BatchJournal journal(JournalFolder(), {batch.choice.format.itemNo,
                                           batch.formatTitle,
                                           batch.commands,
                                           {batch.choice.saveFolderMode, batch.choice.saveFolder},
                                           batch.files,
                                           batch.treeFolders});
    batch.journal = &journal;

    const int slotCount = std::min<int>(batch.jobs, int(batch.files.size()));
    ConsoleReport report(stderr, ::isatty(STDERR_FILENO) == 1, slotCount, int(batch.files.size()));
    HeadlessRunner runner(batch, report);
    int status = 0;
    {
        SignalWatch watch([&](int) {
            if (!runner.Cancelled())
                report.Warning(cli_texts::CancelRequested());
            runner.Cancel();
        });
        status = runner.Run();
    }
    return runner.Cancelled() || refused ? 1 : status;
}

} // namespace

int ReportUsageError(const QString& error)
{
    Print(stderr, QStringLiteral("reelmorph: %1\n%2\n").arg(error, cli_texts::UsageHint()));
    return kExitUsage;
}

int RunCommandLine(int& argc, char** argv)
{
    CliOptions options;
    if (!ParseCliOptions(ArgumentBytes(argc, argv), options))
        return ReportUsageError(options.error);
    if (options.mode == CliMode::Window)
        return ReportUsageError(cli_texts::ErrorNoWindow());
    // While the process has one thread: the guard forks its watchdog here. Only the batch runs
    // steps.
    if (options.mode == CliMode::Convert)
        platform::InstallChildGuard();
    return RunHeadless(argc, argv, options);
}

int RunHeadless(int& argc, char** argv, const CliOptions& options)
{
    // Before any thread exists, so that every thread inherits the blocked signals and only
    // the watching thread takes them.
    HoldClosedStandardDescriptors();
    if (options.mode == CliMode::Convert)
        SignalWatch::BlockTerminationSignals();
    QCoreApplication app(argc, argv);

    QString catalogPath;
    switch (options.mode) {
    case CliMode::Help:
        return PrintResult(cli_texts::HelpText());
    case CliMode::Version:
        return PrintResult(
            QStringLiteral("reelmorph %1\n").arg(QString::fromUtf8(kProductVersion)));
    case CliMode::ListFormats:
        catalogPath = ResolveCatalogPath();
        return ListFormats(catalogPath);
    case CliMode::Convert:
        catalogPath = ResolveCatalogPath();
        return Convert(options, catalogPath);
    case CliMode::EditCatalogue:
        return EditCatalogue();
    case CliMode::Window:
        break;
    }
    return kExitUsage;
}
