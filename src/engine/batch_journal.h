#pragma once
// The batch journal: what a running batch is doing, on disk, so that a later start of the
// program can clean up after a batch that never reached its end (SIGKILL, a crash, a power
// cut) and take up the files it left.
//
// One text file per batch in the log's folder, named after the host, append-only, one record
// per line (byte fields percent-encoded, so no name can break a line). It is created under a
// temporary name, locked (flock) and filled with the batch's header, then renamed: a journal
// under its real name is always whole and, while its batch runs, always locked. The records a
// recovery relies on (a step's output paths before it starts, its process, an output's inode)
// are synced before the step goes on. A journal that cannot be written is removed and the
// batch goes on without it: Trouble() then says why, once, for the log.
#include "engine/batch_events.h"
#include "engine/output_choice.h"
#include "platform/file_io.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

#include <sys/types.h>

// What a batch is: enough to run its files again.
struct JournalHeader
{
    int itemNo = 0; // the format's [Item<N>]
    QString formatTitle;
    QStringList commands;
    OutputChoice output;
    QList<QByteArray> files;
};

// The folder of the journals: the log's folder; empty when there is no state folder.
QString JournalFolder();

class BatchJournal
{
public:
    // Creates the journal in `folder` (made when missing). On failure nothing is left on
    // disk, every later call does nothing, and Trouble() says why.
    BatchJournal(const QString& folder, const JournalHeader& header);
    // Closes the journal and leaves it for a recovery, unless Finish() removed it.
    ~BatchJournal();
    Q_DISABLE_COPY_MOVE(BatchJournal)

    bool IsOpen() const;
    QString Path() const;
    // Why the journal is not kept (empty while it is).
    QString Trouble() const;

    // From any thread. The files queued to follow the batch; the last list counts.
    void SetWaiting(const QList<QByteArray>& files);
    // From the step's thread, before it starts: the paths it may create.
    void StepStarting(int file, int step, const QList<QByteArray>& candidates);
    // Its process, once started.
    void StepProcess(int file, int step, pid_t pid);
    // One of its paths now exists, as this file.
    void PathAppeared(int file, int step, const QByteArray& path, dev_t device, ino_t inode);
    void StepEnded(int file, int step, StepEnd end);
    void FileEnded(int file, const FileRecord& record);
    // The batch reached its end (its record is in the log): the journal goes.
    void Finish();

private:
    void Append(const QByteArray& line, bool sync);
    void FailLocked(const QString& what, int error);

    mutable std::mutex m_mutex;
    std::optional<platform::FileDescriptor> m_fd;
    QByteArray m_path;
    QString m_trouble;
};

// A journal as read back. Records after a torn last line are not there.
struct JournalStep
{
    int file = 0;
    int step = 0;
    QList<QByteArray> candidates;
    pid_t pid = 0;
    quint64 startTime = 0;
    struct Inode
    {
        QByteArray path;
        dev_t device = 0;
        ino_t inode = 0;
    };
    QList<Inode> inodes;
    std::optional<StepEnd> end;
};

struct JournalContents
{
    QByteArray host;
    QByteArray boot;
    JournalHeader header;
    QList<QByteArray> waiting;
    QList<JournalStep> steps;                  // in the order they started
    QList<std::optional<FileRecord>> fileEnds; // per file of the header; none: not ended
    QList<bool> fileStarted;                   // per file: a step of it was recorded
};

// None when `bytes` is not a journal (its first line is not the journal's own).
std::optional<JournalContents> ParseJournal(const QByteArray& bytes);
