#include "engine/encoder_runner.h"

#include "engine/step_child.h"
#include "platform/child_process.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using Stream = platform::ChildProcess::Stream;

// The newest position is reported about this often, however fast the encoder reports: a
// position that comes less than a quarter of it early is reported at once. ffmpeg writes its
// status every 0.5 s, the period itself, so its lines come a little early as often as late;
// held back, each would cost the runner a second wake-up, when its report came due.
constexpr auto kReportPeriod = std::chrono::milliseconds(500);
constexpr auto kReportSpacing = kReportPeriod * 3 / 4;
// The longest wait without a look at the cancel flag and at the step's outputs (a cancel also
// kills the child itself, which ends the wait at once). Longer than ffmpeg's 0.5 s between two
// status lines, so that an encode wakes the runner once for each line, not once more between.
constexpr int kCheckMsec = 750;
// What one round reads from a pipe before the reports and the cancel flag get their turn.
constexpr qsizetype kRoundBytes = qsizetype(1) << 20;

} // namespace

StepOutcome RunEncoder(const ExpandedCommand& command, StepChild& step,
                       const std::function<void(const EncoderReport&)>& onReport)
{
    platform::ChildProcess child;
    if (!command.splitOk)
        return NotStarted(0);
    if (const auto started = child.Start(command.args, platform::ChildProcess::Output::Pipes,
                                         platform::ChildProcess::Supervision::StepHelper);
        !started)
        return NotStarted(started.error().value());
    step.Adopt(child.Pid(), child.EndSignal());

    // The pipes are read as fast as the child writes them: a child never waits on a full pipe
    // (ffmpeg writes a line per damaged packet and would otherwise run at the reader's pace).
    // The wait ends on new output, on the child's end, or when a report is due.
    EncoderOutput output;
    QByteArray bytes;
    bool reported = false;
    Clock::time_point lastReport;
    auto report = [&] {
        EncoderReport taken;
        if (output.TakeReport(taken) && onReport)
            onReport(taken);
    };
    for (;;) {
        int timeout = kCheckMsec;
        if (output.HasReport()) {
            const auto due =
                reported ? lastReport + kReportSpacing - Clock::now() : Clock::duration::zero();
            const auto msec = std::chrono::ceil<std::chrono::milliseconds>(due).count();
            timeout = int(std::clamp<long long>(msec, 0, kCheckMsec));
        }
        if (child.WaitForEvent(timeout))
            break;
        bytes.clear();
        child.ReadAvailable(Stream::Out, bytes, kRoundBytes); // not used
        bytes.clear();
        child.ReadAvailable(Stream::Err, bytes, kRoundBytes);
        output.Feed(bytes);

        const Clock::time_point now = Clock::now();
        if (output.HasReport() && (!reported || now - lastReport >= kReportSpacing)) {
            report();
            reported = true;
            lastReport = now;
        }
        step.EnforceCancel();
    }
    // Everything the child wrote is in the pipes now; its reason for failing comes last.
    bytes.clear();
    child.ReadRemaining(Stream::Out, bytes);
    bytes.clear();
    child.ReadRemaining(Stream::Err, bytes);
    output.Feed(bytes);
    report();

    StepOutcome outcome = FinishChild(step, child);
    outcome.errTail = output.Tail();
    return outcome;
}
