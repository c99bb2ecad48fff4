#include "engine/command_step.h"

#include "engine/encoder_runner.h"
#include "engine/step_child.h"
#include "platform/child_process.h"

namespace {
constexpr int kWaitSliceMsec = 500;
}

StepKind KindOfStep(const ExpandedCommand& command)
{
    if (command.text.contains(QStringLiteral("ffmpeg"), Qt::CaseSensitive))
        return StepKind::Encoder;
    if (command.text.contains(QStringLiteral("AddiTunes"), Qt::CaseSensitive))
        return StepKind::Registration;
    return StepKind::Plain;
}

StepOutcome RunCommand(const ExpandedCommand& command, StepChild& step,
                       const std::function<void(const EncoderReport&)>& onReport)
{
    if (KindOfStep(command) == StepKind::Encoder)
        return RunEncoder(command, step, onReport);

    if (!command.splitOk)
        return NotStarted(0);
    platform::ChildProcess child;
    if (const auto started = child.Start(command.args, platform::ChildProcess::Output::Null);
        !started)
        return NotStarted(started.error().value());
    step.Adopt(child.Pid());
    // No time-out: the step lasts as long as its process. The wait comes in slices only so
    // that the thread never sits in one call forever.
    while (!child.WaitForEnd(kWaitSliceMsec))
        step.EnforceCancel();
    return FinishChild(step, child);
}
