#pragma once
// How the window shows a batch: the runner's events turned into the title, the counter, the
// two bars, the start failure's box and the idle or busy state. Pure: the window implements
// BatchDisplay, the tests a recorder.
#include "engine/batch_events.h"

#include <QHash>
#include <QString>

class BatchDisplay
{
public:
    virtual ~BatchDisplay() = default;

    // True: idle ("終了", drops accepted, lists enabled). False: busy ("キャンセル").
    virtual void EnableControls(bool enable) = 0;
    // Title = "<status> - リールモーフ v1.4", or the product text alone for an empty status.
    virtual void SetTitleStatus(const QString& status) = 0;
    // Replaces the whole window title (the plain and registration steps do that).
    virtual void SetWindowTitle(const QString& title) = 0;
    // The counter "%d / %d": file `index` (from 1; 0 before the first) of `count`.
    virtual void UpdateFileCount(int index, int count) = 0;
    // The file bar to `percent`; the batch bar moves forward to BatchBarTarget of the counter.
    virtual void UpdateProgress(int percent) = 0;
    // The batch bar, set directly (0 at batch start, 100 at batch end).
    virtual void SetTotalProgress(int pos) = 0;
    // The file bar, set directly (several files at once: the mean of the running files).
    virtual void SetFileProgress(int percent) = 0;
    // A warning box that does not wait for the user: the batch goes on behind it.
    virtual void ShowWarning(const QString& text, const QString& caption) = 0;
    virtual void BringToFront() = 0;
    // At every batch end: how many files failed, the batch's record as the log keeps it, the
    // log's path (empty without one), and how many waiting files a cancel dropped with the
    // batch (named in the record as not started). The window offers the record when files
    // failed or were dropped.
    virtual void ShowBatchRecord(int failedFiles, const QString& record, const QString& logPath,
                                 int forgottenFiles) = 0;
    // The first and the last word of every batch, for the desktop (sleep, notification).
    virtual void BatchStarted() {}
    virtual void BatchEnded(const BatchSummary& summary) { (void)summary; }
};

// Where the batch bar stands after progress `percent` of file `index` (from 1) of `count`.
// Every file owns 1/count of the bar, so batches of more than 100 files still move it.
// Clamped to 0..100.
int BatchBarTarget(int index, int count, int percent);

class BatchPresenter
{
public:
    explicit BatchPresenter(BatchDisplay& display) : m_display(display) {}

    void OnBatchStarted(const BatchStartedEvent& event);
    void OnFileStarted(const FileStartedEvent& event);
    void OnStepStarted(const StepStartedEvent& event);
    void OnProgress(const ProgressEvent& event);
    void OnStepEnded(const StepEndedEvent& event);
    void OnFileEnded(const FileEndedEvent& event);
    void OnBatchEnded(const BatchEndedEvent& event);

private:
    // Several files at once: the title carries the batch's percentage, the file bar the mean
    // of the running files, the batch bar the files done plus the running files' shares.
    bool Parallel() const { return m_jobs > 1; }
    void ShowParallelProgress();
    // A step has ended (whichever way): its file's bar is full.
    void StepProgressDone(int file, StepEnd end);

    BatchDisplay& m_display;
    int m_jobs = 1;
    int m_fileCount = 0;
    int m_filesDone = 0;
    QHash<int, int> m_running; // file → percent of its current step
    int m_totalShown = 0;
    // The encoder's start failure is shown in a box once a batch; later files that fail the
    // same way only say so in the log.
    bool m_startBoxShown = false;
};
