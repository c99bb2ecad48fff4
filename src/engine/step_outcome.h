#pragma once
// How one step's process ended.
#include <QByteArray>

class StepChild;
namespace platform {
class ChildProcess;
}

enum class StepResult { Ok, Failed, Cancelled };

struct StepOutcome
{
    enum class End {
        NotStarted, // the program could not be started (or the command line not split)
        Exited,     // the main process exited by itself; exitCode
        Signalled,  // the main process was ended by a signal; signalNumber (a cancel's too)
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

// Takes the record back (before the reap, so a cancel can never signal a reaped pid) and reaps
// the child. Cancelled when a cancel killed it or the cancel flag is set; Ok when it exited
// with 0; Failed otherwise (non-zero exit, killed by a signal). A step that did not succeed
// leaves nothing running: its whole process group is killed before the reap. What a
// successful step left running (a viewer opened on the result) is left alone.
StepOutcome FinishChild(StepChild& step, platform::ChildProcess& child);

// A step whose child could not be started; startError as in StepOutcome.
StepOutcome NotStarted(int startError);
