#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString ExecutableFolder()
{
    // /proc/self/exe resolves symbolic links, so an installed link in bin/ still finds the
    // files that stand beside the real executable.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QString folder = QFileInfo(exe).absolutePath();
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString ExecutableBaseName()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(exe).completeBaseName();
}

namespace {

// An XDG base folder: the variable's value when it is absolute (a relative one is invalid by
// the XDG rules and ignored), else the given folder under $HOME.
QString XdgFolder(const char* variable, const QString& underHome)
{
    const QString xdg = qEnvironmentVariable(variable);
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return QString();
    return QDir::cleanPath(home + u'/' + underHome);
}

} // namespace

QString XdgConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString XdgStateFolder()
{
    return XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

QString DesktopFolder()
{
    // Without a home folder Qt answers with "/Desktop" (the root taken as home); that is no
    // user's desktop.
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

bool CreateFolderWithParents(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

} // namespace platform
