#pragma once
// Shared pieces of the engine tests: a view that records every call, the fake programs, a
// catalogue written on the fly, and checks for leaked children and descriptors.
#include "engine/batch_state.h"
#include "engine/batch_view.h"
#include "engine/qt_print.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace engine_test {

inline QString Helper(const char* name)
{
    return QStringLiteral(REELMORPH_HELPERS_DIR "/") + QLatin1String(name);
}
inline QString FakeEncoder()
{
    return Helper("fake_ffmpeg");
}
inline QString FakeTool()
{
    return Helper("fake_tool");
}

// Paths and arguments as the engine takes them: bytes.
inline QList<QByteArray> Argv(const QStringList& args)
{
    QList<QByteArray> out;
    for (const QString& arg : args)
        out.append(QFile::encodeName(arg));
    return out;
}

// Records every call in order. "UpdateFileCount" records the counter text it would show.
class RecordingView : public BatchView
{
public:
    explicit RecordingView(BatchState& state) : m_state(state) {}

    int m_formatNo = 0;
    int m_mode = -1;
    QString m_folder;
    int m_modeReads = 0;
    // When set, the n-th file gets the n-th mode and folder (as if the user changed the panel).
    QList<std::pair<int, QString>> m_perFile;
    std::function<void()> m_onWarning;            // runs inside ShowWarning (e.g. to cancel)
    std::function<void(const QString&)> m_onCall; // runs after every recorded call

    void EnableControls(bool b) override { Add(QStringLiteral("EnableControls %1").arg(b)); }
    void SetTitleStatus(const QString& s) override { Add(QStringLiteral("Status ") + s); }
    void SetWindowTitle(const QString& s) override { Add(QStringLiteral("Title ") + s); }
    void UpdateFileCount() override
    {
        Add(QStringLiteral("Count %1 / %2")
                .arg(m_state.m_fileIndex.load())
                .arg(m_state.m_fileCount.load()));
    }
    void UpdateProgress(int p) override { Add(QStringLiteral("Progress %1").arg(p)); }
    void SetTotalProgress(int p) override { Add(QStringLiteral("Total %1").arg(p)); }
    int SelectedFormatNo() override { return m_formatNo; }
    OutputChoice SaveFolderChoice() override
    {
        std::lock_guard lock(m_mutex);
        ++m_modeReads;
        if (m_modeReads <= m_perFile.size())
            return {m_perFile.at(m_modeReads - 1).first, m_perFile.at(m_modeReads - 1).second};
        return {m_mode, m_folder};
    }
    void ShowWarning(const QString& text, const QString& caption) override
    {
        Add(QStringLiteral("Warning ") + text + u'|' + caption);
        if (m_onWarning)
            m_onWarning();
    }
    void BringToFront() override { Add(QStringLiteral("BringToFront")); }
    void ShowBatchRecord(int failed, const QString& record, const QString& logPath) override
    {
        Add(QStringLiteral("Record %1").arg(failed));
        std::lock_guard lock(m_mutex);
        m_record = record;
        m_logPath = logPath;
    }
    QString Record() const
    {
        std::lock_guard lock(m_mutex);
        return m_record;
    }
    QString LogPath() const
    {
        std::lock_guard lock(m_mutex);
        return m_logPath;
    }
    // Kept apart from Calls(): where in the calls they came, and what the end carried.
    void BatchStarted() override
    {
        std::lock_guard lock(m_mutex);
        m_startedAt.append(m_calls.size());
    }
    void BatchEnded(const BatchSummary& summary) override
    {
        std::lock_guard lock(m_mutex);
        m_endedAt.append(m_calls.size());
        m_summaries.append(summary);
    }
    QList<qsizetype> StartedAt() const
    {
        std::lock_guard lock(m_mutex);
        return m_startedAt;
    }
    QList<qsizetype> EndedAt() const
    {
        std::lock_guard lock(m_mutex);
        return m_endedAt;
    }
    QList<BatchSummary> Summaries() const
    {
        std::lock_guard lock(m_mutex);
        return m_summaries;
    }

    QStringList Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Only the calls that start with one of the prefixes.
    QStringList Calls(const QStringList& prefixes) const
    {
        QStringList out;
        for (const QString& c : Calls())
            for (const QString& p : prefixes)
                if (c.startsWith(p)) {
                    out.append(c);
                    break;
                }
        return out;
    }

private:
    void Add(const QString& call)
    {
        {
            std::lock_guard lock(m_mutex);
            m_calls.append(call);
        }
        if (m_onCall)
            m_onCall(call);
    }
    BatchState& m_state;
    mutable std::mutex m_mutex;
    QStringList m_calls;
    QString m_record;
    QString m_logPath;
    QList<qsizetype> m_startedAt;
    QList<qsizetype> m_endedAt;
    QList<BatchSummary> m_summaries;
};

// Writes a catalogue with one section Item<item> holding the commands.
inline QString WriteCatalogue(const QString& folder, int item, const QStringList& commands)
{
    const QString path = folder + QStringLiteral("/Transcoding.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray text = "[Item" + QByteArray::number(item) + "]\nTitle=Test >> Format\n";
    for (int k = 0; k < commands.size(); ++k)
        text += "Command" + QByteArray::number(k) + "=" + commands.at(k).toUtf8() + "\n";
    f.write(text);
    return path;
}

inline QByteArray Checksum(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

inline void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

// Files named by bytes (QFile would take the name as UTF-8 text).
inline bool WriteBytesFile(const QByteArray& path, const QByteArray& data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    return ok;
}
inline QByteArray ReadBytesFile(const QByteArray& path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

// Argument vectors written by the fakes' --record, byte for byte.
inline QList<QList<QByteArray>> ReadRecordBytes(const QString& path)
{
    QList<QList<QByteArray>> records;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return records;
    const QByteArray data = f.readAll();
    qsizetype pos = 0;
    auto readNumber = [&](qsizetype& value) {
        const qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0)
            return false;
        value = data.mid(pos, nl - pos).toLongLong();
        pos = nl + 1;
        return true;
    };
    while (pos < data.size()) {
        qsizetype count = 0;
        if (!readNumber(count))
            break;
        QList<QByteArray> args;
        for (qsizetype i = 0; i < count; ++i) {
            qsizetype len = 0;
            if (!readNumber(len))
                return records;
            args.append(data.mid(pos, len));
            pos += len;
        }
        records.append(args);
    }
    return records;
}

inline int OpenDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// True when no child of this process is left, ended or running.
inline bool NoChildLeft()
{
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// True while `pid` runs; a zombie waiting for its reaper counts as ended.
inline bool ProcessAlive(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat.at(close + 2) != 'Z';
}

} // namespace engine_test
