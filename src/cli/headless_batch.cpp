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
class CJobView : public CBatchView
{
public:
    CJobView(CConsoleReport& report, int nSlot, const CBatchChoice& choice)
        : m_report(report), m_nSlot(nSlot), m_choice(choice)
    {
    }

    void EnableControls(bool) override {}
    void SetTitleStatus(const QString& strStatus) override
    {
        m_report.FileStatus(m_nSlot, strStatus);
    }
    void SetWindowTitle(const QString& strTitle) override
    {
        m_report.FileStatus(m_nSlot, strTitle);
    }
    void UpdateFileCount() override {}
    void UpdateProgress(int nPercent) override { m_report.FileProgress(m_nSlot, nPercent); }
    void SetTotalProgress(int) override {}
    int SelectedFormatNo() override { return m_choice.format.m_nItemNo; }
    CSaveFolderChoice SaveFolderChoice() override
    {
        return {m_choice.nSaveFolderMode, m_choice.strSaveFolder};
    }
    void ShowWarning(const QString& strText, const QString&) override { m_report.Warning(strText); }
    void BringToFront() override {}

private:
    CConsoleReport& m_report;
    int m_nSlot;
    const CBatchChoice& m_choice;
};

// Two output bases name the same outputs when their folders are the same folder, whatever
// path leads there.
QString OutputBaseKey(const QByteArray& outputBase)
{
    // Compared as text: two names that differ only in bytes that are not UTF-8 may share a
    // key, which only makes them wait for each other.
    const QString strBase = QString::fromUtf8(outputBase);
    const QFileInfo info(strBase);
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(strBase);
    return QDir::cleanPath(folder + u'/' + info.fileName());
}

} // namespace

int EffectiveJobs(int nJobsOption)
{
    if (nJobsOption > 0)
        return nJobsOption;
    return std::max(1, QThread::idealThreadCount());
}

CHeadlessRunner::CHeadlessRunner(const CHeadlessBatch& batch, CConsoleReport& report)
    : m_batch(batch), m_report(report)
{
    const int nFiles = int(batch.files.size());
    const int nThreads = std::clamp(batch.nJobs, 1, std::max(1, nFiles));
    for (int i = 0; i < nThreads; ++i)
        m_states.push_back(std::make_unique<CBatchState>(m_lCancel));
    for (int i = 0; i < nFiles; ++i)
        m_pending.push_back(i);
    m_results.assign(nFiles, std::nullopt);
}

void CHeadlessRunner::Cancel()
{
    // The flag first: a step that records its child after this sees it and kills the child
    // itself; every child recorded before it is killed here.
    m_lCancel.store(1);
    for (const auto& pState : m_states)
        pState->KillProcess();
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

int CHeadlessRunner::TakeNextLocked(QByteArray& outputBase, QString& strKey, bool& bAllTaken)
{
    bAllTaken = m_pending.empty();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        const QByteArray& path = m_batch.files.at(*it);
        QByteArray base;
        QString key;
        // A source that is refused makes nothing and needs no output base.
        if (platform::KindOf(path) != platform::FileKind::Other) {
            // Creates the sub-folder. A file held back below shares its base, so its folder
            // is one that a running file already has: no folder is made for a file that
            // never runs.
            if (!OutputBasePath(m_batch.choice.nSaveFolderMode, m_batch.choice.strSaveFolder, path,
                                base))
                return -2;
            key = OutputBaseKey(base);
            if (std::find(m_running.begin(), m_running.end(), key) != m_running.end())
                continue;
            m_running.push_back(key);
        }
        const int nIndex = *it;
        m_pending.erase(it);
        outputBase = base;
        strKey = key;
        return nIndex;
    }
    return -1;
}

void CHeadlessRunner::WorkerLoop(int nSlot)
{
    CBatchState& state = *m_states.at(nSlot);
    CJobView view(m_report, nSlot, m_batch.choice);
    CBatchRun run;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_lCancel.load() != 0)
            return;
        QByteArray outputBase;
        QString strKey;
        bool bAllTaken = false;
        const int nIndex = TakeNextLocked(outputBase, strKey, bAllTaken);
        if (nIndex == -2) {
            m_report.Warning(cli_texts::NoDesktopFolder());
            m_lCancel.store(1);
            m_changed.notify_all();
            return;
        }
        if (nIndex < 0) {
            if (bAllTaken)
                return;
            m_changed.wait(lock); // a running file with the same output base must end first
            continue;
        }
        lock.unlock();

        const QByteArray& path = m_batch.files.at(nIndex);
        state.m_nFileIndex.store(nIndex + 1);
        state.m_nFileCount.store(int(m_batch.files.size()));
        m_report.FileStarted(nSlot, nIndex + 1, LogText(path));
        CFileRecord record;
        if (!RefuseSource(view, path, record))
            record = RunFileSteps(view, state, run, m_batch.commands, path, outputBase);
        m_report.FileEnded(nSlot, record);

        lock.lock();
        m_results[nIndex] = record;
        if (!strKey.isEmpty())
            m_running.erase(std::find(m_running.begin(), m_running.end(), strKey));
        m_changed.notify_all();
    }
}

int CHeadlessRunner::Run()
{
    m_record = CBatchRecord{QDateTime::currentDateTime(), m_batch.strFormatTitle, {}};
    std::vector<std::thread> threads;
    for (int i = 0; i < int(m_states.size()); ++i)
        threads.emplace_back([this, i] { WorkerLoop(i); });
    for (std::thread& t : threads)
        t.join();

    // In command-line order, whatever order the threads finished in; a file a cancel kept
    // from starting counts as cancelled, as in the window's record.
    for (int i = 0; i < int(m_results.size()); ++i) {
        CFileRecord file;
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

    const int nConverted = m_record.Count(FileResult::Converted);
    m_report.Finish(nConverted, m_record.Count(FileResult::Failed),
                    m_record.Count(FileResult::Cancelled));
    return nConverted == int(m_results.size()) ? 0 : 1;
}
