#pragma once
// The text/uri-list of a drop, read into local paths as bytes.
#include <QByteArray>
#include <QList>

#include <optional>

namespace platform {

// Reads a text/uri-list (one URI a line, '#' lines are comments) whose every entry is a
// file: URI, and gives their paths in the list's order, percent-decoded to the bytes of the
// file name: a name that is not valid UTF-8 keeps its bytes (QUrl::toLocalFile would turn them
// into U+FFFD). The authority "localhost" or none gives the path itself; another host gives
// "//host/path", as Qt does. Query and fragment are not part of the path. Trailing slashes
// of a folder are dropped ("/" stays "/"). Nothing when an entry is not a file: URI.
std::optional<QList<QByteArray>> LocalPathsFromUriList(const QByteArray& uriList);

} // namespace platform
