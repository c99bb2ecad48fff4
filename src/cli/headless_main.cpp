#include "cli/headless_main.h"

#include "app/catalogue_editor.h"
#include "app/version.h"
#include "catalogue/catalogue_file.h"
#include "cli/batch_choice.h"
#include "cli/cli_texts.h"
#include "cli/console_report.h"
#include "cli/headless_batch.h"
#include "cli/signal_watch.h"
#include "platform/child_guard.h"
#include "platform/paths.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kExitUsage = 2;

void Print(std::FILE* out, const QString& text)
{
    std::fputs(text.toUtf8().constData(), out);
    std::fflush(out);
}

int ListFormats(const QString& catalogPath)
{
    QString text;
    for (const CatalogueTitle& entry : ReadCatalogueTitles(catalogPath))
        text += QStringLiteral("%1\t%2\n").arg(entry.m_itemNo).arg(entry.m_title);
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
    batch.formatTitle = batch.choice.format.m_title;
    batch.commands = ReadFormatCommands(catalogPath, batch.choice.format.m_itemNo);
    if (batch.commands.isEmpty())
        return ReportUsageError(cli_texts::ErrorNoCommands(batch.choice.format.m_itemNo));
    // A drop hands over full paths; so does the command line, taken from the current folder.
    for (const QByteArray& file : options.files)
        batch.files.append(AbsolutePathBytes(file, currentFolder));
    batch.jobs = EffectiveJobs(options.jobs);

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
    return runner.Cancelled() ? 1 : status;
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
