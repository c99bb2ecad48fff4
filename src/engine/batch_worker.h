#pragma once
// The batch: every dropped file through every command of the chosen format.
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

class CBatchView;
class CBatchState;

// The paths of the last accepted drop, in the drop's order. Written only by the drop intake on
// the UI thread, and only while no worker runs; read by the worker.
extern QStringList g_droppedFiles;

// Runs one batch on the calling thread (the worker thread).
void RunBatch(CBatchView& view, CBatchState& state, const QString& strCatalogPath,
              const QStringList& files);

// The input's file name without its last extension ("clip.part1.avi" gives "clip.part1").
QString OutputTitle(const QString& strInputFile);
// The output base path of one file for output-folder mode nMode (-1: none, empty path).
// Creates the sub-folder in modes 0 and 2. False when mode 2 finds no desktop folder.
bool OutputBasePath(int nMode, const QString& strSaveFolder, const QString& strInputFile,
                    QString& strOutputBase);

// Whether mode nMode with `strSaveFolder` names an output folder: in mode 1 the folder must be
// absolute (an empty one would put the outputs in the root, a relative one in the program's
// working folder); mode 2 needs a desktop folder.
bool IsUsableSaveFolder(int nMode, const QString& strSaveFolder);

// Owns the worker thread of the window. One batch at a time: Start refuses while an earlier
// worker, cancelled or not, is still running.
class CBatchWorker
{
public:
    CBatchWorker(CBatchView& view, CBatchState& state);
    ~CBatchWorker(); // cancels a running batch (kills its child) and joins the thread
    CBatchWorker(const CBatchWorker&) = delete;
    CBatchWorker& operator=(const CBatchWorker&) = delete;

    bool Start(const QString& strCatalogPath, const QStringList& files);
    bool IsRunning() const { return m_bRunning.load(); }
    // Joins a finished worker thread; a no-op while it runs.
    void Reap();

private:
    CBatchView& m_view;
    CBatchState& m_state;
    std::thread m_thread;
    std::atomic<bool> m_bRunning{false};
};
