#include "engine/step_child.h"

#include "platform/child_process.h"

void StepChild::Adopt(pid_t pid)
{
    {
        std::lock_guard lock(m_mutex);
        m_pid = pid;
    }
    if (m_watcher != nullptr)
        m_watcher->Adopted(pid);
    if (Cancelled())
        Kill();
}

void StepChild::EnforceCancel()
{
    if (Cancelled())
        Kill();
    else if (m_watcher != nullptr)
        m_watcher->Waiting();
}

bool StepChild::Release(pid_t pid)
{
    std::lock_guard lock(m_mutex);
    if (m_pid != pid)
        return false;
    m_pid = 0;
    return true;
}

pid_t StepChild::Pid() const
{
    std::lock_guard lock(m_mutex);
    return m_pid;
}

bool StepChild::Kill()
{
    // Under the lock: the runner clears the record under the same lock before it reaps the
    // child, so the pid signalled here always names our own (possibly ended, never reaped)
    // child.
    std::lock_guard lock(m_mutex);
    if (m_pid <= 0)
        return false;
    platform::KillProcessGroup(m_pid);
    m_pid = 0;
    return true;
}
