#pragma once
// File names as the kernel has them: bytes. A name that is not valid UTF-8 must reach a child
// process byte for byte, and Qt's QString paths (QUrl::toLocalFile, QFile::decodeName) turn
// such bytes into U+FFFD for good. So the paths of dropped files, and every path built from
// them, are kept as QByteArray; QString is used only to show a path.
#include <QByteArray>
#include <QString>

namespace platform {

// The last component of `path` ("/m/a.b.avi" gives "a.b.avi").
QByteArray LastComponent(const QByteArray& path);
// Folder part of `path`: "/" for a file in the root, "." for a bare name.
QByteArray FolderOf(const QByteArray& path);
// "a/b" from folder "a" and name "b"; a folder that already ends with '/' gets no second one.
QByteArray JoinPath(const QByteArray& folder, const QByteArray& name);
// Drops trailing slashes ("/m/dir//" gives "/m/dir"); the root "/" stays as it is.
QByteArray StripTrailingSlashes(QByteArray path);

// A path that came as text (typed by the user, a Qt folder) in the bytes the kernel expects.
QByteArray PathBytes(const QString& path);

// Creates `path` with every missing parent. True when the folder exists afterwards.
bool CreateFolderWithParents(const QByteArray& path);

// What stands at a path, as stat(2) sees it through symbolic links. Nothing is opened.
enum class FileKind { Missing, Regular, Folder, Other };
FileKind KindOf(const QByteArray& path);

} // namespace platform
