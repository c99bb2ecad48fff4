#pragma once
// How a step ended, and how a step hands its child to the batch state.
#include <QByteArray>

#include <sys/types.h>

class BatchState;
namespace platform {
class ChildProcess;
}

enum class StepResult { Ok, Failed, Cancelled };

// The result of one step: what the window shows, and for a failure the reason.
struct StepOutcome
{
    enum class End {
        NotStarted, // the program could not be started (or the command line not split)
        Exited,     // the main process exited by itself; exitCode
        Signalled,  // the main process was ended by a signal; signalNumber (a cancel's SIGKILL too)
    };

    StepResult result = StepResult::Failed;
    End end = End::NotStarted;
    int exitCode = 0;
    int signalNumber = 0;
    // NotStarted: the errno of the start (ENOENT: program not found, EACCES: not executable),
    // or 0 when the command line could not be split into arguments (an unbalanced quote).
    int startError = 0;
    // Encoder steps: the end of the error output as the child wrote it, at most its last 20
    // lines and 4 KiB, read to the end after the child exited. Empty for the other steps,
    // whose output is not captured.
    QByteArray errTail;
};

// Records the started child for the cancel button. A cancel that came while no child was
// recorded (between two steps) still ends this one at once.
void AdoptChild(BatchState& state, pid_t pid);

// Called between two waits: a cancel whose kill missed the child (the flag was set while the
// child was being recorded) still ends it within one wait.
void EnforceCancel(BatchState& state);

// Takes the record back (before the reap, so the cancel button can never signal a reaped pid)
// and reaps the child. Cancelled when the cancel button killed it or the cancel flag is set;
// Ok when it exited with 0; Failed otherwise (non-zero exit, killed by a signal). A step that
// did not succeed leaves nothing running: its whole process group is killed before the reap.
// What a successful step left running (a viewer opened on the result) is left alone.
StepOutcome FinishChild(BatchState& state, platform::ChildProcess& child);

// A step whose child could not be started; startError as in StepOutcome.
StepOutcome NotStarted(int startError);
