#include "cli/headless_batch.h"

#include "cli/cli_texts.h"
#include "cli/console_report.h"
#include "engine/batch_view.h"
#include "engine/file_steps.h"
#include "platform/byte_path.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <thread>

namespace {

// The window's view interface for one thread of the headless batch: progress and statuses go
// to the console, the rest has no window to act on.
class JobView : public BatchView
{
public:
    JobView(ConsoleReport& report, int slot, const BatchChoice& choice)
        : m_report(report), m_slot(slot), m_choice(choice)
    {
    }

    void EnableControls(bool) override {}
    void SetTitleStatus(const QString& status) override { m_report.FileStatus(m_slot, status); }
    void SetWindowTitle(const QString& title) override { m_report.FileStatus(m_slot, title); }
    void UpdateFileCount() override {}
    void UpdateProgress(int percent) override { m_report.FileProgress(m_slot, percent); }
    void SetTotalProgress(int) override {}
    int SelectedFormatNo() override { return m_choice.format.m_itemNo; }
    OutputChoice SaveFolderChoice() override
    {
        return {m_choice.saveFolderMode, m_choice.saveFolder};
    }
    void ShowWarning(const QString& text, const QString&) override { m_report.Warning(text); }
    void BringToFront() override {}

private:
    ConsoleReport& m_report;
    int m_slot;
    const BatchChoice& m_choice;
};

// Two output bases name the same outputs when their folders are the same folder, whatever
// path leads there.
QString OutputBaseKey(const QByteArray& outputBase)
{
    // Compared as text: two names that differ only in bytes that are not UTF-8 may share a
    // key, which only makes them wait for each other.
    const QString base = QString::fromUtf8(outputBase);
    const QFileInfo info(base);
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(base);
    return QDir::cleanPath(folder + u'/' + info.fileName());
}

} // namespace

int EffectiveJobs(int jobsOption)
{
    if (jobsOption > 0)
        return jobsOption;
    return std::max(1, QThread::idealThreadCount());
}

HeadlessRunner::HeadlessRunner(const HeadlessBatch& batch, ConsoleReport& report)
    : m_batch(batch), m_report(report)
{
    const int files = int(batch.files.size());
    const int threads = std::clamp(batch.jobs, 1, std::max(1, files));
    for (int i = 0; i < threads; ++i)
        m_states.push_back(std::make_unique<BatchState>(m_cancel));
    for (int i = 0; i < files; ++i)
        m_pending.push_back(i);
    m_results.assign(files, std::nullopt);
}

void HeadlessRunner::Cancel()
{
    // The flag first: a step that records its child after this sees it and kills the child
    // itself; every child recorded before it is killed here.
    m_cancel.store(1);
    for (const auto& state : m_states)
        state->KillProcess();
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

int HeadlessRunner::TakeNextLocked(QByteArray& outputBase, QString& runningKey, bool& allTaken)
{
    allTaken = m_pending.empty();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        const QByteArray& path = m_batch.files.at(*it);
        QByteArray base;
        QString key;
        // A source that is refused makes nothing and needs no output base.
        if (platform::KindOf(path) != platform::FileKind::Other) {
            // Creates the sub-folder. A file held back below shares its base, so its folder
            // is one that a running file already has: no folder is made for a file that
            // never runs.
            if (!OutputBasePath(m_batch.choice.saveFolderMode, m_batch.choice.saveFolder, path,
                                base))
                return -2;
            key = OutputBaseKey(base);
            if (std::find(m_running.begin(), m_running.end(), key) != m_running.end())
                continue;
            m_running.push_back(key);
        }
        const int index = *it;
        m_pending.erase(it);
        outputBase = base;
        runningKey = key;
        return index;
    }
    return -1;
}

void HeadlessRunner::WorkerLoop(int slot)
{
    BatchState& state = *m_states.at(slot);
    JobView view(m_report, slot, m_batch.choice);
    BatchRun run;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_cancel.load() != 0)
            return;
        QByteArray outputBase;
        QString key;
        bool allTaken = false;
        const int index = TakeNextLocked(outputBase, key, allTaken);
        if (index == -2) {
            m_report.Warning(cli_texts::NoDesktopFolder());
            m_cancel.store(1);
            m_changed.notify_all();
            return;
        }
        if (index < 0) {
            if (allTaken)
                return;
            m_changed.wait(lock); // a running file with the same output base must end first
            continue;
        }
        lock.unlock();

        const QByteArray& path = m_batch.files.at(index);
        state.m_fileIndex.store(index + 1);
        state.m_fileCount.store(int(m_batch.files.size()));
        m_report.FileStarted(slot, index + 1, LogText(path));
        FileRecord record;
        if (!RefuseSource(view, path, record))
            record = RunFileSteps(view, state, run, m_batch.commands, path, outputBase);
        m_report.FileEnded(slot, record);

        lock.lock();
        m_results[index] = record;
        if (!key.isEmpty())
            m_running.erase(std::find(m_running.begin(), m_running.end(), key));
        m_changed.notify_all();
    }
}

int HeadlessRunner::Run()
{
    m_record = BatchRecord{QDateTime::currentDateTime(), m_batch.formatTitle, {}};
    std::vector<std::thread> threads;
    for (int i = 0; i < int(m_states.size()); ++i)
        threads.emplace_back([this, i] { WorkerLoop(i); });
    for (std::thread& t : threads)
        t.join();

    // In command-line order, whatever order the threads finished in; a file a cancel kept
    // from starting counts as cancelled, as in the window's record.
    for (int i = 0; i < int(m_results.size()); ++i) {
        FileRecord file;
        if (m_results[i]) {
            file = *m_results[i];
        } else {
            file.source = m_batch.files.at(i);
            file.result = FileResult::Cancelled;
        }
        m_record.files.append(file);
    }
    // A log that cannot be written never stops or fails a batch.
    AppendBatchLog(BatchLogPath(), FormatBatchRecord(m_record));

    const int converted = m_record.Count(FileResult::Converted);
    m_report.Finish(converted, m_record.Count(FileResult::Failed),
                    m_record.Count(FileResult::Cancelled));
    return converted == int(m_results.size()) ? 0 : 1;
}
