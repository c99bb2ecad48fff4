#include "engine/command_step.h"

#include "engine/batch_state.h"
#include "engine/batch_view.h"
#include "engine/engine_texts.h"
#include "engine/step_outcome.h"
#include "platform/child_process.h"

namespace {
constexpr int kWaitSliceMsec = 500;
}

StepOutcome RunCommand(const ExpandedCommand& command, BatchView& view, BatchState& state, int step)
{
    if (command.text.contains(QStringLiteral("ffmpeg"), Qt::CaseSensitive))
        return RunEncoder(view, state, command);

    const bool registerStep = command.text.contains(QStringLiteral("AddiTunes"), Qt::CaseSensitive);
    view.UpdateProgress(0);
    view.SetWindowTitle(registerStep ? engine_texts::RegisterRunning()
                                     : engine_texts::CommandRunning(step));

    StepOutcome outcome = NotStarted(0); // a command line that could not be split
    platform::ChildProcess child;
    if (command.splitOk) {
        if (const auto started = child.Start(command.args, platform::ChildProcess::Output::Null);
            !started) {
            outcome = NotStarted(started.error().value());
        } else {
            AdoptChild(state, child.Pid());
            // No time-out: the step lasts as long as its process. The wait comes in slices only
            // so that the thread never sits in one call forever.
            while (!child.WaitForEnd(kWaitSliceMsec))
                EnforceCancel(state);
            outcome = FinishChild(state, child);
        }
    }

    view.UpdateProgress(100);
    switch (outcome.result) {
    case StepResult::Ok:
        view.SetWindowTitle(registerStep ? engine_texts::RegisterDone()
                                         : engine_texts::CommandDone(step));
        break;
    case StepResult::Failed:
        view.SetWindowTitle(registerStep ? engine_texts::RegisterFailed()
                                         : engine_texts::CommandFailed(step));
        break;
    case StepResult::Cancelled:
        view.SetTitleStatus(engine_texts::Cancelled());
        break;
    }
    return outcome;
}
