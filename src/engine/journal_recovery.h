#pragma once
// Cleaning up after batches whose program was killed: every journal of this host that no
// running batch holds locked.
#include "engine/batch_journal.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct RecoveredBatch
{
    JournalHeader header; // the batch's format (as recorded), output choice and files
    // The files to convert again: the cut and the untouched ones in the batch's order, then
    // the waiting ones.
    QList<QByteArray> rest;
    int cut = 0;
    QList<QByteArray> removed;   // half-written outputs removed
    QList<QByteArray> leftAlone; // listed paths that hold another file, not touched
    int endedSteps = 0;          // step processes of the batch that still ran and were ended
};

// For each such journal in `folder`: ends the batch's step processes that still run (the same
// pid and start time, this boot), removes each output a cut step was writing when it is still
// the same regular file (device and inode as recorded), appends the batch's record to the log
// at `logPath` (cut files as interrupted, the rest as not started, the paths it removed or
// left alone named), and removes the journal. Nothing the journal does not list is touched.
QList<RecoveredBatch> RecoverJournals(const QString& folder, const QString& logPath);
