#include "engine/command_step.h"

#include "engine/batch_state.h"
#include "engine/batch_view.h"
#include "engine/engine_texts.h"
#include "engine/step_outcome.h"
#include "platform/child_process.h"

namespace {
constexpr int kWaitSliceMsec = 500;
}

CStepOutcome RunCommand(const CExpandedCommand& command, CBatchView& view, CBatchState& state,
                        int nStep)
{
    if (command.strText.contains(QStringLiteral("ffmpeg"), Qt::CaseSensitive))
        return RunEncoder(view, state, command);

    const bool bRegister = command.strText.contains(QStringLiteral("AddiTunes"), Qt::CaseSensitive);
    view.UpdateProgress(0);
    view.SetWindowTitle(bRegister ? engine_texts::RegisterRunning()
                                  : engine_texts::CommandRunning(nStep));

    CStepOutcome outcome = NotStarted(0); // a command line that could not be split
    platform::CChildProcess child;
    if (command.bSplitOk && !child.Start(command.args, platform::CChildProcess::Output::Null)) {
        outcome = NotStarted(child.StartError());
    } else if (command.bSplitOk) {
        AdoptChild(state, child.Pid());
        // No time-out: the step lasts as long as its process. The wait comes in slices only so
        // that the thread never sits in one call forever.
        while (!child.WaitForEnd(kWaitSliceMsec))
            EnforceCancel(state);
        outcome = FinishChild(state, child);
    }

    view.UpdateProgress(100);
    switch (outcome.result) {
    case StepResult::Ok:
        view.SetWindowTitle(bRegister ? engine_texts::RegisterDone()
                                      : engine_texts::CommandDone(nStep));
        break;
    case StepResult::Failed:
        view.SetWindowTitle(bRegister ? engine_texts::RegisterFailed()
                                      : engine_texts::CommandFailed(nStep));
        break;
    case StepResult::Cancelled:
        view.SetTitleStatus(engine_texts::Cancelled());
        break;
    }
    return outcome;
}
