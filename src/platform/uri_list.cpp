#include "platform/uri_list.h"

#include "platform/byte_path.h"

namespace platform {

namespace {

// The path of one file: URI; nothing when `uri` is not one.
std::optional<QByteArray> PathOfFileUri(const QByteArray& uri)
{
    static const QByteArray kScheme = QByteArrayLiteral("file:");
    if (uri.size() < kScheme.size() || uri.left(kScheme.size()).toLower() != kScheme)
        return std::nullopt;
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
    QByteArray path = QByteArray::fromPercentEncoding(rest);
    const QByteArray hostName = QByteArray::fromPercentEncoding(host);
    if (!hostName.isEmpty() && hostName.toLower() != "localhost")
        path = "//" + hostName + path;
    return StripTrailingSlashes(path);
}

} // namespace

std::optional<QList<QByteArray>> LocalPathsFromUriList(const QByteArray& uriList)
{
    QList<QByteArray> paths;
    // Lines end with CRLF by the standard; a bare LF is taken too, and blanks around an entry
    // are not part of it (a blank inside a file name is sent as %20).
    const QList<QByteArray> lines = uriList.split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray uri = line.trimmed();
        if (uri.isEmpty() || uri.startsWith('#'))
            continue;
        std::optional<QByteArray> path = PathOfFileUri(uri);
        if (!path)
            return std::nullopt;
        paths.append(std::move(*path));
    }
    return paths;
}

} // namespace platform
