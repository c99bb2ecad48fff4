#include "engine/step_outcome.h"

#include "engine/step_child.h"
#include "platform/child_process.h"

#include <sys/wait.h>

StepOutcome FinishChild(StepChild& step, platform::ChildProcess& child)
{
    const bool takenByCancel = !step.Release(child.Pid());
    const bool cancelled = takenByCancel || step.Cancelled();
    // Before the reap: the leader's pid names the group only until then.
    if (cancelled || !child.ExitedWithZero())
        platform::KillProcessGroup(child.Pid());
    const std::optional<int> status = child.Reap();

    StepOutcome outcome;
    if (status && WIFEXITED(*status)) {
        outcome.end = StepOutcome::End::Exited;
        outcome.exitCode = WEXITSTATUS(*status);
    } else {
        // Killed by a signal, or reaped by the exit handler while the program ends (no
        // status then, and signalNumber stays 0).
        outcome.end = StepOutcome::End::Signalled;
        outcome.signalNumber = status && WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
    }
    if (cancelled)
        outcome.result = StepResult::Cancelled;
    else if (outcome.end == StepOutcome::End::Exited && outcome.exitCode == 0)
        outcome.result = StepResult::Ok;
    else
        outcome.result = StepResult::Failed;
    return outcome;
}

StepOutcome NotStarted(int startError)
{
    StepOutcome outcome;
    outcome.startError = startError;
    return outcome;
}
