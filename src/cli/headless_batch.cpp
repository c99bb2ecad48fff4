/*
 * Turns a HeadlessBatch into a BatchPlan and runs it, with the runner's events translated into
 * calls on the ConsoleReport. BatchRunner reports to Console, which maps each running file to a
 * line of the live block under a mutex. The record arrives with BatchEnded, so Record() has the
 * batch's result only after Run().
 */
#include "cli/headless_batch.h"

#include "cli/cli_texts.h"
#include "cli/console_report.h"

#include <QHash>

#include <mutex>

// The runner's events in the terminal's words. Several files run at once, each on a line of
// the live block: a file takes the first free line when it starts and gives it back when it
// ends.
class HeadlessRunner::Console : public BatchObserver
{
public:
    Console(ConsoleReport& report, int slots) : m_report(report), m_free(slots, true) {}

    const BatchRecord& Record() const { return m_record; }

    void FileStarted(const FileStartedEvent& event) override
    {
        int slot = 0;
        {
            std::lock_guard lock(m_mutex);
            // The search stops at the last line even if it is taken: with two lines both busy,
            // slot ends at 1 and that line is shared. Index 0 must exist, so there has to be at
            // least one line.
            while (slot + 1 < int(m_free.size()) && !m_free[slot])
                ++slot;
            m_free[slot] = false;
            m_slotOf.insert(event.file, slot);
        }
        m_report.FileStarted(slot, event.file + 1, LogText(event.source));
    }
    void Progress(const ProgressEvent& event) override
    {
        const int slot = SlotOf(event.file);
        m_report.FileProgress(slot, event.percent, event.speed, event.mediaLeft);
    }
    void StepEnded(const StepEndedEvent& event) override
    {
        if (event.kind == StepKind::Encoder && event.end == StepEnd::CouldNotStart)
            m_report.Warning(cli_texts::EncoderStartFailed(event.reason)); // once: see Warning
    }
    void FileEnded(const FileEndedEvent& event) override
    {
        const int slot = SlotOf(event.file);
        // Reported before the line is given back; otherwise a file starting on another thread
        // could take the line and have its text overwritten by this ending.
        m_report.FileEnded(slot, event.record);
        std::lock_guard lock(m_mutex);
        m_free[slot] = true;
        m_slotOf.remove(event.file);
    }
    void BatchEnded(const BatchEndedEvent& event) override
    {
        if (event.summary.end == BatchSummary::End::Stopped)
            m_report.Warning(cli_texts::BatchStopped(event.error));
        m_record = event.record;
        m_report.Finish(event.summary.converted, event.summary.failed, event.summary.cancelled);
    }

private:
    int SlotOf(int file) const
    {
        std::lock_guard lock(m_mutex);
        return m_slotOf.value(file, 0);
    }

    ConsoleReport& m_report;
    mutable std::mutex m_mutex;
    std::vector<bool> m_free;
    QHash<int, int> m_slotOf;
    BatchRecord m_record;
};

HeadlessRunner::HeadlessRunner(const HeadlessBatch& batch, ConsoleReport& report)
{
    BatchPlan plan;
    plan.files = batch.files;
    plan.treeFolders = batch.treeFolders;
    plan.formatTitle = batch.formatTitle;
    plan.commands = batch.commands;
    plan.output = {batch.choice.saveFolderMode, batch.choice.saveFolder};
    plan.jobs = batch.jobs;
    plan.journal = batch.journal;
    // Built before the runner, which is handed a reference to it; m_console is also declared
    // first, so it is destroyed last.
    m_console = std::make_unique<Console>(report, std::max(1, batch.jobs));
    m_runner = std::make_unique<BatchRunner>(std::move(plan), *m_console);
}

// Defined here because unique_ptr needs the complete Console to delete it.
HeadlessRunner::~HeadlessRunner() = default;

int HeadlessRunner::Run()
{
    const BatchSummary summary = m_runner->Run();
    // An empty batch gives 0, since 0 equals 0.
    return summary.converted == summary.files ? 0 : 1;
}

const BatchRecord& HeadlessRunner::Record() const
{
    return m_console->Record();
}

void HeadlessRunner::Cancel()
{
    m_runner->Cancel();
}

bool HeadlessRunner::Cancelled() const
{
    return m_runner->Cancelled();
}
