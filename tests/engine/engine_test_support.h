#pragma once
// Shared pieces of the engine tests: a view that records what the window would show, an
// observer that records the events, batches run as the window runs them, the fake programs, a
// catalogue written on the fly, and checks for leaked children and descriptors.
#include "catalogue/catalogue_file.h"
#include "engine/batch_runner.h"
#include "engine/command_step.h"
#include "engine/file_steps.h"
#include "engine/qt_print.h"
#include "engine/step_child.h"
#include "support/paths.h"
#include "ui/batch_presenter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace engine_test {

inline QString Helper(const char* name)
{
    return testsupport::HelperPath(name);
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

// What the window would show of a batch, in order: every BatchDisplay call of the window's
// presenter, recorded as a line ("Count 1 / 3", "Status 50%完了", "Progress 50" ...). Calls
// come from the runner's thread.
class RecordingView : public BatchDisplay
{
public:
    int m_formatNo = 0;
    std::optional<SaveFolderMode> m_mode;
    QString m_folder;
    // When set, the n-th file gets the n-th choice (as if the user changed the panel while
    // the file before it ran).
    QList<OutputChoice> m_perFile;
    std::function<void()> m_onWarning;            // runs inside ShowWarning (e.g. to cancel)
    std::function<void(const QString&)> m_onCall; // runs after every recorded call
    std::function<void()> m_cancel;               // the cancel button of the running batch

    void SetMode(int mode) { m_mode = SaveFolderModeFromIndex(mode); }
    OutputChoice Choice() const { return {m_mode, m_folder}; }

    void EnableControls(bool b) override { Add(QStringLiteral("EnableControls %1").arg(b)); }
    void SetTitleStatus(const QString& s) override { Add(QStringLiteral("Status ") + s); }
    void SetWindowTitle(const QString& s) override { Add(QStringLiteral("Title ") + s); }
    void UpdateFileCount(int index, int count) override
    {
        Add(QStringLiteral("Count %1 / %2").arg(index).arg(count));
    }
    void UpdateProgress(int p) override { Add(QStringLiteral("Progress %1").arg(p)); }
    void SetTotalProgress(int p) override { Add(QStringLiteral("Total %1").arg(p)); }
    void SetFileProgress(int p) override { Add(QStringLiteral("File %1").arg(p)); }
    void ShowWarning(const QString& text, const QString& caption) override
    {
        Add(QStringLiteral("Warning ") + text + u'|' + caption);
        if (m_onWarning)
            m_onWarning();
    }
    void BringToFront() override { Add(QStringLiteral("BringToFront")); }
    void ShowBatchRecord(int failed, const QString& record, const QString& logPath,
                         int forgotten) override
    {
        Add(forgotten == 0 ? QStringLiteral("Record %1").arg(failed)
                           : QStringLiteral("Record %1 forgotten %2").arg(failed).arg(forgotten));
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
    mutable std::mutex m_mutex;
    QStringList m_calls;
    QString m_record;
    QString m_logPath;
    QList<qsizetype> m_startedAt;
    QList<qsizetype> m_endedAt;
    QList<BatchSummary> m_summaries;
};

// Every event of a batch, recorded, and shown on a RecordingView through the window's
// presenter, on the runner's thread. Follows the view's per-file choices.
class PresentingObserver : public BatchObserver
{
public:
    explicit PresentingObserver(RecordingView& view) : m_view(view), m_presenter(view) {}

    BatchRunner* m_runner = nullptr;
    std::function<void(const FileStartedEvent&)> m_onFileStarted;

    void BatchStarted(const BatchStartedEvent& e) override { m_presenter.OnBatchStarted(e); }
    void FileStarted(const FileStartedEvent& e) override
    {
        Note(QStringLiteral("file %1 started").arg(e.file));
        if (m_onFileStarted)
            m_onFileStarted(e);
        m_presenter.OnFileStarted(e);
    }
    void StepStarted(const StepStartedEvent& e) override { m_presenter.OnStepStarted(e); }
    void Progress(const ProgressEvent& e) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_progress.append(e);
        }
        m_presenter.OnProgress(e);
    }
    void StepEnded(const StepEndedEvent& e) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stepsEnded.append(e);
        }
        m_presenter.OnStepEnded(e);
    }
    void FileEnded(const FileEndedEvent& e) override
    {
        Note(QStringLiteral("file %1 ended").arg(e.file));
        m_presenter.OnFileEnded(e);
        // A panel change while this file ran applies from the next one on.
        if (m_runner != nullptr && e.file + 1 < m_view.m_perFile.size())
            m_runner->Redirect(m_view.m_perFile.at(e.file + 1));
    }
    void BatchEnded(const BatchEndedEvent& e) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_ended = e;
        }
        m_presenter.OnBatchEnded(e);
    }

    QStringList Notes() const
    {
        std::lock_guard lock(m_mutex);
        return m_notes;
    }
    QList<ProgressEvent> ProgressEvents() const
    {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }
    QList<StepEndedEvent> StepsEnded() const
    {
        std::lock_guard lock(m_mutex);
        return m_stepsEnded;
    }
    BatchEndedEvent Ended() const
    {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }

private:
    void Note(const QString& note)
    {
        std::lock_guard lock(m_mutex);
        m_notes.append(note);
    }
    RecordingView& m_view;
    BatchPresenter m_presenter;
    mutable std::mutex m_mutex;
    QStringList m_notes;
    QList<ProgressEvent> m_progress;
    QList<StepEndedEvent> m_stepsEnded;
    BatchEndedEvent m_ended;
};

// The plan the window makes for a drop of `files` with the view's format and output choice.
inline BatchPlan WindowPlan(const RecordingView& view, const QString& catalogue,
                            const QList<QByteArray>& files, int jobs = 1)
{
    BatchPlan plan;
    plan.files = files;
    plan.commands = ReadFormatCommands(catalogue, view.m_formatNo);
    plan.formatTitle = ReadFormatTitle(catalogue, view.m_formatNo).value_or(QString());
    plan.output = view.m_perFile.isEmpty() ? view.Choice() : view.m_perFile.first();
    plan.jobs = jobs;
    return plan;
}

// A batch run as the window runs it, on a thread of its own; the destructor cancels and waits.
class BackgroundBatch
{
public:
    BackgroundBatch(RecordingView& view, const QString& catalogue, const QList<QByteArray>& files,
                    int jobs = 1)
        : m_observer(view), m_runner(WindowPlan(view, catalogue, files, jobs), m_observer)
    {
        m_observer.m_runner = &m_runner;
        view.m_cancel = [this] { m_runner.Cancel(); };
        m_thread = std::thread([this] {
            m_runner.Run();
            m_done.store(true);
        });
    }
    ~BackgroundBatch()
    {
        m_runner.Cancel();
        Wait();
    }
    Q_DISABLE_COPY_MOVE(BackgroundBatch)

    void Cancel() { m_runner.Cancel(); }
    bool Done() const { return m_done.load(); }
    void Wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    PresentingObserver& Observer() { return m_observer; }

private:
    PresentingObserver m_observer;
    BatchRunner m_runner;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Runs a batch as the window does and returns when it has ended.
inline BatchSummary RunBatch(RecordingView& view, const QString& catalogue,
                             const QList<QByteArray>& files, PresentingObserver* observer = nullptr)
{
    PresentingObserver own(view);
    PresentingObserver& used = observer != nullptr ? *observer : own;
    BatchRunner runner(WindowPlan(view, catalogue, files), used);
    used.m_runner = &runner;
    view.m_cancel = [&runner] { runner.Cancel(); };
    const BatchSummary summary = runner.Run();
    view.m_cancel = nullptr;
    used.m_runner = nullptr;
    return summary;
}

// One step's process, with the batch's cancel flag and button.
struct TestStep
{
    std::atomic<bool> cancelled{false};
    StepChild child{cancelled};
    // The cancel button.
    void PressCancel()
    {
        cancelled.store(true);
        child.Kill();
    }
};

// One step run as a batch runs it, its events shown on `view` through the window's presenter.
inline StepOutcome RunStep(const ExpandedCommand& command, RecordingView& view, StepChild& child,
                           int step)
{
    BatchPresenter presenter(view);
    const StepKind kind = KindOfStep(command);
    presenter.OnStepStarted({0, step, kind});
    const StepOutcome outcome = RunCommand(command, child, [&](const EncoderReport& r) {
        presenter.OnProgress({0, step, r.percent, r.speed, r.mediaLeft});
    });
    const QString cause =
        outcome.result == StepResult::Failed ? StepFailureCause(outcome, command) : QString();
    presenter.OnStepEnded({0, step, kind, EndOfStep(outcome), cause, outcome.errTail});
    return outcome;
}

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

// This process's open descriptors, each as "number -> what it refers to" (the link's target:
// a path, "pipe:[inode]", "socket:[inode]", "anon_inode:[eventfd]"...).
inline QStringList OpenDescriptors()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    QStringList open;
    for (const QString& name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t size =
            ::readlink(QFile::encodeName(fds.filePath(name)).constData(), target, sizeof target);
        if (size > 0) // the listing's own descriptor is gone by now
            open << name + QStringLiteral(" -> ") + QString::fromLocal8Bit(target, qsizetype(size));
    }
    return open;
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
