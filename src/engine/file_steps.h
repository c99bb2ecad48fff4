#pragma once
// One file of a batch: its commands in order, up to the first step that does not succeed.
#include "engine/batch_events.h"
#include "engine/batch_log.h"
#include "engine/command_line.h"
#include "engine/step_outcome.h"

#include <QStringList>

class BatchJournal;
class StepChild;

// Why a failed step failed, in one line: the exit status, the signal, or why it could not
// start (the program that was not found, the quoting problem).
QString StepFailureCause(const StepOutcome& outcome, const ExpandedCommand& command);

// The event's word for how a step ended.
StepEnd EndOfStep(const StepOutcome& outcome);

// An encoder step that exited 0 may still have failed: its error output reports a write
// failure, or the command names <%OutputFile%> and nothing exists under the output base.
// Turns such an outcome into a failure and returns the reason (empty when it stands).
QString CheckEncoderOutcome(StepOutcome& outcome, bool namesOutput, const QByteArray& outputBase);

// One file as the runner hands it to its steps.
struct FileJob
{
    int file = 0; // its place in the plan
    QByteArray source;
    QByteArray outputBase;
    BatchJournal* journal = nullptr; // none: the batch keeps no journal
};

// Runs `commands` for the file, telling `observer` of every step. A step that fails or is
// cancelled ends the file: no later command runs, and the files the step created and its own
// arguments name are removed. The record says what came of the file and why.
FileRecord RunFileSteps(const QStringList& commands, const FileJob& job, StepChild& step,
                        BatchObserver& observer);
