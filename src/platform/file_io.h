#pragma once
// Reading and replacing small files safely: never blocking on a FIFO or a device, never
// leaving a half-written file under the real name, and cleaning up after a writer that was
// killed.
#include "platform/expected.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <system_error>

namespace platform {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    Q_DISABLE_COPY_MOVE(FileDescriptor)
    int get() const { return m_fd; }
    bool Close();

private:
    int m_fd;
};

// strerror in the user's language.
QString ErrnoText(int error);
// The same for an error a function of this layer reported.
QString ErrorText(const std::error_code& error);
// errno, as the error of a result.
std::error_code LastError();

// A regular file read whole, with its status as fstat gave it while the file was open.
struct RegularFile
{
    QByteArray bytes;
    struct stat status;
};

// Reads the regular file at `path` whole. The file is opened without blocking and checked
// after opening, so a FIFO or a device put in its place is never waited on. The error is
// EINVAL for a file that is not regular.
Expected<RegularFile, std::error_code> ReadRegularFile(const QByteArray& path);

// Writes `bytes` to a temporary file beside `path`, syncs it and renames it over `path`, so
// that the name always holds the old or the new file whole. An existing file's mode and,
// where allowed, owner are kept; a new file gets 0666 less the umask. Nothing is left behind
// on failure.
Expected<void, std::error_code> ReplaceFile(const QByteArray& path, const QByteArray& bytes,
                                            const struct stat* existing);

// Overwrites the regular file at `path` with `bytes` in place, for a file that may be written
// in a folder that may not: the space is claimed first, the old bytes are put back when a
// write fails half-way, and the result is synced.
Expected<void, std::error_code> RewriteInPlace(const QByteArray& path, const QByteArray& bytes,
                                               const QByteArray& oldBytes);

// Removes the temporary files that ReplaceFile makes for `fileName` in `folder`. Call only
// while no other writer of that file can be at work, i.e. with its folder locked.
void RemoveStaleTemporaries(const QByteArray& folder, const QByteArray& fileName);

} // namespace platform
