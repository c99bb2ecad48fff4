#include "engine/batch_state.h"

#include "platform/child_process.h"

void BatchState::SetProcess(pid_t pid)
{
    std::lock_guard lock(m_mutex);
    m_processInfo = pid;
}

void BatchState::ClearProcess()
{
    std::lock_guard lock(m_mutex);
    m_processInfo = 0;
}

bool BatchState::ReleaseProcess(pid_t pid)
{
    std::lock_guard lock(m_mutex);
    if (m_processInfo != pid)
        return false;
    m_processInfo = 0;
    return true;
}

pid_t BatchState::Process() const
{
    std::lock_guard lock(m_mutex);
    return m_processInfo;
}

bool BatchState::KillProcess()
{
    // Under the lock: the runner clears the record under the same lock before it reaps the
    // child, so the pid signalled here always names our own (possibly ended, never reaped) child.
    std::lock_guard lock(m_mutex);
    if (m_processInfo <= 0)
        return false;
    platform::KillProcessGroup(m_processInfo);
    m_processInfo = 0;
    return true;
}
