#pragma once
// The batch log: one record per batch, appended to $XDG_STATE_HOME/Reelmorph/reelmorph.log,
// saying for every file what came of it and, for a failure, why.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Interrupted and NotStarted only come from the record of a batch whose program was killed
// (a recovery): a file it had begun, and one it had not reached or that was waiting.
enum class FileResult { Converted, Failed, Cancelled, Interrupted, NotStarted };

struct FileRecord
{
    QByteArray source;     // the dropped path, as bytes
    QByteArray outputBase; // empty without an output-folder mode
    FileResult result = FileResult::Converted;
    QDateTime started; // invalid for a file a cancel kept from starting
    qint64 elapsedMsec = 0;
    QString reason;  // a failure: which step and why
    QByteArray tail; // a failure: the last lines of that step's error output
    // What the steps made under the output base and left in place, in the order they made
    // it (a converted file's outputs, with their extensions).
    QList<QByteArray> outputs;
};

struct BatchRecord
{
    QDateTime started;
    QString formatTitle;
    QList<FileRecord> files;
    QStringList notes; // lines of their own under the header (the journal's trouble)

    int Count(FileResult result) const;
};

// The record as the log and the details view show it: UTF-8 text, one line per fact.
QString FormatBatchRecord(const BatchRecord& record);

// A converted file's outputs, or its output base when no output of its is known.
QString OutputsText(const FileRecord& file, const QString& separator);

// Bytes shown as text a person can read: valid UTF-8 as it is, every other byte and every
// control character (a line feed in a file name) as \xHH, so no name can break a line of
// the record.
QString LogText(QByteArrayView bytes);

// <state folder>/Reelmorph/reelmorph.log; empty when there is no state folder.
QString BatchLogPath();

// Appends `text` to the log at `logPath`, creating its folder; a log past 1 MiB is first
// renamed to "<log>.1" (replacing the one before). A log that cannot be written (not a regular
// file, a symbolic link, or its folder's lock held for 2 s by another program) is skipped:
// false, and the next record this process writes begins with a line saying how many were
// dropped. Never blocks on a log that is not a regular file, nor longer than 2 s on the lock.
bool AppendBatchLog(const QString& logPath, const QString& text);
