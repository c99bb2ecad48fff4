#pragma once
// Reading and replacing small files safely: never blocking on a FIFO or a device, never
// leaving a half-written file under the real name, and cleaning up after a writer that was
// killed.
#include <QByteArray>
#include <QString>

#include <sys/stat.h>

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

// Reads the regular file at `path` whole into `bytes` and its status into `st`. The file is
// opened without blocking and checked after opening, so a FIFO or a device put in its place
// is never waited on. Returns 0, or an errno value (EINVAL for a file that is not regular).
int ReadRegularFile(const QByteArray& path, QByteArray& bytes, struct stat& st);

// Writes `bytes` to a temporary file beside `path`, syncs it and renames it over `path`, so
// that the name always holds the old or the new file whole. An existing file's mode and,
// where allowed, owner are kept; a new file gets 0666 less the umask. Returns 0 or an errno
// value; nothing is left behind on failure.
int ReplaceFile(const QByteArray& path, const QByteArray& bytes, const struct stat* existing);

// Overwrites the regular file at `path` with `bytes` in place, for a file that may be written
// in a folder that may not: the space is claimed first, the old bytes are put back when a
// write fails half-way, and the result is synced. Returns 0 or an errno value.
int RewriteInPlace(const QByteArray& path, const QByteArray& bytes, const QByteArray& oldBytes);

// Removes the temporary files that ReplaceFile makes for `fileName` in `folder`. Call only
// while no other writer of that file can be at work, i.e. with its folder locked.
void RemoveStaleTemporaries(const QByteArray& folder, const QByteArray& fileName);

} // namespace platform
