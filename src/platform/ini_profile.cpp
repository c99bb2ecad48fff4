#include "platform/ini_profile.h"

#include "platform/ini_document.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

// What identifies one version of a file without reading it.
struct FileStamp
{
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileStamp Of(const struct stat& st)
    {
        return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileStamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// File times tick with the kernel's coarse clock, so a file changed in place twice within one
// tick keeps its size and times. The stamp alone is trusted only for a file that had been left
// alone for longer than that when it was read ("settled"); a file changed more recently is read
// again on every lookup and parsed again only when its bytes differ.
struct CacheEntry
{
    FileStamp stamp;
    QByteArray bytes;
    std::shared_ptr<const IniDocument> doc;
    bool settled = false;
};

// One lock for every profile file: it serialises each write's read-modify-write and guards
// the cache. A read holds it only for a stat and a lookup once the file is cached.
std::mutex g_mutex;
QHash<QString, CacheEntry> g_cache;
constexpr qsizetype kMaxCachedFiles = 16;
constexpr long long kSettledNanoseconds = 2'000'000'000LL;

long long Nanoseconds(const timespec& t)
{
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    Q_DISABLE_COPY_MOVE(FileDescriptor)
    int get() const { return m_fd; }
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// A temporary file that is removed unless it was renamed into place.
class TempFile
{
public:
    explicit TempFile(const QByteArray& pathTemplate) : m_path(pathTemplate)
    {
        m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
        if (m_fd < 0)
            m_path.clear();
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    Q_DISABLE_COPY_MOVE(TempFile)
    int fd() const { return m_fd; }
    bool CloseAndRename(const QByteArray& target)
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 || ::rename(m_path.constData(), target.constData()) != 0)
            return false;
        m_path.clear();
        return true;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

bool ReadAll(int fd, QByteArray& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, n);
    }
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

// Call with g_mutex held.
void Remember(const QString& path, const struct stat& st, QByteArray bytes,
              std::shared_ptr<const IniDocument> doc)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool settled = Nanoseconds(now) - Nanoseconds(st.st_mtim) > kSettledNanoseconds &&
                         Nanoseconds(now) - Nanoseconds(st.st_ctim) > kSettledNanoseconds;
    if (g_cache.size() >= kMaxCachedFiles && !g_cache.contains(path))
        g_cache.clear();
    g_cache.insert(path, CacheEntry{FileStamp::Of(st), std::move(bytes), std::move(doc), settled});
}

// The parsed file at `path`, from the cache when the file has not changed since. Null when
// the path is not a readable regular file. Call with g_mutex held.
std::shared_ptr<const IniDocument> LoadLocked(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    const auto cached = g_cache.constFind(path);
    const bool known = cached != g_cache.cend();
    if (known && cached->settled && cached->stamp == FileStamp::Of(st))
        return cached->doc;

    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC));
    QByteArray bytes;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !ReadAll(fd.get(), bytes))
        return nullptr;
    auto doc = known && cached->bytes == bytes
                   ? cached->doc
                   : std::make_shared<const IniDocument>(IniDocument::FromBytes(bytes));
    Remember(path, st, std::move(bytes), doc);
    return doc;
}

// A section or key name that would read back as a different name, or a value that would
// spill onto further lines, cannot be written.
bool IsWritable(const QString& section, const QString& key, const QString& value)
{
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    if (s.isEmpty() || k.isEmpty())
        return false;
    for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(u'\0')}) {
        if (s.contains(c) || k.contains(c) || value.contains(c))
            return false;
    }
    return !s.contains(u']') && !k.contains(u'=') && !k.startsWith(u'[') && !k.startsWith(u';') &&
           !k.startsWith(u'#');
}

bool WriteLocked(const QString& section, const QString& key, const QString& value,
                 const QString& file)
{
    // Renaming over a symbolic link would replace the link; write the file it points to.
    QString target = file;
    struct stat st;
    if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        target = QFileInfo(file).canonicalFilePath();
        if (target.isEmpty())
            return false; // dangling link
    }
    const QByteArray native = QFile::encodeName(target);
    const bool exists = ::stat(native.constData(), &st) == 0;
    if (exists &&
        (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0))
        return false; // a folder, a device, or a read-only file

    IniDocument doc;
    if (exists) {
        const auto current = LoadLocked(target);
        if (!current)
            return false;
        doc = *current;
    }
    doc.Set(section, key, value);

    const QFileInfo info(target);
    const QByteArray pathTemplate =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) +
        ".tmp-XXXXXX";
    const QByteArray bytes = doc.ToBytes();
    TempFile temp(pathTemplate);
    if (temp.fd() < 0 || !WriteAll(temp.fd(), bytes))
        return false;
    if (exists) {
        ::fchmod(temp.fd(), st.st_mode & 07777);
        if (::fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
            // Another owner's file written by a user who may not give it away: the file then
            // belongs to the writer, as a new file would.
        }
    } else {
        ::fchmod(temp.fd(), 0666 & ~CurrentUmask());
    }
    if (::fsync(temp.fd()) != 0 || !temp.CloseAndRename(native))
        return false;
    // The new version is known without reading it back.
    if (::stat(native.constData(), &st) == 0)
        Remember(target, st, bytes, std::make_shared<const IniDocument>(std::move(doc)));
    return true;
}

} // namespace

QString GetProfileString(const QString& section, const QString& key, const QString& defaultValue,
                         int bufferChars, const QString& file)
{
    if (bufferChars <= 0)
        return QString();
    QString value;
    bool found = false;
    if (!file.isEmpty()) {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto doc = LoadLocked(file);
        found = doc && doc->Find(section, key, value);
    }
    if (!found)
        value = defaultValue;
    // The value ends at a NUL as it would in a C buffer.
    const qsizetype nul = value.indexOf(QChar(u'\0'));
    if (nul >= 0)
        value.truncate(nul);
    if (value.size() > bufferChars - 1)
        value.truncate(bufferChars - 1);
    return value;
}

bool WriteProfileString(const QString& section, const QString& key, const QString& value,
                        const QString& file)
{
    if (file.isEmpty() || !IsWritable(section, key, value))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    return WriteLocked(section, key, value, file);
}

} // namespace platform
