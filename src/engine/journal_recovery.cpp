#include "engine/journal_recovery.h"

#include "engine/log_texts.h"
#include "platform/file_io.h"
#include "platform/process_identity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A journal under its temporary name was never renamed: its program died while making it,
// before any step started. One older than this with a free lock is only removed.
constexpr qint64 kStaleTemporarySecs = 60;
constexpr auto kEndWait = std::chrono::seconds(5);

bool Alive(pid_t pid, quint64 startTime)
{
    const std::optional<quint64> now = platform::ProcessStartTime(pid);
    return now && *now == startTime;
}

// Ends a step process that still runs. The recorded pid is the step helper's (a direct step's
// when the helper was missing): SIGTERM makes the helper end the step and everything the step
// started, also outside its group, and then itself. Whatever still runs after that wait is
// killed with its group (a direct step is its group's leader).
bool EndStep(const JournalStep& step)
{
    if (step.pid <= 0 || step.startTime == 0 || !Alive(step.pid, step.startTime))
        return false;
    ::kill(step.pid, SIGTERM);
    const auto asked = std::chrono::steady_clock::now() + kEndWait;
    while (Alive(step.pid, step.startTime) && std::chrono::steady_clock::now() < asked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Alive(step.pid, step.startTime))
        return true;
    ::kill(-step.pid, SIGKILL);
    ::kill(step.pid, SIGKILL);
    // It is not our child: it is gone when its parent (or init) has reaped it. Its outputs
    // are only removed once it can no longer write them.
    const auto deadline = std::chrono::steady_clock::now() + kEndWait;
    while (Alive(step.pid, step.startTime) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

void CleanStep(const JournalStep& step, RecoveredBatch& batch)
{
    for (const QByteArray& path : step.candidates) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            continue; // never made, or already removed
        bool ours = false;
        for (const JournalStep::Inode& inode : step.inodes)
            ours = ours ||
                   (inode.path == path && inode.device == st.st_dev && inode.inode == st.st_ino);
        if (ours && S_ISREG(st.st_mode) && ::unlink(path.constData()) == 0)
            batch.removed.append(path);
        else
            batch.leftAlone.append(path);
    }
}

QByteArray ReadAll(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

BatchRecord RecordOf(const JournalContents& contents, const RecoveredBatch& batch,
                     const QDateTime& started)
{
    BatchRecord record;
    record.started = started;
    record.formatTitle = contents.header.formatTitle;
    for (int i = 0; i < contents.header.files.size(); ++i) {
        if (contents.fileEnds.at(i)) {
            record.files.append(*contents.fileEnds.at(i));
            continue;
        }
        FileRecord file;
        file.source = contents.header.files.at(i);
        file.result = contents.fileStarted.at(i) ? FileResult::Interrupted : FileResult::NotStarted;
        record.files.append(file);
    }
    for (const QByteArray& waiting : contents.waiting) {
        FileRecord file;
        file.source = waiting;
        file.result = FileResult::NotStarted;
        record.files.append(file);
    }
    for (const QByteArray& path : batch.removed)
        record.notes.append(log_texts::RecoveredRemoved(LogText(path)));
    for (const QByteArray& path : batch.leftAlone)
        record.notes.append(log_texts::RecoveredLeftAlone(LogText(path)));
    return record;
}

std::optional<RecoveredBatch> Recover(const QByteArray& path, const QString& logPath)
{
    platform::FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return std::nullopt; // its batch still runs, or another start is recovering it
    // Another start may have recovered and removed it between our open and our lock.
    struct stat opened, named;
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        ::lstat(path.constData(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
        return std::nullopt;
    const std::optional<JournalContents> contents = ParseJournal(ReadAll(fd.get()));
    if (!contents || contents->host != platform::HostName())
        return std::nullopt;

    RecoveredBatch batch;
    batch.header = contents->header;
    // A pid and a start time of another boot name no process of this one.
    const bool sameBoot = contents->boot == platform::BootId();
    for (const JournalStep& step : contents->steps) {
        if (contents->fileEnds.at(step.file) || step.end == StepEnd::Succeeded)
            continue;
        if (sameBoot && !step.end && EndStep(step))
            ++batch.endedSteps;
        CleanStep(step, batch);
    }
    for (int i = 0; i < contents->header.files.size(); ++i) {
        if (contents->fileEnds.at(i))
            continue;
        batch.rest.append(contents->header.files.at(i));
        batch.restTreeFolders.append(contents->header.treeFolders.value(i));
        batch.cut += contents->fileStarted.at(i) ? 1 : 0;
    }
    batch.rest.append(contents->waiting);
    batch.restTreeFolders.resize(batch.rest.size());

    const QFileInfo info(QFile::decodeName(path));
    const QDateTime started = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    AppendBatchLog(logPath, FormatBatchRecord(RecordOf(*contents, batch, started)));
    // Removed while still locked, so no other start takes it up again.
    ::unlink(path.constData());
    return batch;
}

} // namespace

QList<RecoveredBatch> RecoverJournals(const QString& folder, const QString& logPath)
{
    QList<RecoveredBatch> batches;
    if (folder.isEmpty())
        return batches;
    const QDir dir(folder);
    const QString own = QStringLiteral("journal-") + QString::fromUtf8(platform::HostName()) + u'-';
    // Chosen by their names' beginning rather than by name filters, which would compile a
    // regular expression at every start; ignoring case, as those filters did.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const bool temporary = name.startsWith(u'.');
        if (!QStringView(name).sliced(temporary ? 1 : 0).startsWith(own, Qt::CaseInsensitive))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        if (temporary) {
            const QFileInfo info(dir.filePath(name));
            if (info.lastModified().secsTo(QDateTime::currentDateTime()) < kStaleTemporarySecs)
                continue;
            platform::FileDescriptor fd(
                ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
                ::unlink(path.constData());
            continue;
        }
        if (std::optional<RecoveredBatch> batch = Recover(path, logPath))
            batches.append(*batch);
    }
    return batches;
}
