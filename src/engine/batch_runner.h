#pragma once
// The batch: every file of a plan through every command of its format, on up to `jobs`
// threads at once, told to an observer as events. The window and the command line both run
// their batches through it.
#include "engine/batch_events.h"
#include "engine/output_choice.h"
#include "engine/source_listing.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/types.h>

class BatchJournal;
class StepChild;

struct BatchPlan
{
    QList<QByteArray> files; // full paths, as bytes, in the order given
    QString formatTitle;     // the entry's Title, for the log
    int formatNo = 0;        // the entry's [Item<N>], for the journal
    QStringList commands;    // the entry's commands, read once for the whole batch
    OutputChoice output;     // as chosen when the batch starts (see Redirect)
    int jobs = 1;            // files at once, at least 1
    // For each file of `files` that was found inside a given folder, the part of the tree its
    // outputs repeat (SourceFile::treeFolder); shorter than `files`, or empty entries, for
    // files given one by one.
    QList<QByteArray> treeFolders;

    // The files and their tree folders of a listing (see ListSources).
    void SetSources(const QList<SourceFile>& sources);
    QByteArray TreeFolderOf(int file) const;

    // Told what the batch does, for a recovery after a crash; none: no journal. The runner
    // removes it when the batch ends, after its record is in the log.
    BatchJournal* journal = nullptr;
};

// The most files converted at once, however many are asked for.
inline constexpr int kMaxJobs = 64;
// Files at once for a jobs setting: the setting itself, one per CPU for 0; 1 to kMaxJobs.
int EffectiveJobs(int jobsSetting);

class BatchRunner
{
public:
    BatchRunner(BatchPlan plan, BatchObserver& observer);
    ~BatchRunner();
    Q_DISABLE_COPY_MOVE(BatchRunner)

    // Converts every file and returns when every thread has ended, after BatchEnded. Files
    // whose output bases are the same never run at the same time. The batch's record (in the
    // plan's order) is appended to the log. Never throws: an error inside a thread stops the
    // batch, which then ends as Stopped with every file not converted counted as failed.
    BatchSummary Run();

    // From any thread: kills every running step and starts nothing more.
    void Cancel();
    bool Cancelled() const { return m_cancelled.load(); }
    // From any thread: the files that have not started yet go to `output`.
    void Redirect(const OutputChoice& output);
    // From any thread, before the cancel that drops them: files that waited to follow this
    // batch. Its record names them after its own files, as not started (and counts them as
    // cancelled). False when the record is made already (the batch ended first): the caller
    // still has them.
    bool AddForgotten(const QList<QByteArray>& files);
    // From any thread: the processes of the steps running now (their pids are also their
    // process groups).
    QList<pid_t> RunningSteps() const;

private:
    struct Taken
    {
        int file = -1;
        int fileNo = 0;
        QByteArray outputBase;
        QString key; // the output base as the running files are told apart; empty: none
        std::optional<FileRefusal> refusal;
    };

    void WorkerLoop(int slot);
    // The next file that may start now, under m_mutex: the first pending one whose output
    // base no running file has. None while every pending file must wait; `allTaken` tells
    // when nothing is pending at all.
    std::optional<Taken> TakeNextLocked(bool& allTaken);
    void ConvertTaken(const Taken& taken, StepChild& child);
    void Stop(const QString& what, int file);
    // Once, at the end: the files' records, then the forgotten files'.
    BatchRecord AssembleRecord(BatchSummary::End end);

    const BatchPlan m_plan;
    BatchObserver& m_observer;
    std::atomic<bool> m_cancelled{false};
    std::vector<std::unique_ptr<StepChild>> m_children; // one per thread, made before any runs

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    OutputChoice m_output;
    std::vector<int> m_pending;     // files not yet started, in the plan's order
    std::vector<QString> m_running; // the keys of the output bases of the files that run now
    std::vector<std::optional<FileRecord>> m_results; // none: not started
    QList<QByteArray> m_forgotten;                    // see AddForgotten
    bool m_recordMade = false;
    int m_started = 0;
    bool m_stopped = false;
    QString m_error;
};
