#pragma once
// What a batch runner tells its front ends, as values. The runner says what happens and with
// which numbers; each front end (the window, the terminal) words it. Every call comes from one
// of the runner's threads: an observer that touches anything else carries the event over
// itself.
#include "engine/batch_log.h"
#include "engine/batch_summary.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What kind of command a step runs, decided on its expanded text: an encoder step reports
// progress; the registration and plain steps are only waited for.
enum class StepKind { Encoder, Registration, Plain };

// How a step ended.
enum class StepEnd {
    Succeeded,
    Failed,        // non-zero exit, a signal, or an encoder's write error or missing output
    Cancelled,     // ended by the batch's cancel
    CouldNotStart, // the program was not found or not executable, or the line did not split
};

// Why a file was not handed to any step.
enum class FileRefusal {
    Missing,      // the source does not exist (any more)
    NotRegular,   // a FIFO, a socket or a device, which no step may be handed
    NoSaveFolder, // the output choice names no usable folder (no desktop, a relative folder)
};

struct BatchStartedEvent
{
    int fileCount = 0;
    int jobs = 1; // files converted at once
};

struct FileStartedEvent
{
    int file = 0;   // the file's place in the plan, from 0
    int fileNo = 0; // how many files have started, this one included (the counter's number)
    int fileCount = 0;
    QByteArray source;
};

struct StepStartedEvent
{
    int file = 0;
    int step = 0; // the command's number in the catalogue entry (Command<step>)
    StepKind kind = StepKind::Plain;
};

struct ProgressEvent
{
    int file = 0;
    int step = 0;
    int percent = 0;         // 0-100 of the encoder's duration
    double speed = -1.0;     // the encoder's own speed (1.0 = real time); < 0 when unknown
    double mediaLeft = -1.0; // media seconds still to encode; < 0 when unknown
};

struct StepEndedEvent
{
    int file = 0;
    int step = 0;
    StepKind kind = StepKind::Plain;
    StepEnd end = StepEnd::Succeeded;
    // A failure: why, as the log words it ("終了コード 1"), and the end of the encoder's error
    // output.
    QString reason;
    QByteArray errorTail;
};

struct FileEndedEvent
{
    int file = 0;
    int fileNo = 0;
    FileRecord record;
    // Set when no step ran for the file; record.reason then words it.
    std::optional<FileRefusal> refusal;
};

struct BatchEndedEvent
{
    BatchSummary summary;
    BatchRecord record;
    QString recordText; // the record as the log keeps it
    QString logPath;    // where it was appended; empty when there is no log
    // Stopped: what went wrong inside the runner.
    QString error;
};

class BatchObserver
{
public:
    virtual ~BatchObserver() = default;
    virtual void BatchStarted(const BatchStartedEvent& event) { (void)event; }
    virtual void FileStarted(const FileStartedEvent& event) { (void)event; }
    virtual void StepStarted(const StepStartedEvent& event) { (void)event; }
    virtual void Progress(const ProgressEvent& event) { (void)event; }
    virtual void StepEnded(const StepEndedEvent& event) { (void)event; }
    virtual void FileEnded(const FileEndedEvent& event) { (void)event; }
    // Last, on every way out of a batch (finished, cancelled, stopped by an error).
    virtual void BatchEnded(const BatchEndedEvent& event) { (void)event; }
};
