#pragma once
// INI ("private profile") files as the program's two configuration files use them.
//
// Names of sections and keys compare without regard to case; blanks around names and values
// are trimmed; the first matching key of the first matching section wins. Reads accept UTF-8
// with or without a BOM, UTF-16 with a BOM, and legacy Japanese encodings detected by content.
// A write edits that one line in place (every other line, comment, the order, the line-end style
// and the BOM are kept), creates the file and the section when missing, and always writes UTF-8.
// Each write is atomic (temporary file in the same folder, fsync, rename) and writes within the
// process are serialised, so two threads writing different keys never lose each other's work.
#include <QString>

namespace platform {

// Reads `key` of `section` from `file`. Returns `defaultValue` when the file, the section or
// the key is missing. Like a C buffer of `bufferChars` characters, at most bufferChars - 1
// UTF-16 units of the result are kept (the default is cut the same way).
QString GetProfileString(const QString& section, const QString& key, const QString& defaultValue,
                         int bufferChars, const QString& file);

// Writes `value` under `key` of `section` in `file`. Returns false when the file cannot be
// written (missing folder, no permission, the path is a directory, ...); nothing is changed then.
bool WriteProfileString(const QString& section, const QString& key, const QString& value,
                        const QString& file);

} // namespace platform
