#pragma once
// The process of the step one runner thread is running, kept where a cancel from another
// thread can find and kill it.
#include <QtGlobal>

#include <atomic>
#include <mutex>

#include <sys/types.h>

// Told of one step's process by the thread that runs the step (the batch journal): when it
// has started, and between two waits for it while it runs.
class StepWatcher
{
public:
    virtual void Adopted(pid_t pid) = 0;
    virtual void Waiting() = 0;

protected:
    ~StepWatcher() = default;
};

class StepChild
{
public:
    // `cancelled` is the batch's cancel flag, shared by all of its threads.
    explicit StepChild(const std::atomic<bool>& cancelled) : m_cancelled(cancelled) {}
    Q_DISABLE_COPY_MOVE(StepChild)

    bool Cancelled() const { return m_cancelled.load(); }

    // Records the started child (its pid is also its process group). A cancel that came while
    // no child was recorded (between two steps) ends this one at once.
    void Adopt(pid_t pid);
    // Called between two waits: a cancel whose kill missed the child (the flag was set while
    // the child was being recorded) still ends it within one wait. The watcher looks too.
    void EnforceCancel();
    // The watcher of the next steps (none: nullptr), told of each adopted child and called
    // between waits. Only the thread that runs the steps sets it and calls it.
    void Watch(StepWatcher* watcher) { m_watcher = watcher; }
    // Clears the record if it still names `pid`. False when a cancel has already taken it (and
    // killed the child): the step then ended by the cancel. Called before the child is reaped,
    // so a cancel can never signal a pid that has been reaped and reused.
    bool Release(pid_t pid);
    pid_t Pid() const;
    // SIGKILL to the recorded child's group, if any, and clear the record. True when there
    // was a child to kill.
    bool Kill();

private:
    const std::atomic<bool>& m_cancelled;
    mutable std::mutex m_mutex;
    pid_t m_pid = 0;
    StepWatcher* m_watcher = nullptr; // the step's own thread only
};
