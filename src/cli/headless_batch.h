#pragma once
// The headless batch: the files of the command line through the chosen format, with the same
// runner as the window, on up to N threads at once, told on the terminal.
#include "cli/batch_choice.h"
#include "engine/batch_log.h"
#include "engine/batch_runner.h"

#include <QString>
#include <QStringList>

#include <memory>

class BatchJournal;
class ConsoleReport;

struct HeadlessBatch
{
    QString catalogPath;
    QString formatTitle; // the Title value, for the log
    BatchChoice choice;
    QStringList commands;    // the format's commands, read once for the whole batch
    QList<QByteArray> files; // full paths, as bytes
    // Per file found in a given folder, the part of that tree its outputs repeat (see
    // BatchPlan::treeFolders).
    QList<QByteArray> treeFolders;
    int jobs = 1;                    // files at once, at least 1
    BatchJournal* journal = nullptr; // what the runner keeps for a recovery; none: nothing
};

class HeadlessRunner
{
public:
    HeadlessRunner(const HeadlessBatch& batch, ConsoleReport& report);
    ~HeadlessRunner();
    Q_DISABLE_COPY_MOVE(HeadlessRunner)

    // Converts every file and returns when all threads have ended: 0 when every file was
    // converted, 1 when any failed, was cancelled or was not started. The batch's record (in
    // command-line order) is appended to the log the window writes.
    int Run();
    // The record of the last Run.
    const BatchRecord& Record() const;
    // From any thread (the signal watcher): kill every running step, start nothing more.
    void Cancel();
    bool Cancelled() const;

private:
    class Console;
    std::unique_ptr<Console> m_console;
    std::unique_ptr<BatchRunner> m_runner;
};
