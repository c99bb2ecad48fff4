// main() of the tests of the desktop's own folder chooser: on top of the private Xvfb of the
// window tests, a private session bus (dbus-daemon) with a fake file chooser portal of the
// tests' own on it, and Qt's portal platform theme, which reads the portal's version when the
// application starts; so all of it is up before the QApplication is made.
#include "portal_session.h"
#include "support/paths.h"
#include "ui_x11/x11_session.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QTemporaryDir& Work()
{
    static QTemporaryDir work(QDir::tempPath() + "/reelmorph-portal-test-XXXXXX");
    return work;
}

} // namespace

namespace portaltest {

QString LogPath()
{
    return Work().filePath(QStringLiteral("portal-calls.jsonl"));
}

QString AnswerPath()
{
    return Work().filePath(QStringLiteral("portal-answer.txt"));
}

} // namespace portaltest

int main(int argc, char** argv)
{
    // Static, so that they outlive the application and stop at exit, the portal first.
    static x11test::Daemon bus;
    static x11test::Daemon portal;
    return x11test::RunX11Tests(argc, argv, [] {
        const std::string address = bus.Start(
            {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, true);
        if (address.empty()) {
            std::fprintf(stderr, "portal tests: dbus-daemon did not start\n");
            return false;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
        const std::string ready = portal.Start(
            {testsupport::HelperPath("fake_file_chooser").toStdString(),
             portaltest::LogPath().toStdString(), portaltest::AnswerPath().toStdString()},
            false);
        if (ready != "ready") {
            std::fprintf(stderr, "portal tests: the fake portal did not start\n");
            return false;
        }
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
        return true;
    });
}
