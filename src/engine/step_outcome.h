#pragma once
// How a step hands its child to the batch state and reads how it ended.
#include "engine/encoder_runner.h"

#include <sys/types.h>

class CBatchState;
namespace platform {
class CChildProcess;
}

// Records the started child for the cancel button. A cancel that came while no child was
// recorded (between two steps) still ends this one at once.
void AdoptChild(CBatchState& state, pid_t pid);

// Called between two waits: a cancel whose kill missed the child (the flag was set while the
// child was being recorded) still ends it within one wait.
void EnforceCancel(CBatchState& state);

// Takes the record back (before the reap, so the cancel button can never signal a reaped pid)
// and reaps the child. Cancelled when the cancel button killed it or the cancel flag is set;
// Ok when it exited with 0; Failed otherwise (non-zero exit, killed by a signal).
StepResult FinishChild(CBatchState& state, platform::CChildProcess& child);
