#pragma once
// INI ("private profile") files as the program's two configuration files use them.
//
// Names of sections and keys compare without regard to case; blanks around names and values
// are trimmed; the first matching key of the first matching section wins. Reads accept UTF-8
// with or without a BOM, UTF-16 with or without a BOM, and legacy Japanese encodings, the
// encoding decided once for the whole file. A write edits those lines in place (every other
// line, comment, the order, the line-end style and the BOM are kept), creates the file and the
// section when missing, and always writes UTF-8: a file in another encoding is rewritten whole
// at its first write. A file whose encoding cannot be told is never written.
//
// Each write is atomic (temporary file in the same folder, fsync, rename), or, for a writable
// file in a folder where no temporary file can be made, an in-place rewrite that is synced.
// Each read-modify-write holds a lock within the process and a lock on the file's folder
// across processes, so neither two threads nor two instances lose each other's keys.
#include "platform/expected.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace platform {

// Reads `key` of `section` from `file`; nothing when the file, the section or the key is
// missing. Like a C buffer of `bufferChars` characters, at most bufferChars - 1 UTF-16 units
// of the value are kept, and the value ends at a NUL.
std::optional<QString> ReadProfileValue(const QString& section, const QString& key, int bufferChars,
                                        const QString& file);

struct ProfileWrite
{
    QString section;
    QList<std::pair<QString, QString>> values; // key, value
    // Write a key only when the file lacks it (a default filled in on a read must not
    // replace a value another instance wrote meanwhile).
    bool onlyIfMissing = false;
    // With onlyIfMissing: a key holding exactly this value counts as missing too.
    std::optional<QString> missingValue;
    // When `file` does not exist yet, it starts as what can be read of this file.
    QString seedFile;
};

// Why a write failed.
struct ProfileWriteError
{
    // The file itself cannot be written by this user: read-only, another user's, not a
    // regular file, on a read-only mount, or in an encoding that cannot be told.
    bool fileUnwritable = false;
    QString reason; // for the user: the file's path, then the cause
};
using ProfileWriteResult = Expected<void, ProfileWriteError>;

// Writes all values into `file` in one read-modify-write: all of them or none.
ProfileWriteResult WriteProfile(const ProfileWrite& write, const QString& file);

// Writes `value` under `key` of `section` in `file`. Fails when the file cannot be written
// (missing folder, no permission, the path is a directory, ...); nothing is changed then.
ProfileWriteResult WriteProfileValue(const QString& section, const QString& key,
                                     const QString& value, const QString& file);

enum class ProfileFileState { Missing, Writable, Unwritable };
// What a write to `file` would meet, found without opening anything that could block: a
// missing file, one this user can write, or one it cannot (see fileUnwritable).
ProfileFileState InspectProfileFile(const QString& file);

} // namespace platform
