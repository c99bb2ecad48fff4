#include "engine/step_outcome.h"

#include "engine/batch_state.h"
#include "platform/child_process.h"

#include <sys/wait.h>

void AdoptChild(CBatchState& state, pid_t pid)
{
    state.SetProcess(pid);
    if (state.m_lCancel.load() != 0)
        state.KillProcess();
}

void EnforceCancel(CBatchState& state)
{
    if (state.m_lCancel.load() != 0)
        state.KillProcess();
}

StepResult FinishChild(CBatchState& state, platform::CChildProcess& child)
{
    const bool bTakenByCancel = !state.ReleaseProcess(child.Pid());
    const int status = child.Reap();
    if (bTakenByCancel || state.m_lCancel.load() != 0)
        return StepResult::Cancelled;
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return StepResult::Ok;
    return StepResult::Failed;
}
