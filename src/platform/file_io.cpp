#include "platform/file_io.h"

#include "platform/byte_path.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kTempSuffix[] = ".tmp-";
constexpr int kTempRandomChars = 6; // the XXXXXX of mkostemp

using Result = Expected<void, std::error_code>;

Unexpected<std::error_code> Failure(int error)
{
    return Unexpected(std::error_code(error, std::generic_category()));
}

Result WriteAllAt(int fd, const QByteArray& bytes, off_t offset)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, static_cast<size_t>(left), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Unexpected(LastError());
        if (n == 0)
            return Failure(EIO);
        p += n;
        left -= n;
        offset += n;
    }
    return {};
}

// The process's umask, read without changing it (umask(2) would race with other threads).
mode_t CurrentUmask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:"))
                    return static_cast<mode_t>(line.mid(6).trimmed().toUInt(nullptr, 8));
            }
        }
        return static_cast<mode_t>(022);
    }();
    return mask;
}

QByteArray TempPrefix(const QByteArray& folder, const QByteArray& fileName)
{
    return folder + "/." + fileName + kTempSuffix;
}

} // namespace

bool FileDescriptor::Close()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
}

QString ErrnoText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

QString ErrorText(const std::error_code& error)
{
    return ErrnoText(error.value());
}

std::error_code LastError()
{
    return std::error_code(errno, std::generic_category());
}

Expected<RegularFile, std::error_code> ReadRegularFile(const QByteArray& path)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return Unexpected(LastError());
    RegularFile file{};
    if (::fstat(fd.get(), &file.status) != 0)
        return Unexpected(LastError());
    if (!S_ISREG(file.status.st_mode))
        return Failure(EINVAL);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Unexpected(LastError());
        if (n == 0)
            return file;
        file.bytes.append(buffer, n);
    }
}

Expected<void, std::error_code> ReplaceFile(const QByteArray& path, const QByteArray& bytes,
                                            const struct stat* existing)
{
    QByteArray temp =
        TempPrefix(FolderOf(path), LastComponent(path)) + QByteArray(kTempRandomChars, 'X');
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return Unexpected(LastError());
    Result result = WriteAllAt(fd.get(), bytes, 0);
    if (result) {
        if (existing) {
            ::fchmod(fd.get(), existing->st_mode & 07777);
            if (::fchown(fd.get(), existing->st_uid, existing->st_gid) != 0) {
                // Another owner's file written by a user who may not give it away: the file
                // then belongs to the writer, as a new file would.
            }
        } else {
            ::fchmod(fd.get(), 0666 & ~CurrentUmask());
        }
        if (::fsync(fd.get()) != 0)
            result = Unexpected(LastError());
    }
    if (result && !fd.Close())
        result = Unexpected(LastError());
    if (result && ::rename(temp.constData(), path.constData()) != 0)
        result = Unexpected(LastError());
    if (!result)
        ::unlink(temp.constData());
    return result;
}

Expected<void, std::error_code> RewriteInPlace(const QByteArray& path, const QByteArray& bytes,
                                               const QByteArray& oldBytes)
{
    FileDescriptor fd(
        ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return Unexpected(LastError());
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return Unexpected(LastError());
    if (!S_ISREG(st.st_mode))
        return Failure(EINVAL);
    // Claim the space before touching a byte, so that a full disk fails the write cleanly.
    // File systems without fallocate go on and rely on putting the old bytes back.
    if (bytes.size() > st.st_size && ::fallocate(fd.get(), 0, 0, bytes.size()) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return Unexpected(LastError());
    Result result = WriteAllAt(fd.get(), bytes, 0);
    if (result && ::ftruncate(fd.get(), bytes.size()) != 0)
        result = Unexpected(LastError());
    if (result && ::fsync(fd.get()) != 0)
        result = Unexpected(LastError());
    if (!result) {
        // The old bytes fit where they were, so putting them back needs no new space.
        if (WriteAllAt(fd.get(), oldBytes, 0) && ::ftruncate(fd.get(), oldBytes.size()) == 0)
            ::fsync(fd.get());
    }
    return result;
}

void RemoveStaleTemporaries(const QByteArray& folder, const QByteArray& fileName)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = "." + fileName + kTempSuffix;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.size() == prefix.size() + kTempRandomChars && name.startsWith(prefix))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace platform
