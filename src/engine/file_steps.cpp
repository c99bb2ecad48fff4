/*
 * Runs one file's commands in order and turns what each child process did into observer events,
 * journal entries and one record. RunFileSteps drives it: it expands a command, notes the paths
 * the step may create, runs it, then judges the outcome. For an encoder, CheckEncoderOutcome can
 * turn a success into a failure, so it has to run before EndOfStep and StepFailureCause read the
 * outcome. The first step that does not succeed has its new files removed and ends the file.
 */
#include "engine/file_steps.h"

#include "engine/batch_journal.h"
#include "engine/command_step.h"
#include "engine/encoder_verdict.h"
#include "engine/log_texts.h"
#include "engine/partial_output.h"
#include "engine/step_child.h"
#include "platform/byte_path.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace {

// Signal 9 gives "KILL" from sigabbrev_np and so "SIGKILL"; a number without an abbreviation is
// shown as digits.
QString SignalName(int signalNumber)
{
    const char* abbrev = signalNumber > 0 ? ::sigabbrev_np(signalNumber) : nullptr;
    if (abbrev == nullptr)
        return QString::number(signalNumber);
    return QStringLiteral("SIG") + QString::fromLatin1(abbrev);
}

// Tells the journal about one step: the paths it may create before it starts, its process,
// and each of those paths as soon as it exists (looked at between two waits for the step).
class JournalWatch final : public StepWatcher
{
public:
    JournalWatch(BatchJournal& journal, int file, int step, const QList<QByteArray>& candidates)
        : m_journal(journal), m_file(file), m_step(step), m_unseen(candidates)
    {
        // Recovery looks only at listed candidates, so they are recorded before a child exists
        // that could create one.
        m_journal.StepStarting(file, step, candidates);
    }

    void Adopted(pid_t pid) override { m_journal.StepProcess(m_file, m_step, pid); }
    void Waiting() override { Look(); }

    void Look()
    {
        // A path leaves m_unseen once it is reported, so the journal hears of it at most once. A
        // missing path, or a link, stays in the list for the next look.
        for (auto it = m_unseen.begin(); it != m_unseen.end();) {
            struct stat st;
            if (::lstat(it->constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                // Recovery compares this device and inode before it unlinks the path; without a
                // matching entry it leaves the file alone.
                m_journal.PathAppeared(m_file, m_step, *it, st.st_dev, st.st_ino);
                it = m_unseen.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    BatchJournal& m_journal;
    const int m_file;
    const int m_step;
    QList<QByteArray> m_unseen;
};

} // namespace

StepEnd EndOfStep(const StepOutcome& outcome)
{
    // The result decides first; outcome.end only tells a failure that never started from the
    // others.
    switch (outcome.result) {
    case StepResult::Ok:
        return StepEnd::Succeeded;
    case StepResult::Cancelled:
        return StepEnd::Cancelled;
    case StepResult::Failed:
        break;
    }
    return outcome.end == StepOutcome::End::NotStarted ? StepEnd::CouldNotStart : StepEnd::Failed;
}

QString StepFailureCause(const StepOutcome& outcome, const ExpandedCommand& command)
{
    switch (outcome.end) {
    case StepOutcome::End::NotStarted: {
        const QString program = command.args.isEmpty() ? QString() : LogText(command.args.first());
        // Tested before startError, so an unclosed quote is named whatever error number the
        // outcome carries.
        if (!command.splitOk)
            return log_texts::ReasonUnbalancedQuote();
        if (outcome.startError == ENOENT)
            return log_texts::ReasonProgramNotFound(program);
        return log_texts::ReasonCannotStart(
            program, QString::fromLocal8Bit(std::strerror(outcome.startError)));
    }
    case StepOutcome::End::Exited:
        return log_texts::ReasonExitCode(outcome.exitCode);
    case StepOutcome::End::Signalled:
        return log_texts::ReasonSignal(SignalName(outcome.signalNumber));
    }
    return QString();
}

QString CheckEncoderOutcome(StepOutcome& outcome, bool namesOutput, const QByteArray& outputBase)
{
    // The empty reason sends the caller on to StepFailureCause for a step that had already failed.
    if (outcome.result != StepResult::Ok)
        return QString();
    // ffmpeg writes its reason last, so the tail holds it: a write error ends the run.
    EncoderErrorScan scan(outputBase);
    scan.Feed(outcome.errTail);
    scan.Finish();
    QString reason;
    if (scan.Failed())
        reason = log_texts::ReasonEncoderError(LogText(scan.ErrorLine()));
    else if (namesOutput && !OutputExistsUnder(outputBase))
        reason = log_texts::ReasonNoOutput(LogText(outputBase));
    // Only the result changes. The end and exit code still say what the process did, so the caller
    // must prefer the reason returned here.
    if (!reason.isEmpty())
        outcome.result = StepResult::Failed;
    return reason;
}

FileRecord RunFileSteps(const QStringList& commands, const FileJob& job, StepChild& step,
                        BatchObserver& observer)
{
    FileRecord record;
    record.source = job.source;
    record.outputBase = job.outputBase;
    record.started = QDateTime::currentDateTime();
    QElapsedTimer timer;
    timer.start();

    for (int k = 0; k < commands.size(); ++k) {
        // The cancel is looked at after every step: no further step starts.
        if (step.Cancelled()) {
            // Outputs of earlier steps that succeeded stay on disk and in the record.
            record.elapsedMsec = timer.elapsed();
            record.result = FileResult::Cancelled;
            return record;
        }
        const ExpandedCommand command = ExpandCommand(commands.at(k), job.source, job.outputBase);
        // Must be built before the command runs: only names still free at this moment count as the
        // step's own, and RemoveCreated relies on that.
        const PartialOutputs outputs(command.args, job.outputBase, job.source);
        const StepKind kind = KindOfStep(command);
        observer.StepStarted({job.file, k, kind});
        std::optional<JournalWatch> watch;
        if (job.journal != nullptr) {
            watch.emplace(*job.journal, job.file, k, outputs.Candidates());
            step.Watch(&*watch);
        }
        StepOutcome outcome = RunCommand(command, step, [&](const EncoderReport& report) {
            observer.Progress({job.file, k, report.percent, report.speed, report.mediaLeft});
        });
        if (watch) {
            // The watcher lives only for this pass of the loop, so the step must let go of it
            // first.
            step.Watch(nullptr);
            watch->Look(); // a short step may have ended before the first look
        }

        QString cause;
        if (kind == StepKind::Encoder) {
            // Searched in the command before expansion, where the placeholder still stands. A
            // command without it may succeed and leave no output.
            const bool namesOutput = commands.at(k).contains(QStringLiteral("<%OutputFile%>"));
            cause = CheckEncoderOutcome(outcome, namesOutput, job.outputBase);
        }
        if (outcome.result == StepResult::Failed && cause.isEmpty())
            cause = StepFailureCause(outcome, command);
        // Sent after the encoder check, so the observer gets the final verdict.
        observer.StepEnded({job.file, k, kind, EndOfStep(outcome), cause, outcome.errTail});
        if (outcome.result == StepResult::Ok) {
            for (const QByteArray& path : outputs.Candidates())
                if (platform::KindOf(path) == platform::FileKind::Regular &&
                    !record.outputs.contains(path))
                    record.outputs.append(path);
            // Recovery skips a step recorded as succeeded, which keeps its finished outputs if the
            // program dies later in this file.
            if (job.journal != nullptr)
                job.journal->StepEnded(job.file, k, StepEnd::Succeeded);
            continue;
        }

        // A post-step must never act on a broken or missing output: the file ends here.
        outputs.RemoveCreated(outcome.errTail);
        // Recovery still cleans the paths of a step recorded as failed or cancelled, but no longer
        // looks for its process.
        if (job.journal != nullptr)
            job.journal->StepEnded(job.file, k, EndOfStep(outcome));
        record.elapsedMsec = timer.elapsed();
        record.tail = outcome.errTail;
        if (outcome.result == StepResult::Cancelled) {
            record.result = FileResult::Cancelled;
            return record;
        }
        record.result = FileResult::Failed;
        // k counts from 0: a first command that exits with 1 gives "Command0: 終了コード 1".
        record.reason = log_texts::ReasonOfStep(k, cause);
        return record;
    }
    // An empty command list also gets here and counts as converted, with no outputs.
    record.elapsedMsec = timer.elapsed();
    record.result = FileResult::Converted;
    return record;
}
