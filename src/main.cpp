// Start-up: locale, the settings file, then the main dialog run modally. The process ends when
// the dialog closes. The only command-line argument read is --edit-catalogue, which needs no
// window.
#include "app/catalogue_editor.h"
#include "app/settings_store.h"
#include "platform/child_guard.h"
#include "ui/qt_translation.h"
#include "ui/reelmorph_dialog.h"

#include <QApplication>

#include <clocale>
#include <cstring>

class CReelmorphApp
{
public:
    CReelmorphApp() { std::setlocale(LC_ALL, ""); }

    int InitInstance(int argc, char** argv)
    {
        // First, while the process has one thread: the guard forks its watchdog here.
        platform::InstallChildGuard();
        QApplication app(argc, argv);
        ui::InstallQtTranslation(app);
        LocateSettingsFile(SettingsStore::Instance());
        CReelmorphDlg dlg;
        dlg.exec();
        return 0;
    }
};

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--edit-catalogue") == 0) {
        QCoreApplication app(argc, argv);
        return EditCatalogue();
    }
    static CReelmorphApp theApp;
    return theApp.InitInstance(argc, argv);
}
