#include "engine/batch_log.h"

#include "engine/log_texts.h"
#include "platform/folder_lock.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kRotateBytes = 1024 * 1024;
// Another instance holds the log's lock only for one append; a holder that keeps it longer
// hangs, and waiting on it would hold the batch's end and the window's close.
constexpr std::chrono::milliseconds kLockTimeout{2000};
// Records this process could not write; the next record written says how many.
std::atomic<int> g_droppedRecords{0};

QString Hex(unsigned char byte)
{
    return QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
}

// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there starts none.
qsizetype Utf8SequenceAt(QByteArrayView bytes, qsizetype i)
{
    const auto b = [&](qsizetype k) { return static_cast<unsigned char>(bytes.at(k)); };
    const unsigned char lead = b(i);
    qsizetype len = 0;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        lo = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        hi = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        lo = lead == 0xF0 ? 0x90 : 0x80;
        hi = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else
        return 0;
    if (i + len > bytes.size() || b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (qsizetype k = 2; k < len; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return len;
}

QString ResultText(FileResult result)
{
    switch (result) {
    case FileResult::Converted:
        return QStringLiteral("変換完了");
    case FileResult::Failed:
        return QStringLiteral("失敗");
    case FileResult::Cancelled:
        return QStringLiteral("キャンセル");
    case FileResult::Interrupted:
        return QStringLiteral("中断");
    case FileResult::NotStarted:
        return QStringLiteral("未実行");
    }
    return QString();
}

QString TimeText(const FileRecord& file)
{
    if (!file.started.isValid())
        return QStringLiteral("未実行");
    const QDateTime ended = file.started.addMSecs(file.elapsedMsec);
    return QStringLiteral("%1 - %2 (%3秒)")
        .arg(file.started.toString(QStringLiteral("HH:mm:ss")),
             ended.toString(QStringLiteral("HH:mm:ss")),
             QString::number(double(file.elapsedMsec) / 1000.0, 'f', 1));
}

// ffmpeg separates its progress reports by '\r' alone; every one of them is a line here.
QList<QByteArrayView> TailLines(QByteArrayView tail)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= tail.size(); ++i) {
        if (i < tail.size() && tail.at(i) != '\n' && tail.at(i) != '\r')
            continue;
        const QByteArrayView line = tail.sliced(start, i - start).trimmed();
        if (!line.isEmpty())
            lines.append(line);
        start = i + 1;
    }
    return lines;
}

// Opens the log for appending, after rotating it. -1 when it cannot be written.
int OpenLog(const QByteArray& path)
{
    // O_NONBLOCK: a FIFO in place of the log fails at once instead of waiting for a reader.
    // O_NOFOLLOW: a symbolic link planted there would have the records appended to whatever
    // it names; it is refused like the FIFO.
    const int flags =
        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    int fd = ::open(path.constData(), flags, 0644);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (st.st_size <= kRotateBytes)
        return fd;
    ::close(fd);
    const QByteArray older = path + ".1";
    if (::rename(path.constData(), older.constData()) != 0)
        return -1;
    fd = ::open(path.constData(), flags | O_EXCL, 0644);
    return fd;
}

} // namespace

int BatchRecord::Count(FileResult result) const
{
    int n = 0;
    for (const FileRecord& f : files)
        n += f.result == result ? 1 : 0;
    return n;
}

QString LogText(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes.at(i));
        const qsizetype len = Utf8SequenceAt(bytes, i);
        if (len == 0 || c < 0x20 || c == 0x7F) {
            text += Hex(c);
            ++i;
            continue;
        }
        text += QString::fromUtf8(bytes.sliced(i, len));
        i += len;
    }
    return text;
}

QString OutputsText(const FileRecord& file, const QString& separator)
{
    if (file.outputs.isEmpty())
        return LogText(file.outputBase);
    QStringList names;
    for (const QByteArray& path : file.outputs)
        names << LogText(path);
    return names.join(separator);
}

QString FormatBatchRecord(const BatchRecord& record)
{
    QString text =
        QStringLiteral("=== %1  変換形式: %2  (%3件)\n")
            .arg(record.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 LogText(record.formatTitle.toUtf8()), QString::number(record.files.size()));
    for (const QString& note : record.notes)
        text += QStringLiteral("※ %1\n").arg(note);
    for (const FileRecord& file : record.files) {
        text += QStringLiteral("[%1] %2\n").arg(ResultText(file.result), LogText(file.source));
        text += QStringLiteral("    出力先: %1\n")
                    .arg(OutputsText(file, QStringLiteral("\n    出力先: ")));
        text += QStringLiteral("    時間: %1\n").arg(TimeText(file));
        if (file.result != FileResult::Failed)
            continue;
        text += QStringLiteral("    理由: %1\n").arg(LogText(file.reason.toUtf8()));
        for (QByteArrayView line : TailLines(file.tail))
            text += QStringLiteral("    | %1\n").arg(LogText(line));
    }
    text += QStringLiteral("=== 結果: 変換完了 %1件, 失敗 %2件, キャンセル %3件\n\n")
                .arg(record.Count(FileResult::Converted))
                .arg(record.Count(FileResult::Failed))
                .arg(record.Count(FileResult::Cancelled));
    // Only a recovered batch has these; every other record keeps its closing line as it was.
    if (const int cut = record.Count(FileResult::Interrupted),
        left = record.Count(FileResult::NotStarted);
        cut + left > 0) {
        text.chop(2);
        text += QStringLiteral(", 中断 %1件, 未実行 %2件\n\n").arg(cut).arg(left);
    }
    return text;
}

QString BatchLogPath()
{
    const QString state = platform::XdgStateFolder();
    if (state.isEmpty())
        return QString();
    return state + QStringLiteral("/Reelmorph/reelmorph.log");
}

bool AppendBatchLog(const QString& logPath, const QString& text)
{
    if (logPath.isEmpty())
        return false;
    const QString folder = QFileInfo(logPath).path();
    if (!QDir().mkpath(folder)) {
        ++g_droppedRecords;
        return false;
    }
    // Two instances may end a batch at the same moment: the lock on the folder keeps one's
    // rotation from renaming the file under the other's append.
    const platform::FolderLock lock(QFile::encodeName(folder),
                                    platform::FolderLock::Mode::Exclusive, kLockTimeout);
    bool written = false;
    const int fd = lock.TimedOut() ? -1 : OpenLog(QFile::encodeName(logPath));
    if (fd >= 0) {
        const int dropped = g_droppedRecords.load();
        const QByteArray bytes =
            (dropped > 0 ? log_texts::DroppedRecords(dropped) + u'\n' + text : text).toUtf8();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        written = done == bytes.size();
        ::close(fd);
        if (written)
            g_droppedRecords -= dropped;
    }
    if (!written)
        ++g_droppedRecords;
    return written;
}
