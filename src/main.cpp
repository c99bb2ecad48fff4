// Start-up: locale and the command line first. The modes that need no window (--convert,
// --list-formats, --edit-catalogue, --help, --version) are the program reelmorph-cli, which links
// no display library: this process becomes it, so a batch over ssh or from cron loads nothing of
// the desktop and never builds a GUI application. Otherwise files given go to a window of this
// user's that already runs, when there is one; else the settings file, then the main dialog run
// modally, taking the files once shown; the process ends when the dialog closes.
#include "app/instance_channel.h"
#include "app/settings_store.h"
#include "cli/batch_choice.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/headless_main.h"
#include "engine/batch_log.h"
#include "engine/journal_recovery.h"
#include "platform/child_guard.h"
#include "platform/paths.h"
#include "ui/desktop_bus.h"
#include "ui/end_signal_watch.h"
#include "ui/file_queue.h"
#include "ui/font_config_preload.h"
#include "ui/qt_translation.h"
#include "ui/reelmorph_dialog.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <utility>

#include <clocale>
#include <cstdlib>
#include <unistd.h>

namespace {

// Replaces this process with reelmorph-cli from the program's own folder, with the same
// arguments: the pid, the standard streams, the signals and the exit status are then the
// command line's own, as if it had been started directly. Returns only when it cannot be run.
void ExecCommandLineProgram(char** argv)
{
    const QByteArray program =
        QFile::encodeName(platform::ExecutableFolder() + QStringLiteral("/reelmorph-cli"));
    ::execv(program.constData(), argv);
}

// The window whose batch must end as キャンセル ends it when the program ends from outside.
ReelmorphDialog* g_window = nullptr;

// Cancels the window's batch as キャンセル does (its children ended, partial outputs removed, its
// record in the log, its journal closed) and waits for that to be done.
void CancelBatchForEnd(ReelmorphDialog& window)
{
    if (!window.batchController().IsRunning())
        return;
    window.CancelBatch();
    window.batchController().WaitForThread();
}

// Qt's X11 platform calls exit(1) when the connection to the X server breaks; the batch is
// cancelled in exit's handlers, before anything is torn down, and the exit goes on. Registered
// after the toolkit's own static objects exist, so it runs before they are destroyed.
void CancelBatchAtExit()
{
    if (ReelmorphDialog* window = std::exchange(g_window, nullptr))
        CancelBatchForEnd(*window);
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");

    CliOptions options;
    const bool parsed = ParseCliOptions(ArgumentBytes(argc, argv), options);
    // Decided before any application object exists: a usage error or a mode without a
    // window goes to the command line program, whatever else the arguments hold.
    if (parsed ? options.mode != CliMode::Window : !options.maybeToolkitOption) {
        ExecCommandLineProgram(argv);
        // A copy of this program without its sibling still runs the mode itself, the same
        // code without a GUI application.
        return RunCommandLine(argc, argv);
    }
    // While the process has one thread: the guard forks its watchdog here.
    platform::InstallChildGuard();

    // Before the toolkit's first use of the session bus, which has no time-out: one that
    // never answers would keep the window from ever appearing.
    desktop::ChooseSessionBusForToolkit();
    // The font configuration is read while the application object connects to the display,
    // after the last change this program makes to its environment.
    FontConfigPreload fontPreload;
    fontPreload.StartBeforeToolkit();
    QApplication app(argc, argv);
    fontPreload.Start();
    // The GUI toolkit has taken its own options (-platform, -display, ...) out of argv.
    if (!parsed && !ParseCliOptions(ArgumentBytes(argc, argv), options))
        return ReportUsageError(options.error);
    if (options.mode != CliMode::Window)
        return ReportUsageError(cli_texts::ErrorToolkitOptions());

    ui::InstallQtTranslation(app);
    const QList<QByteArray> files = WindowFileArguments(options.files, CurrentFolderBytes());
    InstanceChannel channel;
    if (channel.Claim(files) == InstanceChannel::Start::HandedOver)
        return 0;
    LocateSettingsFile(SettingsStore::Instance());
    fontPreload.Wait();
    ReelmorphDialog dlg;
    FileQueue queue(dlg);
    QObject::connect(&channel, &InstanceChannel::FilesArrived, &queue, &FileQueue::Add);
    // Cleaned up before the window shows; the question comes once it is shown, before the
    // command line's files, which then wait for the batch it may start.
    const QList<RecoveredBatch> recovered = RecoverJournals(JournalFolder(), BatchLogPath());
    QTimer::singleShot(0, &dlg, [&] {
        dlg.OfferRecovered(recovered);
        queue.Add(files);
    });
    // From here on an end signal or a lost display cancels a running batch first.
    EndSignalWatch endWatch;
    QObject::connect(&endWatch, &EndSignalWatch::endRequested, &dlg, [&dlg](int signalNumber) {
        CancelBatchForEnd(dlg);
        platform::EndBySignal(signalNumber);
    });
    g_window = &dlg;
    std::atexit(CancelBatchAtExit);
    dlg.exec();
    g_window = nullptr;
    return 0;
}
