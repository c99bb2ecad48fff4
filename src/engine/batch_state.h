#pragma once
// State shared between the window (UI thread) and the batch worker.
#include <QtGlobal>

#include <atomic>
#include <mutex>

#include <sys/types.h>

class BatchState
{
public:
    BatchState() : m_cancel(m_ownCancel) {}
    // Several files converted at once each have a state of their own (their own child record)
    // and one cancel flag for all of them.
    explicit BatchState(std::atomic<int>& sharedCancel) : m_cancel(sharedCancel) {}
    Q_DISABLE_COPY_MOVE(BatchState)

private:
    std::atomic<int> m_ownCancel{0};

public:
    std::atomic<int>& m_cancel;      // 1 once the user has cancelled the running batch
    std::atomic<int> m_fileIndex{0}; // 1-based number of the file being converted
    std::atomic<int> m_fileCount{0}; // files in the running batch

    // The running step's child (the pid is also its process group). The runner sets it after
    // the start and clears it before it reaps the child, so a cancel can never signal a pid
    // that has been reaped and reused.
    void SetProcess(pid_t pid);
    void ClearProcess();
    // Clears the record if it still names `pid`. False when the cancel button has already
    // taken it (and killed the child): the step then ended by the user's cancel.
    bool ReleaseProcess(pid_t pid);
    pid_t Process() const;
    // The cancel button: SIGKILL to the running child's group, if any, and clear the record.
    // Returns true when there was a child to kill.
    bool KillProcess();

private:
    mutable std::mutex m_mutex;
    pid_t m_processInfo = 0;
};
