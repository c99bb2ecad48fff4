#include "cli/headless_main.h"

#include "app/catalogue_editor.h"
#include "app/version.h"
#include "catalogue/catalogue_file.h"
#include "cli/batch_choice.h"
#include "cli/cli_texts.h"
#include "cli/console_report.h"
#include "cli/headless_batch.h"
#include "cli/signal_watch.h"
#include "platform/paths.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kExitUsage = 2;

void Print(std::FILE* pOut, const QString& text)
{
    std::fputs(text.toUtf8().constData(), pOut);
    std::fflush(pOut);
}

int ListFormats(const QString& strCatalogPath)
{
    QString text;
    for (const CCatalogueTitle& entry : ReadCatalogueTitles(strCatalogPath))
        text += QStringLiteral("%1\t%2\n").arg(entry.m_nItemNo).arg(entry.m_strTitle);
    Print(stdout, text);
    return 0;
}

int Convert(const CCliOptions& options, const QString& strCatalogPath)
{
    const QList<CCatalogueTitle> titles = ReadCatalogueTitles(strCatalogPath);
    const CSavedChoices saved = ReadSavedChoices(
        ExistingSettingsFile(platform::ExecutableFolder(), platform::XdgConfigFolder()));
    const QByteArray currentFolder = CurrentFolderBytes();

    CHeadlessBatch batch;
    batch.strCatalogPath = strCatalogPath;
    QString strError;
    if (!ChooseBatch(options, titles, saved, currentFolder, batch.choice, strError))
        return ReportUsageError(strError);
    batch.strFormatTitle = batch.choice.format.m_strTitle;
    ReadFormatCommands(strCatalogPath, batch.choice.format.m_nItemNo, batch.commands);
    if (batch.commands.isEmpty())
        return ReportUsageError(cli_texts::ErrorNoCommands(batch.choice.format.m_nItemNo));
    // A drop hands over full paths; so does the command line, taken from the current folder.
    for (const QByteArray& file : options.files)
        batch.files.append(AbsolutePathBytes(file, currentFolder));
    batch.nJobs = EffectiveJobs(options.nJobs);

    const int nSlots = std::min<int>(batch.nJobs, int(batch.files.size()));
    CConsoleReport report(stderr, ::isatty(STDERR_FILENO) == 1, nSlots, int(batch.files.size()));
    CHeadlessRunner runner(batch, report);
    int nStatus = 0;
    {
        CSignalWatch watch([&](int) {
            if (!runner.Cancelled())
                report.Warning(cli_texts::CancelRequested());
            runner.Cancel();
        });
        nStatus = runner.Run();
    }
    return runner.Cancelled() ? 1 : nStatus;
}

} // namespace

int ReportUsageError(const QString& strError)
{
    Print(stderr, QStringLiteral("reelmorph: %1\n%2\n").arg(strError, cli_texts::UsageHint()));
    return kExitUsage;
}

int RunHeadless(int& argc, char** argv, const CCliOptions& options)
{
    // Before any thread exists, so that every thread inherits the blocked signals and only
    // the watching thread takes them.
    if (options.mode == CliMode::Convert)
        CSignalWatch::BlockTerminationSignals();
    QCoreApplication app(argc, argv);

    QString strCatalogPath;
    switch (options.mode) {
    case CliMode::Help:
        Print(stdout, cli_texts::HelpText());
        return 0;
    case CliMode::Version:
        Print(stdout, QStringLiteral("reelmorph %1\n").arg(QString::fromUtf8(kProductVersion)));
        return 0;
    case CliMode::ListFormats:
        ResolveCatalogPath(strCatalogPath);
        return ListFormats(strCatalogPath);
    case CliMode::Convert:
        ResolveCatalogPath(strCatalogPath);
        return Convert(options, strCatalogPath);
    case CliMode::EditCatalogue:
        return EditCatalogue();
    case CliMode::Window:
        break;
    }
    return kExitUsage;
}
