#pragma once
// What the batch worker needs of the window. The dialog implements it by carrying every call
// to the UI thread and waiting for it there; the tests implement it with a recorder. Every call
// may come from the worker thread.
#include "engine/batch_summary.h"

#include <QString>

struct OutputChoice
{
    int mode = -1;
    QString folder;
};

class BatchView
{
public:
    virtual ~BatchView() = default;

    // TRUE: idle ("終了", drops accepted, lists enabled). FALSE: busy ("キャンセル").
    virtual void EnableControls(bool enable) = 0;
    // Title = "<status> - リールモーフ v1.4", or the product text alone for an empty status.
    virtual void SetTitleStatus(const QString& status) = 0;
    // Replaces the whole window title (the plain and registration steps do that).
    virtual void SetWindowTitle(const QString& title) = 0;
    // Counter "%d / %d" from the batch state's file index and count.
    virtual void UpdateFileCount() = 0;
    // Per-file bar to p; the batch bar moves forward to BatchBarTarget(); "e:0000" without files.
    virtual void UpdateProgress(int percent) = 0;
    // The batch bar's position, set directly (0 at batch start, 100 at batch end).
    virtual void SetTotalProgress(int pos) = 0;
    // Item data of the selected format row, -1 with none selected.
    virtual int SelectedFormatNo() = 0;
    // The output-folder mode (0, 1, 2; -1 with none) and the committed folder text (the
    // sub-folder name in modes 0 and 2, the folder in mode 1), read together so that the two
    // always belong to each other.
    virtual OutputChoice SaveFolderChoice() = 0;
    // A warning box owned by the window. It does not wait for the user: the batch goes on
    // behind it and the cancel button stays usable.
    virtual void ShowWarning(const QString& text, const QString& caption) = 0;
    // Brings the window to the front at the batch end.
    virtual void BringToFront() = 0;
    // At every batch end: how many files failed, the batch's record as the log keeps it, and
    // the log's path (empty without one). The window offers the record when files failed.
    virtual void ShowBatchRecord(int failedFiles, const QString& record, const QString& logPath)
    {
        (void)failedFiles;
        (void)record;
        (void)logPath;
    }

    // The first and the last call of every batch, made on the worker thread and not carried
    // to the UI thread: what they start must not hold the worker for long. BatchEnded comes on
    // every way out of a batch (finished, cancelled, stopped), after the batch's other calls.
    virtual void BatchStarted() {}
    virtual void BatchEnded(const BatchSummary& summary) { (void)summary; }
};

// Where the batch bar stands after step progress p of file fileIndex (1-based) of fileCount.
// Every file owns 1/fileCount of the bar, so batches of more than 100 files still move it.
// Clamped to 0..100.
int BatchBarTarget(int fileIndex, int fileCount, int percent);
