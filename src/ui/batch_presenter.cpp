/*
 * Translates a batch's events into calls on the display, in one of two ways fixed by the job count
 * in the batch's start event. With one job, each handler passes the file's own percentage to
 * UpdateProgress. With several, the handlers record percentages by file in m_running, and
 * ShowParallelProgress works out both bars from them and from the count of ended files.
 * OnBatchStarted has to come first, because it resets the state that the other handlers share.
 */
#include "ui/batch_presenter.h"

#include "ui/batch_texts.h"

#include <algorithm>

// File 2 of 4 at 50 percent gives (1 * 100 + 50) / 4 = 37, rounded down.
int BatchBarTarget(int index, int count, int percent)
{
    if (count <= 0)
        return 0;
    const long long target = ((static_cast<long long>(index) - 1) * 100 + percent) / count;
    // Index 0, the counter before the first file, makes the target negative at 0 percent; the
    // clamp turns that into an empty bar.
    return static_cast<int>(std::clamp<long long>(target, 0, 100));
}

void BatchPresenter::OnBatchStarted(const BatchStartedEvent& event)
{
    m_startBoxShown = false;
    m_jobs = event.jobs;
    m_fileCount = event.fileCount;
    m_filesDone = 0;
    // Files an earlier batch never reported as ended must not weigh on this one's mean.
    m_running.clear();
    m_totalShown = 0;
    m_display.EnableControls(false);
    m_display.BatchStarted();
    m_display.UpdateFileCount(0, event.fileCount);
    m_display.SetTotalProgress(0);
}

// With 4 files, 1 of them done and two running at 50 and 30, the sum is 80: the file bar shows 40
// and the batch bar (100 + 80) / 4 = 45.
void BatchPresenter::ShowParallelProgress()
{
    long long sum = 0;
    for (const int percent : std::as_const(m_running))
        sum += percent;
    m_display.SetFileProgress(m_running.isEmpty() ? 0 : int(sum / m_running.size()));
    // The batch bar never moves back within a batch.
    const int total = m_fileCount > 0 ? int((100LL * m_filesDone + sum) / m_fileCount) : 0;
    // The total can drop, because a file's next step puts its entry back to 0. The bar then holds
    // its place until the total passes it again.
    if (total > m_totalShown) {
        m_totalShown = std::min(total, 100);
        m_display.SetTotalProgress(m_totalShown);
    }
}

void BatchPresenter::OnFileStarted(const FileStartedEvent& event)
{
    // The counter goes first: UpdateProgress places the batch bar by it.
    m_display.UpdateFileCount(event.fileNo, event.fileCount);
    if (Parallel()) {
        m_running.insert(event.file, 0);
        ShowParallelProgress();
        return;
    }
    m_display.UpdateProgress(0);
}

void BatchPresenter::OnStepStarted(const StepStartedEvent& event)
{
    if (Parallel()) {
        m_running.insert(event.file, 0);
        ShowParallelProgress();
    } else {
        m_display.UpdateProgress(0);
    }
    // An encoder step matches neither branch, so the title stays as it is until a progress report
    // changes it.
    if (event.kind == StepKind::Registration)
        m_display.SetWindowTitle(batch_texts::RegisterRunning());
    else if (event.kind == StepKind::Plain)
        m_display.SetWindowTitle(batch_texts::CommandRunning(event.step));
}

void BatchPresenter::OnProgress(const ProgressEvent& event)
{
    if (Parallel()) {
        m_running.insert(event.file, std::clamp(event.percent, 0, 100));
        ShowParallelProgress();
        // Read after ShowParallelProgress, which may just have raised it: the title gives the
        // batch's percentage, not this file's.
        m_display.SetTitleStatus(batch_texts::Percent(m_totalShown));
        return;
    }
    m_display.SetTitleStatus(batch_texts::Percent(event.percent));
    m_display.UpdateProgress(event.percent);
}

void BatchPresenter::OnStepEnded(const StepEndedEvent& event)
{
    if (event.kind == StepKind::Encoder) {
        switch (event.end) {
        case StepEnd::Succeeded:
            m_display.SetTitleStatus(batch_texts::EncoderDone());
            break;
        case StepEnd::Failed:
            m_display.SetTitleStatus(batch_texts::EncoderFailed());
            break;
        case StepEnd::Cancelled:
            m_display.SetTitleStatus(batch_texts::Cancelled());
            break;
        case StepEnd::CouldNotStart:
            // Once a batch, and it does not wait for the user: the later files fail the same
            // way and say so in the log.
            if (!m_startBoxShown) {
                m_startBoxShown = true;
                m_display.ShowWarning(batch_texts::EncoderStartFailedWithReason(event.reason),
                                      batch_texts::EncoderStartFailedCaption());
            }
            // Leaves without StepProgressDone, so the bars don't fill here, unlike for a plain or
            // registration step that could not start.
            return;
        }
        StepProgressDone(event.file, event.end);
        return;
    }
    const bool registration = event.kind == StepKind::Registration;
    StepProgressDone(event.file, event.end);
    switch (event.end) {
    case StepEnd::Succeeded:
        m_display.SetWindowTitle(registration ? batch_texts::RegisterDone()
                                              : batch_texts::CommandDone(event.step));
        break;
    case StepEnd::Failed:
    case StepEnd::CouldNotStart:
        m_display.SetWindowTitle(registration ? batch_texts::RegisterFailed()
                                              : batch_texts::CommandFailed(event.step));
        break;
    case StepEnd::Cancelled:
        m_display.SetTitleStatus(batch_texts::Cancelled());
        break;
    }
}

void BatchPresenter::StepProgressDone(int file, StepEnd end)
{
    // A cancelled step leaves the bars where the batch was: it did not finish.
    if (end == StepEnd::Cancelled)
        return;
    if (!Parallel()) {
        m_display.UpdateProgress(100);
        return;
    }
    // The file stays in the mean at 100 until its next step resets it or OnFileEnded removes it.
    m_running.insert(file, 100);
    ShowParallelProgress();
}

void BatchPresenter::OnFileEnded(const FileEndedEvent& event)
{
    if (event.refusal)
        m_display.SetTitleStatus(event.record.reason);
    if (Parallel()) {
        // Removed before it is counted as done, or its share would enter the total twice. For a
        // file at 100 the swap leaves the total unchanged.
        m_running.remove(event.file);
        // A cancelled file leaves the bars as they were.
        if (event.record.result != FileResult::Cancelled) {
            ++m_filesDone;
            ShowParallelProgress();
        }
        return;
    }
    // This also completes the share of a file whose encoder could not start, which OnStepEnded
    // left unfilled.
    if (event.record.result != FileResult::Cancelled)
        m_display.UpdateProgress(100);
}

void BatchPresenter::OnBatchEnded(const BatchEndedEvent& event)
{
    const int failed = event.summary.failed;
    switch (event.summary.end) {
    case BatchSummary::End::Cancelled:
        // The window went idle when the user cancelled.
        m_display.ShowBatchRecord(failed, event.recordText, event.logPath, event.summary.forgotten);
        m_display.SetTitleStatus(batch_texts::Cancelled());
        break;
    case BatchSummary::End::Finished:
        // Only a finished batch fills the bar outright; a cancelled or stopped one leaves it where
        // it was.
        m_display.SetTotalProgress(100);
        m_display.SetTitleStatus(failed == 0 ? batch_texts::BatchDone()
                                             : batch_texts::BatchDoneWithFailures(failed));
        m_display.ShowBatchRecord(failed, event.recordText, event.logPath, event.summary.forgotten);
        m_display.EnableControls(true);
        m_display.BringToFront();
        break;
    case BatchSummary::End::Stopped:
        // An error inside the runner: the window comes back, and what was not converted
        // counts as failed.
        m_display.SetTitleStatus(failed == 0 ? batch_texts::BatchDone()
                                             : batch_texts::BatchDoneWithFailures(failed));
        m_display.ShowBatchRecord(failed, event.recordText, event.logPath, event.summary.forgotten);
        m_display.EnableControls(true);
        break;
    }
    // Sent for every kind of end, after the record has been shown.
    m_display.BatchEnded(event.summary);
}
