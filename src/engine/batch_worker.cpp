#include "engine/batch_worker.h"

#include "catalogue/catalogue_file.h"
#include "engine/batch_state.h"
#include "engine/batch_view.h"
#include "engine/command_line.h"
#include "engine/command_step.h"
#include "engine/engine_texts.h"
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

CFileResult ConvertFile(CBatchView& view, CBatchState& state, const QStringList& commands,
                        const QByteArray& path)
{
    CFileResult result;
    // A FIFO, a socket or a device would block the step that opens it (or never end), so it
    // is refused before anything is made for it. stat never opens what it looks at.
    if (platform::KindOf(path) == platform::FileKind::Other) {
        result.outcome = CFileResult::Outcome::Failed;
        result.strReason = engine_texts::NotRegularFile();
        view.SetTitleStatus(result.strReason);
        return result;
    }

    // Mode and folder are read for every file: the panel stays usable during a batch, and a
    // mode change there brings the new mode's stored folder, which may be empty.
    const CSaveFolderChoice choice = view.SaveFolderChoice();
    if (choice.nMode == kChosenFolder && !IsUsableSaveFolder(choice.nMode, choice.strFolder)) {
        result.outcome = CFileResult::Outcome::Failed;
        result.strReason = engine_texts::NoSaveFolder();
        view.SetTitleStatus(result.strReason);
        return result;
    }
    QByteArray outputBase;
    if (!OutputBasePath(choice.nMode, choice.strFolder, path, outputBase)) {
        result.outcome = CFileResult::Outcome::Stopped;
        return result;
    }

    for (int k = 0; k < commands.size(); ++k) {
        const CExpandedCommand command = ExpandCommand(commands.at(k), path, outputBase);
        const StepResult step = RunCommand(command, view, state, k).result;
        if (step == StepResult::Failed)
            result.outcome = CFileResult::Outcome::Failed;
        // A step the cancel ended stops the batch even if the flag is not set yet: the
        // button kills the child first and sets the flag right after.
        if (state.m_lCancel.load() != 0 || step == StepResult::Cancelled) {
            result.outcome = CFileResult::Outcome::Cancelled;
            return result;
        }
    }
    return result;
}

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

    for (const QByteArray& path : files) {
        state.m_nFileIndex.fetch_add(1);
        view.UpdateFileCount();
        view.UpdateProgress(0);

        const CFileResult result = ConvertFile(view, state, commands, path);
        if (result.outcome == CFileResult::Outcome::Cancelled) {
            summary.end = CBatchSummary::End::Cancelled;
            summary.nCancelled = summary.nFiles - summary.nConverted - summary.nFailed;
            return;
        }
        if (result.outcome == CFileResult::Outcome::Stopped) {
            // Without a desktop folder the batch ends here and the window stays busy.
            summary.end = CBatchSummary::End::Stopped;
            summary.nFailed = summary.nFiles - summary.nConverted;
            return;
        }
        view.UpdateProgress(100);
        ++(result.outcome == CFileResult::Outcome::Failed ? summary.nFailed : summary.nConverted);
    }

    view.SetTotalProgress(100);
    view.SetTitleStatus(summary.nFailed == 0
                            ? engine_texts::BatchDone()
                            : engine_texts::BatchDoneWithFailures(summary.nFailed));
    view.EnableControls(true);
    view.BringToFront();
    summary.end = CBatchSummary::End::Finished;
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
