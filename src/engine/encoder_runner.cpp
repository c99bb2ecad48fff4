#include "engine/encoder_runner.h"

#include "engine/batch_state.h"
#include "engine/batch_view.h"
#include "engine/encoder_output.h"
#include "engine/engine_texts.h"
#include "platform/child_process.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using Stream = platform::ChildProcess::Stream;

// The window shows the newest position at most this often, however fast the encoder reports.
constexpr auto kReportPeriod = std::chrono::milliseconds(500);
// The longest wait without a look at the cancel flag.
constexpr int kCheckMsec = 500;
// What one round reads from a pipe before the reports and the cancel flag get their turn.
constexpr qsizetype kRoundBytes = qsizetype(1) << 20;

} // namespace

StepOutcome RunEncoder(BatchView& view, BatchState& state, const ExpandedCommand& command)
{
    view.UpdateProgress(0);

    platform::ChildProcess child;
    // The batch shows the start failure's box, once, with the reason.
    if (!command.splitOk)
        return NotStarted(0);
    if (const auto started = child.Start(command.args, platform::ChildProcess::Output::Pipes);
        !started)
        return NotStarted(started.error().value());
    AdoptChild(state, child.Pid());

    // The pipes are read as fast as the child writes them: a child never waits on a full pipe
    // (ffmpeg writes a line per damaged packet and would otherwise run at the reader's pace).
    // The wait ends on new output, on the child's end, or when a report is due.
    EncoderOutput output;
    QByteArray bytes;
    bool reported = false;
    Clock::time_point lastReport;
    for (;;) {
        int timeout = kCheckMsec;
        if (output.HasReport()) {
            const auto due =
                reported ? lastReport + kReportPeriod - Clock::now() : Clock::duration::zero();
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
        if (output.HasReport() && (!reported || now - lastReport >= kReportPeriod)) {
            int percent = 0;
            if (output.TakeReport(percent)) {
                view.SetTitleStatus(engine_texts::Percent(percent));
                view.UpdateProgress(percent);
            }
            reported = true;
            lastReport = now;
        }
        EnforceCancel(state);
    }
    // Everything the child wrote is in the pipes now; its reason for failing comes last.
    bytes.clear();
    child.ReadRemaining(Stream::Out, bytes);
    bytes.clear();
    child.ReadRemaining(Stream::Err, bytes);
    output.Feed(bytes);
    if (int percent = 0; output.TakeReport(percent)) {
        view.SetTitleStatus(engine_texts::Percent(percent));
        view.UpdateProgress(percent);
    }

    StepOutcome outcome = FinishChild(state, child);
    outcome.errTail = output.Tail();
    switch (outcome.result) {
    case StepResult::Ok:
        view.SetTitleStatus(engine_texts::EncoderDone());
        break;
    case StepResult::Failed:
        view.SetTitleStatus(engine_texts::EncoderFailed());
        break;
    case StepResult::Cancelled:
        view.SetTitleStatus(engine_texts::Cancelled());
        break;
    }
    view.UpdateProgress(100);
    return outcome;
}
