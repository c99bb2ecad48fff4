#include "platform/uri_list.h"

#include "platform/byte_path.h"

namespace platform {

namespace {

// The path of one file: URI, or false when `uri` is not one.
bool PathOfFileUri(const QByteArray& uri, QByteArray& path)
{
    static const QByteArray kScheme = QByteArrayLiteral("file:");
    if (uri.size() < kScheme.size() || uri.left(kScheme.size()).toLower() != kScheme)
        return false;
    QByteArray rest = uri.mid(kScheme.size());
    qsizetype end = rest.size();
    for (const char c : {'?', '#'}) {
        const qsizetype at = rest.indexOf(c);
        if (at >= 0 && at < end)
            end = at;
    }
    rest.truncate(end);
    QByteArray host;
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        host = rest.mid(2, slash < 0 ? -1 : slash - 2);
        rest = slash < 0 ? QByteArray() : rest.mid(slash);
    }
    path = QByteArray::fromPercentEncoding(rest);
    const QByteArray hostName = QByteArray::fromPercentEncoding(host);
    if (!hostName.isEmpty() && hostName.toLower() != "localhost")
        path = "//" + hostName + path;
    path = StripTrailingSlashes(path);
    return true;
}

} // namespace

bool LocalPathsFromUriList(const QByteArray& uriList, QList<QByteArray>& paths)
{
    paths.clear();
    // Lines end with CRLF by the standard; a bare LF is taken too, and blanks around an entry
    // are not part of it (a blank inside a file name is sent as %20).
    const QList<QByteArray> lines = uriList.split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray uri = line.trimmed();
        if (uri.isEmpty() || uri.startsWith('#'))
            continue;
        QByteArray path;
        if (!PathOfFileUri(uri, path)) {
            paths.clear();
            return false;
        }
        paths.append(path);
    }
    return true;
}

} // namespace platform
