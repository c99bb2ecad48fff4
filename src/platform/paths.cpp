#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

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
    return MakeFolderWithParents(path).has_value();
}

Expected<void, FolderFailure> MakeFolderWithParents(const QString& path)
{
    if (path.isEmpty())
        return Unexpected(FolderFailure{path, std::make_error_code(std::errc::invalid_argument)});
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // Walked from the root, so that the folder named is the one that failed and not the
    // last of the path (a read-only home fails at ~/.config, not at its Reelmorph folder).
    qsizetype end = 0;
    while (end < absolute.size()) {
        end = absolute.indexOf(u'/', end + 1);
        if (end < 0)
            end = absolute.size();
        const QString folder = absolute.left(end);
        const QByteArray native = QFile::encodeName(folder);
        const auto failure = [&](int error) {
            return Unexpected(
                FolderFailure{folder, std::error_code(error, std::generic_category())});
        };
        struct stat st;
        if (::stat(native.constData(), &st) != 0) {
            if (errno != ENOENT)
                return failure(errno);
            if (::mkdir(native.constData(), 0777) == 0)
                continue;
            if (errno != EEXIST)
                return failure(errno);
            // Another process made it meanwhile: see what it made.
            if (::stat(native.constData(), &st) != 0)
                return failure(errno);
        }
        if (!S_ISDIR(st.st_mode))
            return failure(EEXIST); // a file stands where the folder should be
    }
    return {};
}

} // namespace platform
