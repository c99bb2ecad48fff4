// Start-up: locale, the settings file, then the main dialog run modally. The process ends when
// the dialog closes. Command-line arguments are not used.
#include "app/settings_store.h"
#include "platform/child_guard.h"
#include "ui/reelmorph_dialog.h"

#include <QApplication>

#include <clocale>

class CReelmorphApp
{
public:
    CReelmorphApp() { std::setlocale(LC_ALL, ""); }

    int InitInstance(int argc, char** argv)
    {
        // First, while the process has one thread: the guard forks its watchdog here.
        platform::InstallChildGuard();
        QApplication app(argc, argv);
        LocateSettingsFile(SettingsStore::Instance());
        CReelmorphDlg dlg;
        dlg.exec();
        return 0;
    }
};

int main(int argc, char** argv)
{
    static CReelmorphApp theApp;
    return theApp.InitInstance(argc, argv);
}
