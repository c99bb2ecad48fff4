#include "engine/batch_worker.h"

#include "catalogue/catalogue_file.h"
#include "engine/batch_log.h"
#include "engine/batch_state.h"
#include "engine/batch_view.h"
#include "engine/engine_texts.h"
#include "engine/file_steps.h"
#include "platform/byte_path.h"
#include "platform/paths.h"

#include <QDir>

QList<QByteArray> g_droppedFiles;

namespace {

enum SaveFolderMode { kSameFolder = 0, kChosenFolder = 1, kDesktop = 2 };

// Hands the summary to the view on every way out of RunBatch, an exception included, so that
// what BatchStarted began (a sleep inhibitor) always ends.
class BatchEndGuard
{
public:
    BatchEndGuard(BatchView& view, BatchSummary& summary) : m_view(view), m_summary(summary)
    {
        m_view.BatchStarted();
    }
    ~BatchEndGuard() { m_view.BatchEnded(m_summary); }
    BatchEndGuard(const BatchEndGuard&) = delete;
    BatchEndGuard& operator=(const BatchEndGuard&) = delete;

private:
    BatchView& m_view;
    BatchSummary& m_summary;
};

} // namespace

QByteArray OutputTitle(const QByteArray& inputFile)
{
    const QByteArray name = platform::LastComponent(inputFile);
    // A name whose only dot leads it (".hidden") is kept whole.
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
}

bool OutputBasePath(int mode, const QString& saveFolder, const QByteArray& inputFile,
                    QByteArray& outputBase)
{
    const QByteArray title = OutputTitle(inputFile);
    const QByteArray saveFolderBytes = platform::PathBytes(saveFolder);
    QByteArray folder;
    switch (mode) {
    case kSameFolder:
    case kDesktop:
        folder = mode == kSameFolder ? platform::FolderOf(inputFile)
                                     : platform::PathBytes(platform::DesktopFolder());
        if (folder.isEmpty())
            return false; // no desktop folder
        if (!saveFolderBytes.isEmpty()) {
            folder = platform::JoinPath(folder, saveFolderBytes);
            platform::CreateFolderWithParents(folder); // a failure shows in the steps
        }
        break;
    case kChosenFolder:
        folder = saveFolderBytes; // used as it stands and never created
        break;
    default:
        outputBase.clear();
        return true;
    }
    outputBase = platform::JoinPath(folder, title);
    return true;
}

bool IsUsableSaveFolder(int mode, const QString& saveFolder)
{
    switch (mode) {
    case kChosenFolder:
        return !saveFolder.isEmpty() && QDir::isAbsolutePath(saveFolder);
    case kDesktop:
        return !platform::DesktopFolder().isEmpty();
    default:
        return true;
    }
}

namespace {

// A file refused before any step: it fails with `reason`, shown in the title and logged.
void RefuseFile(BatchView& view, const QByteArray& path, const QString& reason, FileRecord& record)
{
    record = FileRecord{};
    record.source = path;
    record.started = QDateTime::currentDateTime();
    record.result = FileResult::Failed;
    record.reason = reason;
    view.SetTitleStatus(reason);
}

} // namespace

bool RefuseSource(BatchView& view, const QByteArray& path, FileRecord& record)
{
    // A FIFO, a socket or a device would block the step that opens it (or never end), so it
    // is refused before anything is made for it. stat never opens what it looks at.
    if (platform::KindOf(path) != platform::FileKind::Other)
        return false;
    RefuseFile(view, path, engine_texts::NotRegularFile(), record);
    return true;
}

void ConvertFile(BatchView& view, BatchState& state, BatchRun& run, const QStringList& commands,
                 const QByteArray& path, FileRecord& record)
{
    if (RefuseSource(view, path, record))
        return;

    // Mode and folder are read for every file: the panel stays usable during a batch, and a
    // mode change there brings the new mode's stored folder, which may be empty.
    // A mode change during the batch can bring an empty or relative chosen folder, or the
    // desktop when no home folder is known: that file fails with the reason and the batch goes
    // on, so the window comes back as after any batch.
    const OutputChoice choice = view.SaveFolderChoice();
    QByteArray outputBase;
    if (!IsUsableSaveFolder(choice.mode, choice.folder) ||
        !OutputBasePath(choice.mode, choice.folder, path, outputBase)) {
        RefuseFile(view, path, engine_texts::NoSaveFolder(), record);
        return;
    }
    record = RunFileSteps(view, state, run, commands, path, outputBase);
}

namespace {

// Every way out of a batch keeps its record: appended to the log (a log that cannot be written
// is skipped) and handed to the window, which offers it when files failed.
void FinishRecord(BatchView& view, const BatchRecord& record)
{
    const QString text = FormatBatchRecord(record);
    const QString logPath = BatchLogPath();
    AppendBatchLog(logPath, text);
    view.ShowBatchRecord(record.Count(FileResult::Failed), text, logPath);
}

// The counts of the batch's summary, from its record.
void Summarize(const BatchRecord& record, BatchSummary::End end, BatchSummary& summary)
{
    summary.end = end;
    summary.converted = record.Count(FileResult::Converted);
    summary.failed = record.Count(FileResult::Failed);
    summary.cancelled = record.Count(FileResult::Cancelled);
}

// The files a cancel or a stop kept from starting.
void AddFilesNotStarted(BatchRecord& record, const QList<QByteArray>& files, FileResult result)
{
    for (qsizetype i = record.files.size(); i < files.size(); ++i) {
        FileRecord file;
        file.source = files.at(i);
        file.result = result;
        record.files.append(file);
    }
}

} // namespace

void RunBatch(BatchView& view, BatchState& state, const QString& catalogPath,
              const QList<QByteArray>& files)
{
    state.m_cancel.store(0);
    view.EnableControls(false);
    BatchSummary summary;
    summary.files = static_cast<int>(files.size());
    const BatchEndGuard endGuard(view, summary);
    state.m_fileCount.store(static_cast<int>(files.size()));
    state.m_fileIndex.store(0);
    view.UpdateFileCount();

    const int formatNo = view.SelectedFormatNo();
    const QStringList commands = ReadFormatCommands(catalogPath, formatNo);
    view.SetTotalProgress(0);

    BatchRecord record{QDateTime::currentDateTime(),
                       ReadFormatTitle(catalogPath, formatNo).value_or(QString()),
                       {}};
    BatchRun run;
    for (const QByteArray& path : files) {
        // A cancel that came between two files.
        if (state.m_cancel.load() != 0)
            break;
        state.m_fileIndex.fetch_add(1);
        view.UpdateFileCount();
        view.UpdateProgress(0);

        FileRecord file;
        ConvertFile(view, state, run, commands, path, file);
        record.files.append(file);
        // A step the cancel ended stops the batch even if the flag is not set yet: the
        // button kills the child first and sets the flag right after.
        if (file.result == FileResult::Cancelled)
            break;
        view.UpdateProgress(100);
    }

    if (state.m_cancel.load() != 0 || record.Count(FileResult::Cancelled) > 0) {
        AddFilesNotStarted(record, files, FileResult::Cancelled);
        FinishRecord(view, record);
        Summarize(record, BatchSummary::End::Cancelled, summary);
        // Last, whatever the interrupted step showed: the window is idle already.
        view.SetTitleStatus(engine_texts::Cancelled());
        return;
    }
    view.SetTotalProgress(100);
    const int failedFiles = record.Count(FileResult::Failed);
    view.SetTitleStatus(failedFiles == 0 ? engine_texts::BatchDone()
                                         : engine_texts::BatchDoneWithFailures(failedFiles));
    FinishRecord(view, record);
    view.EnableControls(true);
    view.BringToFront();
    Summarize(record, BatchSummary::End::Finished, summary);
}

BatchWorker::BatchWorker(BatchView& view, BatchState& state) : m_view(view), m_state(state) {}

BatchWorker::~BatchWorker()
{
    if (m_running.load()) {
        m_state.KillProcess();
        m_state.m_cancel.store(1);
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool BatchWorker::Start(const QString& catalogPath, const QList<QByteArray>& files)
{
    if (m_running.load())
        return false;
    Reap();
    m_running.store(true);
    m_thread = std::thread([this, catalogPath, files] {
        // Marks the worker idle on every way out of the batch.
        struct RunningGuard
        {
            std::atomic<bool>& running;
            ~RunningGuard() { running.store(false); }
        } guard{m_running};
        try {
            RunBatch(m_view, m_state, catalogPath, files);
        } catch (...) {
            // An exception must not end the process from a worker thread; the batch just ends.
        }
    });
    return true;
}

void BatchWorker::Reap()
{
    if (!m_running.load() && m_thread.joinable())
        m_thread.join();
}
