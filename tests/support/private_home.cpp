#include "private_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

QString UsePrivateHome(const QString& prefix)
{
    // Static: the folder lives until exit(), also one called from inside a test.
    static QTemporaryDir home(QDir::tempPath() + u'/' + prefix + QStringLiteral("-XXXXXX"));
    const QString path = home.path();
    const QByteArray h = QFile::encodeName(path);
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_STATE_HOME", h + "/.local/state");
    qputenv("XDG_RUNTIME_DIR", h + "/run");
    QDir().mkpath(path + QStringLiteral("/run"));
    QFile::setPermissions(path + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The desktop folder, named as a desktop session names it ($HOME is expanded when read, so
    // a test that changes HOME moves the desktop with it).
    QDir().mkpath(path + QStringLiteral("/.config"));
    QDir().mkpath(path + QStringLiteral("/Desktop"));
    QFile dirs(path + QStringLiteral("/.config/user-dirs.dirs"));
    if (dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    // Nor the user's D-Bus buses: a batch would notify the real desktop and hold off the real
    // machine's sleep. A test that needs a bus starts its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + h + "/run/no-session-bus");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + h + "/run/no-system-bus");
    if (qEnvironmentVariableIsEmpty("LANG"))
        qputenv("LANG", "C.UTF-8");
    // The caller's desktop picks no platform theme: a theme with a file dialog of its own would
    // replace Qt's dialogs, which the tests drive. A test executable that wants one sets it
    // after this.
    qunsetenv("QT_QPA_PLATFORMTHEME");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    return path;
}

} // namespace testsupport
