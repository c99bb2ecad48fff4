// Start-up: locale and the command line first. The modes that need no window (--convert,
// --list-formats, --edit-catalogue, --help, --version) run without any GUI application, so they
// work with no display at all. Otherwise files given go to a window of this user's that already
// runs, when there is one; else the settings file, then the main dialog run modally, taking the
// files once shown; the process ends when the dialog closes.
#include "app/instance_channel.h"
#include "app/settings_store.h"
#include "cli/batch_choice.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/headless_main.h"
#include "platform/child_guard.h"
#include "ui/file_queue.h"
#include "ui/qt_translation.h"
#include "ui/reelmorph_dialog.h"

#include <QApplication>

#include <clocale>

class CReelmorphApp
{
public:
    CReelmorphApp() { std::setlocale(LC_ALL, ""); }

    int InitInstance(int argc, char** argv)
    {
        CCliOptions options;
        const bool bParsed = ParseCliOptions(ArgumentBytes(argc, argv), options);
        if (!bParsed && !options.bMaybeToolkitOption)
            return ReportUsageError(options.strError);
        // While the process has one thread: the guard forks its watchdog here. Only the modes
        // that run steps need it.
        if (!bParsed || options.mode == CliMode::Window || options.mode == CliMode::Convert)
            platform::InstallChildGuard();
        if (bParsed && options.mode != CliMode::Window)
            return RunHeadless(argc, argv, options);

        QApplication app(argc, argv);
        // The GUI toolkit has taken its own options (-platform, -display, ...) out of argv.
        if (!bParsed && !ParseCliOptions(ArgumentBytes(argc, argv), options))
            return ReportUsageError(options.strError);
        if (options.mode != CliMode::Window)
            return ReportUsageError(cli_texts::ErrorToolkitOptions());

        ui::InstallQtTranslation(app);
        const QList<QByteArray> files = WindowFileArguments(options.files, CurrentFolderBytes());
        CInstanceChannel channel;
        if (channel.Claim(files) == CInstanceChannel::Start::HandedOver)
            return 0;
        LocateSettingsFile(SettingsStore::Instance());
        CReelmorphDlg dlg;
        CFileQueue queue(dlg);
        QObject::connect(&channel, &CInstanceChannel::FilesArrived, &queue, &CFileQueue::Add);
        queue.Add(files);
        dlg.exec();
        return 0;
    }
};

int main(int argc, char** argv)
{
    static CReelmorphApp theApp;
    return theApp.InitInstance(argc, argv);
}
