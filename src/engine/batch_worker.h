#pragma once
// The batch: every dropped file through every command of the chosen format.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

class BatchView;
class BatchState;
struct BatchRun;
struct FileRecord;

// The paths of the last accepted drop, in the drop's order, as bytes (file names need not be
// UTF-8). Written only by the drop intake on the UI thread, and only while no worker runs;
// read by the worker.
extern QList<QByteArray> g_droppedFiles;

// Runs one batch on the calling thread (the worker thread).
void RunBatch(BatchView& view, BatchState& state, const QString& catalogPath,
              const QList<QByteArray>& files);

// Converts one file: checks what it is, makes its output base path and runs the commands;
// `record` says what came of it. The caller counts the file and moves the bars around it.
void ConvertFile(BatchView& view, BatchState& state, BatchRun& run, const QStringList& commands,
                 const QByteArray& path, FileRecord& record);

// The first part of ConvertFile: true, with the failure in `record`, when `path` is a FIFO, a
// socket or a device, which no step may be handed.
bool RefuseSource(BatchView& view, const QByteArray& path, FileRecord& record);

// The input's file name without its last extension ("clip.part1.avi" gives "clip.part1").
QByteArray OutputTitle(const QByteArray& inputFile);
// The output base path of one file for output-folder mode mode (-1: none, empty path).
// Creates the sub-folder in modes 0 and 2. False when mode 2 finds no desktop folder.
bool OutputBasePath(int mode, const QString& saveFolder, const QByteArray& inputFile,
                    QByteArray& outputBase);

// Whether mode mode with `saveFolder` names an output folder: in mode 1 the folder must be
// absolute (an empty one would put the outputs in the root, a relative one in the program's
// working folder); mode 2 needs a desktop folder.
bool IsUsableSaveFolder(int mode, const QString& saveFolder);

// Owns the worker thread of the window. One batch at a time: Start refuses while an earlier
// worker, cancelled or not, is still running.
class BatchWorker
{
public:
    BatchWorker(BatchView& view, BatchState& state);
    ~BatchWorker(); // cancels a running batch (kills its child) and joins the thread
    BatchWorker(const BatchWorker&) = delete;
    BatchWorker& operator=(const BatchWorker&) = delete;

    bool Start(const QString& catalogPath, const QList<QByteArray>& files);
    bool IsRunning() const { return m_running.load(); }
    // Joins a finished worker thread; a no-op while it runs.
    void Reap();

private:
    BatchView& m_view;
    BatchState& m_state;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};
