#include "platform/byte_path.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

QByteArray LastComponent(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray JoinPath(const QByteArray& folder, const QByteArray& name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

QByteArray StripTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QByteArray PathBytes(const QString& path)
{
    return QFile::encodeName(path);
}

bool CreateFolderWithParents(const QByteArray& path)
{
    if (path.isEmpty())
        return false;
    // Each prefix that ends before a '/' is made in turn. Errors are not looked at: most are
    // EEXIST, and whatever else went wrong shows in the stat at the end.
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path.at(i) == '/')
            ::mkdir(path.left(i).constData(), 0777);
    }
    return KindOf(path) == FileKind::Folder;
}

FileKind KindOf(const QByteArray& path)
{
    struct stat st
    {
    };
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return FileKind::Missing;
    if (S_ISREG(st.st_mode))
        return FileKind::Regular;
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    return FileKind::Other; // FIFO, socket, character or block device
}

} // namespace platform
