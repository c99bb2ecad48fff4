#pragma once
// The headless batch: the files of the command line through the chosen format, with the same
// engine as the window, on up to N threads at once.
#include "cli/batch_choice.h"
#include "engine/batch_log.h"
#include "engine/batch_state.h"
#include "engine/batch_worker.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ConsoleReport;

struct HeadlessBatch
{
    QString catalogPath;
    QString formatTitle; // the Title value, for the log
    BatchChoice choice;
    QStringList commands;    // the format's commands, read once for the whole batch
    QList<QByteArray> files; // full paths, as bytes
    int jobs = 1;            // files at once, at least 1
};

// Files at once for --jobs N: N itself, or one per CPU for 0.
int EffectiveJobs(int jobsOption);

class HeadlessRunner
{
public:
    HeadlessRunner(const HeadlessBatch& batch, ConsoleReport& report);
    Q_DISABLE_COPY_MOVE(HeadlessRunner)

    // Converts every file and returns when all threads have ended: 0 when every file was
    // converted, 1 when any failed, was cancelled or was not started. The batch's record (in
    // command-line order) is appended to the log the window writes.
    int Run();
    // The record of the last Run.
    const BatchRecord& Record() const { return m_record; }
    // From any thread (the signal watcher): kill every running step, start nothing more.
    void Cancel();
    bool Cancelled() const { return m_cancel.load() != 0; }

private:
    void WorkerLoop(int slot);
    // The next file that may start: the first pending one whose output base no running file
    // has (a source that is refused has none). -1 when none may start now; sets `allTaken`
    // when nothing is pending at all; -2 when the output base cannot be made (no desktop).
    int TakeNextLocked(QByteArray& outputBase, QString& key, bool& allTaken);

    const HeadlessBatch& m_batch;
    ConsoleReport& m_report;
    std::atomic<int> m_cancel{0};
    std::vector<std::unique_ptr<BatchState>> m_states; // one per thread, made before any runs

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_pending;     // file indexes not yet started, in command-line order
    std::vector<QString> m_running; // output bases of the files that run now (as keys)
    std::vector<std::optional<FileRecord>> m_results; // empty: not started
    BatchRecord m_record;
};
