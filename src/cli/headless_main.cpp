#include "cli/headless_main.h"

#include "app/catalogue_editor.h"
#include "app/version.h"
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

#include <cerrno>
#include <cstdio>
#include <cstring>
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

void Print(std::FILE* out, const QString& text)
{
    std::fputs(text.toUtf8().constData(), out);
    std::fflush(out);
}

int ListFormats(const QString& catalogPath)
{
    QString text;
    for (const CatalogueTitle& entry : ReadCatalogueTitles(catalogPath))
        text += QStringLiteral("%1\t%2\n").arg(entry.itemNo).arg(entry.title);
    Print(stdout, text);
    return 0;
}

int Convert(const CliOptions& options, const QString& catalogPath)
{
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
                                           batch.files});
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
    if (options.mode == CliMode::Convert)
        SignalWatch::BlockTerminationSignals();
    QCoreApplication app(argc, argv);

    QString catalogPath;
    switch (options.mode) {
    case CliMode::Help:
        Print(stdout, cli_texts::HelpText());
        return 0;
    case CliMode::Version:
        Print(stdout, QStringLiteral("reelmorph %1\n").arg(QString::fromUtf8(kProductVersion)));
        return 0;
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
