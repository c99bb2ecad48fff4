#include "engine/file_steps.h"

#include "engine/batch_state.h"
#include "engine/batch_view.h"
#include "engine/command_step.h"
#include "engine/encoder_verdict.h"
#include "engine/engine_texts.h"
#include "engine/partial_output.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>

namespace {

QString SignalName(int signalNumber)
{
    const char* abbrev = signalNumber > 0 ? ::sigabbrev_np(signalNumber) : nullptr;
    if (abbrev == nullptr)
        return QString::number(signalNumber);
    return QStringLiteral("SIG") + QString::fromLatin1(abbrev);
}

bool IsEncoderStep(const ExpandedCommand& command)
{
    return command.text.contains(QStringLiteral("ffmpeg"), Qt::CaseSensitive);
}

} // namespace

QString StepFailureCause(const StepOutcome& outcome, const ExpandedCommand& command)
{
    QString reason;
    switch (outcome.end) {
    case StepOutcome::End::NotStarted: {
        const QString program = command.args.isEmpty() ? QString() : LogText(command.args.first());
        if (!command.splitOk)
            reason = engine_texts::ReasonUnbalancedQuote();
        else if (outcome.startError == ENOENT)
            reason = engine_texts::ReasonProgramNotFound(program);
        else
            reason = engine_texts::ReasonCannotStart(
                program, QString::fromLocal8Bit(std::strerror(outcome.startError)));
        break;
    }
    case StepOutcome::End::Exited:
        reason = engine_texts::ReasonExitCode(outcome.exitCode);
        break;
    case StepOutcome::End::Signalled:
        reason = engine_texts::ReasonSignal(SignalName(outcome.signalNumber));
        break;
    }
    return reason;
}

QString CheckEncoderOutcome(StepOutcome& outcome, bool namesOutput, const QByteArray& outputBase)
{
    if (outcome.result != StepResult::Ok)
        return QString();
    // ffmpeg writes its reason last, so the tail holds it: a write error ends the run.
    EncoderErrorScan scan(outputBase);
    scan.Feed(outcome.errTail);
    scan.Finish();
    QString reason;
    if (scan.Failed())
        reason = engine_texts::ReasonEncoderError(LogText(scan.ErrorLine()));
    else if (namesOutput && !OutputExistsUnder(outputBase))
        reason = engine_texts::ReasonNoOutput(LogText(outputBase));
    if (!reason.isEmpty())
        outcome.result = StepResult::Failed;
    return reason;
}

FileRecord RunFileSteps(BatchView& view, BatchState& state, BatchRun& run,
                        const QStringList& commands, const QByteArray& path,
                        const QByteArray& outputBase)
{
    FileRecord record;
    record.source = path;
    record.outputBase = outputBase;
    record.started = QDateTime::currentDateTime();
    QElapsedTimer timer;
    timer.start();

    for (int k = 0; k < commands.size(); ++k) {
        // The cancel is looked at after every step: no further step starts.
        if (state.m_cancel.load() != 0) {
            record.elapsedMsec = timer.elapsed();
            record.result = FileResult::Cancelled;
            return record;
        }
        const ExpandedCommand command = ExpandCommand(commands.at(k), path, outputBase);
        const PartialOutputs outputs(command.args, outputBase, path);
        StepOutcome outcome = RunCommand(command, view, state, k);

        const bool encoder = IsEncoderStep(command);
        QString cause;
        if (encoder) {
            const bool namesOutput = commands.at(k).contains(QStringLiteral("<%OutputFile%>"));
            cause = CheckEncoderOutcome(outcome, namesOutput, record.outputBase);
            if (!cause.isEmpty())
                view.SetTitleStatus(engine_texts::EncoderFailed());
        }
        if (outcome.result == StepResult::Ok)
            continue;

        // A post-step must never act on a broken or missing output: the file ends here.
        outputs.RemoveCreated(outcome.errTail);
        record.elapsedMsec = timer.elapsed();
        record.tail = outcome.errTail;
        if (outcome.result == StepResult::Cancelled) {
            record.result = FileResult::Cancelled;
            return record;
        }
        if (cause.isEmpty())
            cause = StepFailureCause(outcome, command);
        record.result = FileResult::Failed;
        record.reason = engine_texts::ReasonOfStep(k, cause);
        if (encoder && outcome.end == StepOutcome::End::NotStarted && !run.startBoxShown) {
            // Once a batch, and it does not wait for the user: the later files fail the same
            // way and say so in the log.
            run.startBoxShown = true;
            view.ShowWarning(engine_texts::EncoderStartFailedWithReason(cause),
                             engine_texts::EncoderStartFailedCaption());
        }
        return record;
    }
    record.elapsedMsec = timer.elapsed();
    record.result = FileResult::Converted;
    return record;
}
