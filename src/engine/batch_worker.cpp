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
class CBatchEndGuard
{
public:
    CBatchEndGuard(CBatchView& view, CBatchSummary& summary) : m_view(view), m_summary(summary)
    {
        m_view.BatchStarted();
    }
    ~CBatchEndGuard() { m_view.BatchEnded(m_summary); }
    CBatchEndGuard(const CBatchEndGuard&) = delete;
    CBatchEndGuard& operator=(const CBatchEndGuard&) = delete;

private:
    CBatchView& m_view;
    CBatchSummary& m_summary;
};

} // namespace

QByteArray OutputTitle(const QByteArray& inputFile)
{
    const QByteArray name = platform::LastComponent(inputFile);
    // A name whose only dot leads it (".hidden") is kept whole.
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
}

bool OutputBasePath(int nMode, const QString& strSaveFolder, const QByteArray& inputFile,
                    QByteArray& outputBase)
{
    const QByteArray title = OutputTitle(inputFile);
    const QByteArray saveFolder = platform::PathBytes(strSaveFolder);
    QByteArray folder;
    switch (nMode) {
    case kSameFolder:
    case kDesktop:
        folder = nMode == kSameFolder ? platform::FolderOf(inputFile)
                                      : platform::PathBytes(platform::DesktopFolder());
        if (folder.isEmpty())
            return false; // no desktop folder
        if (!saveFolder.isEmpty()) {
            folder = platform::JoinPath(folder, saveFolder);
            platform::CreateFolderWithParents(folder); // a failure shows in the steps
        }
        break;
    case kChosenFolder:
        folder = saveFolder; // used as it stands and never created
        break;
    default:
        outputBase.clear();
        return true;
    }
    outputBase = platform::JoinPath(folder, title);
    return true;
}

bool IsUsableSaveFolder(int nMode, const QString& strSaveFolder)
{
    switch (nMode) {
    case kChosenFolder:
        return !strSaveFolder.isEmpty() && QDir::isAbsolutePath(strSaveFolder);
    case kDesktop:
        return !platform::DesktopFolder().isEmpty();
    default:
        return true;
    }
}

namespace {

// A file refused before any step: it fails with `strReason`, shown in the title and logged.
void RefuseFile(CBatchView& view, const QByteArray& path, const QString& strReason,
                CFileRecord& record)
{
    record = CFileRecord{};
    record.source = path;
    record.started = QDateTime::currentDateTime();
    record.result = FileResult::Failed;
    record.reason = strReason;
    view.SetTitleStatus(strReason);
}

} // namespace

bool RefuseSource(CBatchView& view, const QByteArray& path, CFileRecord& record)
{
    // A FIFO, a socket or a device would block the step that opens it (or never end), so it
    // is refused before anything is made for it. stat never opens what it looks at.
    if (platform::KindOf(path) != platform::FileKind::Other)
        return false;
    RefuseFile(view, path, engine_texts::NotRegularFile(), record);
    return true;
}

void ConvertFile(CBatchView& view, CBatchState& state, CBatchRun& run, const QStringList& commands,
                 const QByteArray& path, CFileRecord& record)
{
    if (RefuseSource(view, path, record))
        return;

    // Mode and folder are read for every file: the panel stays usable during a batch, and a
    // mode change there brings the new mode's stored folder, which may be empty.
    // A mode change during the batch can bring an empty or relative chosen folder, or the
    // desktop when no home folder is known: that file fails with the reason and the batch goes
    // on, so the window comes back as after any batch.
    const CSaveFolderChoice choice = view.SaveFolderChoice();
    QByteArray outputBase;
    if (!IsUsableSaveFolder(choice.nMode, choice.strFolder) ||
        !OutputBasePath(choice.nMode, choice.strFolder, path, outputBase)) {
        RefuseFile(view, path, engine_texts::NoSaveFolder(), record);
        return;
    }
    record = RunFileSteps(view, state, run, commands, path, outputBase);
}

namespace {

// Every way out of a batch keeps its record: appended to the log (a log that cannot be written
// is skipped) and handed to the window, which offers it when files failed.
void FinishRecord(CBatchView& view, const CBatchRecord& record)
{
    const QString text = FormatBatchRecord(record);
    const QString logPath = BatchLogPath();
    AppendBatchLog(logPath, text);
    view.ShowBatchRecord(record.Count(FileResult::Failed), text, logPath);
}

// The counts of the batch's summary, from its record.
void Summarize(const CBatchRecord& record, CBatchSummary::End end, CBatchSummary& summary)
{
    summary.end = end;
    summary.nConverted = record.Count(FileResult::Converted);
    summary.nFailed = record.Count(FileResult::Failed);
    summary.nCancelled = record.Count(FileResult::Cancelled);
}

// The files a cancel or a stop kept from starting.
void AddFilesNotStarted(CBatchRecord& record, const QList<QByteArray>& files, FileResult result)
{
    for (qsizetype i = record.files.size(); i < files.size(); ++i) {
        CFileRecord file;
        file.source = files.at(i);
        file.result = result;
        record.files.append(file);
    }
}

} // namespace

void RunBatch(CBatchView& view, CBatchState& state, const QString& strCatalogPath,
              const QList<QByteArray>& files)
{
    state.m_lCancel.store(0);
    view.EnableControls(false);
    CBatchSummary summary;
    summary.nFiles = static_cast<int>(files.size());
    const CBatchEndGuard endGuard(view, summary);
    state.m_nFileCount.store(static_cast<int>(files.size()));
    state.m_nFileIndex.store(0);
    view.UpdateFileCount();

    const int nFormatNo = view.SelectedFormatNo();
    QStringList commands;
    ReadFormatCommands(strCatalogPath, nFormatNo, commands);
    view.SetTotalProgress(0);

    CBatchRecord record{
        QDateTime::currentDateTime(), ReadFormatTitle(strCatalogPath, nFormatNo), {}};
    CBatchRun run;
    for (const QByteArray& path : files) {
        // A cancel that came between two files.
        if (state.m_lCancel.load() != 0)
            break;
        state.m_nFileIndex.fetch_add(1);
        view.UpdateFileCount();
        view.UpdateProgress(0);

        CFileRecord file;
        ConvertFile(view, state, run, commands, path, file);
        record.files.append(file);
        // A step the cancel ended stops the batch even if the flag is not set yet: the
        // button kills the child first and sets the flag right after.
        if (file.result == FileResult::Cancelled)
            break;
        view.UpdateProgress(100);
    }

    if (state.m_lCancel.load() != 0 || record.Count(FileResult::Cancelled) > 0) {
        AddFilesNotStarted(record, files, FileResult::Cancelled);
        FinishRecord(view, record);
        Summarize(record, CBatchSummary::End::Cancelled, summary);
        // Last, whatever the interrupted step showed: the window is idle already.
        view.SetTitleStatus(engine_texts::Cancelled());
        return;
    }
    view.SetTotalProgress(100);
    const int nFailedFiles = record.Count(FileResult::Failed);
    view.SetTitleStatus(nFailedFiles == 0 ? engine_texts::BatchDone()
                                          : engine_texts::BatchDoneWithFailures(nFailedFiles));
    FinishRecord(view, record);
    view.EnableControls(true);
    view.BringToFront();
    Summarize(record, CBatchSummary::End::Finished, summary);
}

CBatchWorker::CBatchWorker(CBatchView& view, CBatchState& state) : m_view(view), m_state(state) {}

CBatchWorker::~CBatchWorker()
{
    if (m_bRunning.load()) {
        m_state.KillProcess();
        m_state.m_lCancel.store(1);
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool CBatchWorker::Start(const QString& strCatalogPath, const QList<QByteArray>& files)
{
    if (m_bRunning.load())
        return false;
    Reap();
    m_bRunning.store(true);
    m_thread = std::thread([this, strCatalogPath, files] {
        // Marks the worker idle on every way out of the batch.
        struct CRunningGuard
        {
            std::atomic<bool>& bRunning;
            ~CRunningGuard() { bRunning.store(false); }
        } guard{m_bRunning};
        try {
            RunBatch(m_view, m_state, strCatalogPath, files);
        } catch (...) {
            // An exception must not end the process from a worker thread; the batch just ends.
        }
    });
    return true;
}

void CBatchWorker::Reap()
{
    if (!m_bRunning.load() && m_thread.joinable())
        m_thread.join();
}
