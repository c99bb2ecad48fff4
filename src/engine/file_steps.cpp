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

QString SignalName(int nSignal)
{
    const char* abbrev = nSignal > 0 ? ::sigabbrev_np(nSignal) : nullptr;
    if (abbrev == nullptr)
        return QString::number(nSignal);
    return QStringLiteral("SIG") + QString::fromLatin1(abbrev);
}

bool IsEncoderStep(const CExpandedCommand& command)
{
    return command.strText.contains(QStringLiteral("ffmpeg"), Qt::CaseSensitive);
}

} // namespace

QString StepFailureCause(const CStepOutcome& outcome, const CExpandedCommand& command)
{
    QString reason;
    switch (outcome.end) {
    case CStepOutcome::End::NotStarted: {
        const QString program = command.args.isEmpty() ? QString() : LogText(command.args.first());
        if (!command.bSplitOk)
            reason = engine_texts::ReasonUnbalancedQuote();
        else if (outcome.nStartError == ENOENT)
            reason = engine_texts::ReasonProgramNotFound(program);
        else
            reason = engine_texts::ReasonCannotStart(
                program, QString::fromLocal8Bit(std::strerror(outcome.nStartError)));
        break;
    }
    case CStepOutcome::End::Exited:
        reason = engine_texts::ReasonExitCode(outcome.nExitCode);
        break;
    case CStepOutcome::End::Signalled:
        reason = engine_texts::ReasonSignal(SignalName(outcome.nSignal));
        break;
    }
    return reason;
}

QString CheckEncoderOutcome(CStepOutcome& outcome, bool bNamesOutput, const QByteArray& outputBase)
{
    if (outcome.result != StepResult::Ok)
        return QString();
    // ffmpeg writes its reason last, so the tail holds it: a write error ends the run.
    CEncoderErrorScan scan(outputBase);
    scan.Feed(outcome.errTail);
    scan.Finish();
    QString reason;
    if (scan.Failed())
        reason = engine_texts::ReasonEncoderError(LogText(scan.ErrorLine()));
    else if (bNamesOutput && !OutputExistsUnder(outputBase))
        reason = engine_texts::ReasonNoOutput(LogText(outputBase));
    if (!reason.isEmpty())
        outcome.result = StepResult::Failed;
    return reason;
}

CFileRecord RunFileSteps(CBatchView& view, CBatchState& state, CBatchRun& run,
                         const QStringList& commands, const QByteArray& path,
                         const QByteArray& outputBase)
{
    CFileRecord record;
    record.source = path;
    record.outputBase = outputBase;
    record.started = QDateTime::currentDateTime();
    QElapsedTimer timer;
    timer.start();

    for (int k = 0; k < commands.size(); ++k) {
        // The cancel is looked at after every step: no further step starts.
        if (state.m_lCancel.load() != 0) {
            record.nElapsedMsec = timer.elapsed();
            record.result = FileResult::Cancelled;
            return record;
        }
        const CExpandedCommand command = ExpandCommand(commands.at(k), path, outputBase);
        const CPartialOutputs outputs(command.args, outputBase, path);
        CStepOutcome outcome = RunCommand(command, view, state, k);

        const bool bEncoder = IsEncoderStep(command);
        QString cause;
        if (bEncoder) {
            const bool bNamesOutput = commands.at(k).contains(QStringLiteral("<%OutputFile%>"));
            cause = CheckEncoderOutcome(outcome, bNamesOutput, record.outputBase);
            if (!cause.isEmpty())
                view.SetTitleStatus(engine_texts::EncoderFailed());
        }
        if (outcome.result == StepResult::Ok)
            continue;

        // A post-step must never act on a broken or missing output: the file ends here.
        outputs.RemoveCreated(outcome.errTail);
        record.nElapsedMsec = timer.elapsed();
        record.tail = outcome.errTail;
        if (outcome.result == StepResult::Cancelled) {
            record.result = FileResult::Cancelled;
            return record;
        }
        if (cause.isEmpty())
            cause = StepFailureCause(outcome, command);
        record.result = FileResult::Failed;
        record.reason = engine_texts::ReasonOfStep(k, cause);
        if (bEncoder && outcome.end == CStepOutcome::End::NotStarted && !run.bStartBoxShown) {
            // Once a batch, and it does not wait for the user: the later files fail the same
            // way and say so in the log.
            run.bStartBoxShown = true;
            view.ShowWarning(engine_texts::EncoderStartFailedWithReason(cause),
                             engine_texts::EncoderStartFailedCaption());
        }
        return record;
    }
    record.nElapsedMsec = timer.elapsed();
    record.result = FileResult::Converted;
    return record;
}
