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

CStepOutcome FinishChild(CBatchState& state, platform::CChildProcess& child)
{
    const bool bTakenByCancel = !state.ReleaseProcess(child.Pid());
    const bool bCancelled = bTakenByCancel || state.m_lCancel.load() != 0;
    // Before the reap: the leader's pid names the group only until then.
    if (bCancelled || !child.ExitedWithZero())
        platform::KillProcessGroup(child.Pid());
    const int status = child.Reap();

    CStepOutcome outcome;
    if (status != -1 && WIFEXITED(status)) {
        outcome.end = CStepOutcome::End::Exited;
        outcome.nExitCode = WEXITSTATUS(status);
    } else {
        // Killed by a signal, or reaped by the exit handler while the program ends (no
        // status then, and nSignal stays 0).
        outcome.end = CStepOutcome::End::Signalled;
        outcome.nSignal = status != -1 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    if (bCancelled)
        outcome.result = StepResult::Cancelled;
    else if (outcome.end == CStepOutcome::End::Exited && outcome.nExitCode == 0)
        outcome.result = StepResult::Ok;
    else
        outcome.result = StepResult::Failed;
    return outcome;
}

CStepOutcome NotStarted(int nStartError)
{
    CStepOutcome outcome;
    outcome.nStartError = nStartError;
    return outcome;
}
