/*
 * Keeps a running batch's journal as a text file of one-line records and reads such a file back.
 * The constructor writes the header under a hidden temporary name and renames it. The step and
 * file calls then each add a line through Append, and Finish removes the file. One mutex guards
 * the descriptor, the path and the trouble text, and an empty descriptor is what turns later calls
 * into no-ops after a failure or Finish. ParseJournal rebuilds the contents line by line and
 * relies on the writer's order: files before the steps that name them, a step before its process,
 * inodes and end.
 */
#include "engine/batch_journal.h"

#include "engine/log_texts.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/process_identity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char kMagic[] = "reelmorph-journal 1";

// Turns bytes into one token without spaces or line ends, which the parser needs as it splits on
// both. "/" stays readable, while "-" is encoded on purpose, so a value that is just "-" becomes
// "%2D" and can't be mistaken for the empty marker. For example "a b-c" is written as "a%20b%2Dc".
QByteArray Field(QByteArrayView bytes)
{
    // An empty field still needs a token of its own.
    if (bytes.isEmpty())
        return QByteArrayLiteral("-");
    return QByteArray(bytes.data(), bytes.size()).toPercentEncoding("/", "-");
}

QByteArray Unfield(const QByteArray& token)
{
    // Tested before decoding: only an empty field is written as a bare "-".
    if (token == "-")
        return QByteArray();
    return QByteArray::fromPercentEncoding(token);
}

QByteArray Number(qint64 n)
{
    return QByteArray::number(n);
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    // write() may take only part of the bytes, so the loop goes on from what is already written.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing sets no errno, yet the callers put errno in the trouble text, so
            // one is supplied here.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

QByteArray HeaderText(const JournalHeader& header)
{
    QByteArray text = QByteArray(kMagic) + '\n';
    text += "host " + Field(platform::HostName()) + " boot " + Field(platform::BootId()) + '\n';
    text += "format " + Number(header.itemNo) + ' ' + Field(header.formatTitle.toUtf8()) + '\n';
    for (int k = 0; k < header.commands.size(); ++k)
        text += "command " + Number(k) + ' ' + Field(header.commands.at(k).toUtf8()) + '\n';
    text += "output " + Number(SaveFolderModeIndex(header.output.mode)) + ' ' +
            Field(header.output.folder.toUtf8()) + '\n';
    // The parser numbers files by the order of these lines, not by the index written on them, so
    // they must stay in list order.
    for (int i = 0; i < header.files.size(); ++i)
        text += "file " + Number(i) + ' ' + Field(header.files.at(i)) + '\n';
    return text;
}

} // namespace

QString JournalFolder()
{
    const QString state = platform::XdgStateFolder();
    if (state.isEmpty())
        return QString();
    return state + QStringLiteral("/Reelmorph");
}

BatchJournal::BatchJournal(const QString& folder, const JournalHeader& header)
{
    // Held for the whole constructor because FailLocked expects the mutex to be held.
    std::lock_guard lock(m_mutex);
    if (folder.isEmpty()) {
        m_trouble = log_texts::JournalNotWritten(QStringLiteral("no state folder"));
        return;
    }
    if (!platform::CreateFolderWithParents(folder)) {
        FailLocked(folder, errno);
        return;
    }
    // The pid and the time keep two batches of one host (two instances, or one after another
    // within a second) apart.
    const QByteArray name = "journal-" + platform::HostName() + '-' + Number(::getpid()) + '-' +
                            Number(QDateTime::currentMSecsSinceEpoch()) + ".txt";
    const QByteArray dir = QFile::encodeName(folder) + '/';
    const QByteArray temporary = dir + '.' + name;
    // O_EXCL refuses a name that already exists rather than writing into another journal, and mode
    // 0600 keeps the file names in it to the user.
    const int fd = ::open(temporary.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        FailLocked(folder, errno);
        return;
    }
    // Stored before the first write, together with the path, so that FailLocked can remove the
    // temporary file if any later step fails.
    m_fd.emplace(fd);
    m_path = temporary;
    // Locked before it holds anything: a recovery never takes a journal that is being made.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd, HeaderText(header)) ||
        ::fdatasync(fd) != 0) {
        FailLocked(QFile::decodeName(temporary), errno);
        return;
    }
    const QByteArray final = dir + name;
    if (::rename(temporary.constData(), final.constData()) != 0) {
        FailLocked(QFile::decodeName(final), errno);
        return;
    }
    // Changed only after the rename worked: m_path must be the name the file has on disk, as
    // FailLocked and Finish unlink it. The flock belongs to the open file, so it holds across the
    // rename.
    m_path = final;
    // The rename itself must last, or a power cut could leave the journal under the
    // temporary name, which no recovery reads.
    platform::FileDescriptor folderFd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() >= 0)
        ::fsync(folderFd.get());
}

BatchJournal::~BatchJournal() = default;

bool BatchJournal::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_fd.has_value();
}

QString BatchJournal::Path() const
{
    std::lock_guard lock(m_mutex);
    // Empty after a failure or Finish, when there is no longer a file to name.
    return m_fd ? QFile::decodeName(m_path) : QString();
}

QString BatchJournal::Trouble() const
{
    std::lock_guard lock(m_mutex);
    return m_trouble;
}

// The caller must hold m_mutex; taking it here again would deadlock. Drops the journal for good,
// and every later Append returns early.
void BatchJournal::FailLocked(const QString& what, int error)
{
    if (m_fd) {
        // Removed while still locked: a half-written journal must never be recovered.
        ::unlink(m_path.constData());
        m_fd.reset();
    }
    // The first cause is kept.
    if (m_trouble.isEmpty())
        m_trouble = log_texts::JournalNotWritten(
            QStringLiteral("%1: %2").arg(what, platform::ErrnoText(error)));
}

void BatchJournal::Append(const QByteArray& line, bool sync)
{
    std::lock_guard lock(m_mutex);
    if (!m_fd)
        return;
    // The line end goes out last, so a record cut short has none and ParseJournal drops it. A
    // failed write or sync gives up the whole journal.
    if (!WriteAll(m_fd->get(), line + '\n') || (sync && ::fdatasync(m_fd->get()) != 0))
        FailLocked(QFile::decodeName(m_path), errno);
}

void BatchJournal::SetWaiting(const QList<QByteArray>& files)
{
    // An empty list is still written, as "waiting 0", and clears the earlier one when read back.
    QByteArray line = "waiting " + Number(files.size());
    for (const QByteArray& file : files)
        line += ' ' + Field(file);
    Append(line, true);
}

void BatchJournal::StepStarting(int file, int step, const QList<QByteArray>& candidates)
{
    // The candidates follow the two numbers to the end of the line: "step 0 2 /out/a.mp4" reads
    // back as file 0, step 2 and one path.
    QByteArray line = "step " + Number(file) + ' ' + Number(step);
    for (const QByteArray& path : candidates)
        line += ' ' + Field(path);
    Append(line, true);
}

void BatchJournal::StepProcess(int file, int step, pid_t pid)
{
    // Without a start time the pid alone could name another process by the time a recovery
    // reads it: such a process is never ended.
    const quint64 started = platform::ProcessStartTime(pid).value_or(0);
    Append("process " + Number(file) + ' ' + Number(step) + ' ' + Number(pid) + ' ' +
               QByteArray::number(started),
           true);
}

void BatchJournal::PathAppeared(int file, int step, const QByteArray& path, dev_t device,
                                ino_t inode)
{
    Append("inode " + Number(file) + ' ' + Number(step) + ' ' +
               QByteArray::number(quint64(device)) + ' ' + QByteArray::number(quint64(inode)) +
               ' ' + Field(path),
           true);
}

void BatchJournal::StepEnded(int file, int step, StepEnd end)
{
    // Synced: after a power cut a recovery that missed it would take a finished output for a
    // half-written one and remove it.
    Append("stepend " + Number(file) + ' ' + Number(step) + ' ' + Number(int(end)), true);
}

void BatchJournal::FileEnded(int file, const FileRecord& record)
{
    // 0 stands for a file that never started; the parser then leaves the time invalid. The
    // record's tail and outputs are not written, so they are empty when read back.
    const qint64 started = record.started.isValid() ? record.started.toMSecsSinceEpoch() : 0;
    Append("fileend " + Number(file) + ' ' + Number(int(record.result)) + ' ' + Number(started) +
               ' ' + Number(record.elapsedMsec) + ' ' + Field(record.outputBase) + ' ' +
               Field(record.reason.toUtf8()),
           false);
}

void BatchJournal::Finish()
{
    std::lock_guard lock(m_mutex);
    if (!m_fd)
        return;
    ::unlink(m_path.constData());
    // Closed after the unlink: closing first would release the lock while the journal still had
    // its name, and a recovery could take it.
    m_fd.reset();
}

std::optional<JournalContents> ParseJournal(const QByteArray& bytes)
{
    // split() gives at least one piece even for empty input, so removing the last is always
    // possible; empty input then leaves no lines and is refused below.
    QList<QByteArray> lines = bytes.split('\n');
    // The last piece has no line end: empty after a whole journal, torn after a cut write.
    lines.removeLast();
    if (lines.isEmpty() || lines.first() != kMagic)
        return std::nullopt;
    JournalContents contents;
    auto stepOf = [&](int file, int step) -> JournalStep* {
        // Searched from the end, so a step recorded twice gets its later details on the newest
        // entry. The pointer holds only until the next append to steps.
        for (qsizetype i = contents.steps.size() - 1; i >= 0; --i)
            if (contents.steps[i].file == file && contents.steps[i].step == step)
                return &contents.steps[i];
        return nullptr;
    };
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QList<QByteArray> t = lines.at(n).split(' ');
        const QByteArray& kind = t.first();
        auto number = [&](int i) -> qint64 {
            if (i >= t.size())
                return -1;
            // A missing token, one that does not parse and one above the qint64 range all give -1,
            // which isFile rejects as an index.
            const std::optional<quint64> v = platform::ParseUInt64(t.at(i));
            return v && *v <= quint64(std::numeric_limits<qint64>::max()) ? qint64(*v) : -1;
        };
        const int fileCount = int(contents.header.files.size());
        auto isFile = [&](qint64 i) { return i >= 0 && i < fileCount; };
        if (kind == "host" && t.size() >= 4) {
            contents.host = Unfield(t.at(1));
            contents.boot = Unfield(t.at(3));
        } else if (kind == "format" && t.size() >= 3) {
            contents.header.itemNo = int(number(1));
            contents.header.formatTitle = QString::fromUtf8(Unfield(t.at(2)));
        } else if (kind == "command" && t.size() >= 3) {
            contents.header.commands.append(QString::fromUtf8(Unfield(t.at(2))));
        } else if (kind == "output" && t.size() >= 3) {
            const qint64 mode = t.at(1) == "-1" ? -1 : number(1);
            contents.header.output.mode = SaveFolderModeFromIndex(int(mode));
            contents.header.output.folder = QString::fromUtf8(Unfield(t.at(2)));
        } else if (kind == "file" && t.size() >= 3) {
            contents.header.files.append(Unfield(t.at(2)));
            // Grown along with the header's files, so one index serves all three lists; isFile
            // checks against that shared length.
            contents.fileEnds.append(std::nullopt);
            contents.fileStarted.append(false);
        } else if (kind == "waiting") {
            contents.waiting.clear();
            for (int i = 2; i < t.size(); ++i)
                contents.waiting.append(Unfield(t.at(i)));
        } else if (kind == "step" && t.size() >= 3 && isFile(number(1))) {
            JournalStep step;
            step.file = int(number(1));
            step.step = int(number(2));
            for (int i = 3; i < t.size(); ++i)
                step.candidates.append(Unfield(t.at(i)));
            contents.steps.append(step);
            contents.fileStarted[step.file] = true;
        } else if (kind == "process" && t.size() >= 5) {
            // A process record whose step was not recorded is ignored.
            if (JournalStep* step = stepOf(int(number(1)), int(number(2)))) {
                step->pid = pid_t(number(3));
                step->startTime = quint64(std::max<qint64>(0, number(4)));
            }
        } else if (kind == "inode" && t.size() >= 6) {
            if (JournalStep* step = stepOf(int(number(1)), int(number(2))))
                step->inodes.append({Unfield(t.at(5)), dev_t(number(3)), ino_t(number(4))});
        } else if (kind == "stepend" && t.size() >= 4) {
            if (JournalStep* step = stepOf(int(number(1)), int(number(2))))
                step->end = StepEnd(number(3));
        } else if (kind == "fileend" && t.size() >= 7 && isFile(number(1))) {
            FileRecord record;
            record.source = contents.header.files.at(number(1));
            record.result = FileResult(number(2));
            if (const qint64 started = number(3); started > 0)
                record.started = QDateTime::fromMSecsSinceEpoch(started);
            // An unreadable duration counts as 0 instead of -1.
            record.elapsedMsec = std::max<qint64>(0, number(4));
            record.outputBase = Unfield(t.at(5));
            record.reason = QString::fromUtf8(Unfield(t.at(6)));
            contents.fileEnds[number(1)] = record;
        }
    }
    return contents;
}
