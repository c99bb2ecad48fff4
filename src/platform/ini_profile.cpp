#include "platform/ini_profile.h"

#include "platform/byte_path.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/ini_document.h"
#include "platform/platform_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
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
// Another instance holds a folder's lock only for one small file's read-modify-write; a wait
// this long means it hangs. A reader then reads anyway, a writer gives up and says why.
constexpr std::chrono::milliseconds kReadLockTimeout{2000};
constexpr std::chrono::milliseconds kWriteLockTimeout{10000};

long long Nanoseconds(const timespec& t)
{
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

bool IsPermissionError(const std::error_code& error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::read_only_file_system;
}

Unexpected<ProfileWriteError> Failure(const QString& path, const QString& reason,
                                      bool fileUnwritable)
{
    return Unexpected(ProfileWriteError{fileUnwritable, path + QStringLiteral(": ") + reason});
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

struct Loaded
{
    std::shared_ptr<const IniDocument> doc;
    QByteArray bytes;
};

// The parsed file at `path`, from the cache when the file has not changed since. Fails when
// the path is not a readable regular file. `readLock`: take the folder's shared lock while
// reading, so that a file rewritten in place by another instance is never read half done
// (not when the caller holds the folder's exclusive lock). Call with g_mutex held.
Expected<Loaded, std::error_code> LoadLocked(const QString& path, bool readLock)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return Unexpected(LastError());
    if (!S_ISREG(st.st_mode))
        return Unexpected(std::make_error_code(std::errc::invalid_argument));
    const auto cached = g_cache.constFind(path);
    const bool known = cached != g_cache.cend();
    if (known && cached->settled && cached->stamp == FileStamp::Of(st))
        return Loaded{cached->doc, cached->bytes};

    std::optional<FolderLock> lock;
    if (readLock)
        lock.emplace(FolderOf(native), FolderLock::Mode::Shared, kReadLockTimeout);
    Expected<RegularFile, std::error_code> file = ReadRegularFile(native);
    if (!file)
        return Unexpected(file.error());
    auto doc = known && cached->bytes == file->bytes
                   ? cached->doc
                   : std::make_shared<const IniDocument>(IniDocument::FromBytes(file->bytes));
    Remember(path, file->status, file->bytes, doc);
    return Loaded{doc, file->bytes};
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

ProfileWriteResult WriteLocked(const ProfileWrite& write, const QString& file)
{
    // Renaming over a symbolic link would replace the link; write the file it points to.
    QString target = file;
    struct stat st;
    if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        target = QFileInfo(file).canonicalFilePath();
        if (target.isEmpty())
            return Failure(file, ErrnoText(ENOENT), false); // dangling link
    }
    target = QFileInfo(target).absoluteFilePath();
    const QByteArray native = QFile::encodeName(target);
    const QByteArray folder = FolderOf(native);
    const FolderLock lock(folder, FolderLock::Mode::Exclusive, kWriteLockTimeout);
    if (lock.TimedOut())
        return Failure(target, QString::fromUtf8(kTextFileBusy), false);
    // No other writer of this file is at work now: temporary files are left-overs.
    RemoveStaleTemporaries(folder, LastComponent(native));

    const bool exists = ::stat(native.constData(), &st) == 0;
    if (const std::error_code error = LastError();
        !exists && error != std::errc::no_such_file_or_directory)
        return Failure(target, ErrorText(error), IsPermissionError(error));
    if (exists && !S_ISREG(st.st_mode))
        return Failure(target, QString::fromUtf8(kTextNotRegularFile), true);
    if (exists && ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
        return Failure(target, ErrorText(LastError()), true);

    IniDocument doc;
    QByteArray oldBytes;
    if (exists) {
        const Expected<Loaded, std::error_code> current = LoadLocked(target, false);
        if (!current)
            return Failure(target, ErrorText(current.error()), IsPermissionError(current.error()));
        if (!current->doc->IsDecodable())
            return Failure(target, QString::fromUtf8(kTextUndecodable), true);
        doc = *current->doc;
        oldBytes = current->bytes;
    } else if (!write.seedFile.isEmpty()) {
        // The seed's folder is only locked when it is not the one already held.
        const QByteArray seedFolder = FolderOf(QFile::encodeName(write.seedFile));
        if (const auto seed = LoadLocked(write.seedFile, seedFolder != folder))
            doc = seed->doc->ReadableCopy();
    }
    for (const auto& [key, value] : write.values) {
        const std::optional<QString> existing =
            write.onlyIfMissing ? doc.Find(write.section, key) : std::nullopt;
        if (!existing || existing == write.missingValue)
            doc.Set(write.section, key, value);
    }
    const QByteArray bytes = doc.ToBytes();
    if (exists && bytes == oldBytes)
        return {};

    Expected<void, std::error_code> written = ReplaceFile(native, bytes, exists ? &st : nullptr);
    if (!written && exists && IsPermissionError(written.error())) {
        // A file the user may write in a folder the user may not: no temporary file can be
        // made beside it, so it is rewritten where it is.
        written = RewriteInPlace(native, bytes, oldBytes);
    }
    if (!written)
        return Failure(target, ErrorText(written.error()),
                       !exists && IsPermissionError(written.error()));
    // The new version is known without reading it back.
    if (::stat(native.constData(), &st) == 0)
        Remember(target, st, bytes, std::make_shared<const IniDocument>(std::move(doc)));
    return {};
}

} // namespace

std::optional<QString> ReadProfileValue(const QString& section, const QString& key, int bufferChars,
                                        const QString& file)
{
    if (file.isEmpty())
        return std::nullopt;
    std::optional<QString> value;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (const auto loaded = LoadLocked(file, true))
            value = loaded->doc->Find(section, key);
    }
    if (!value)
        return std::nullopt;
    // The value ends at a NUL as it would in a C buffer.
    const qsizetype nul = value->indexOf(QChar(u'\0'));
    if (nul >= 0)
        value->truncate(nul);
    value->truncate(std::max(0, bufferChars - 1));
    return value;
}

ProfileWriteResult WriteProfile(const ProfileWrite& write, const QString& file)
{
    if (file.isEmpty())
        return Failure(file, ErrnoText(ENOENT), false);
    for (const auto& [key, value] : write.values) {
        if (!IsWritable(write.section, key, value))
            return Failure(file, QString::fromUtf8(kTextUnwritableText), false);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return WriteLocked(write, file);
}

ProfileWriteResult WriteProfileValue(const QString& section, const QString& key,
                                     const QString& value, const QString& file)
{
    return WriteProfile(ProfileWrite{section, {{key, value}}, false, {}, {}}, file);
}

ProfileFileState InspectProfileFile(const QString& file)
{
    const QByteArray native = QFile::encodeName(file);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? ProfileFileState::Missing : ProfileFileState::Unwritable;
    if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
        return ProfileFileState::Unwritable;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto loaded = LoadLocked(file, true);
    return loaded && loaded->doc->IsDecodable() ? ProfileFileState::Writable
                                                : ProfileFileState::Unwritable;
}

} // namespace platform
