#include "engine/batch_worker.h"

#include "catalogue/catalogue_file.h"
#include "engine/batch_state.h"
#include "engine/batch_view.h"
#include "engine/command_line.h"
#include "engine/command_step.h"
#include "engine/engine_texts.h"
#include "platform/paths.h"

QStringList g_droppedFiles;

namespace {

enum SaveFolderMode { kSameFolder = 0, kChosenFolder = 1, kDesktop = 2 };

// "a/b" from folder "a" and name "b"; a folder that already ends with the separator (the
// root) gets no second one.
QString JoinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

// Folder part of a path: "/" for a file in the root, "." for a bare name.
QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

} // namespace

QString OutputTitle(const QString& strInputFile)
{
    const QString name = strInputFile.mid(strInputFile.lastIndexOf(u'/') + 1);
    // A name whose only dot leads it (".hidden") is kept whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

bool OutputBasePath(int nMode, const QString& strSaveFolder, const QString& strInputFile,
                    QString& strOutputBase)
{
    const QString title = OutputTitle(strInputFile);
    QString folder;
    switch (nMode) {
    case kSameFolder:
    case kDesktop:
        folder = nMode == kSameFolder ? FolderOf(strInputFile) : platform::DesktopFolder();
        if (folder.isEmpty())
            return false; // no desktop folder
        if (!strSaveFolder.isEmpty()) {
            folder = JoinPath(folder, strSaveFolder);
            platform::CreateFolderWithParents(folder); // a failure shows in the steps
        }
        break;
    case kChosenFolder:
        folder = strSaveFolder; // used as it stands and never created
        break;
    default:
        strOutputBase.clear();
        return true;
    }
    strOutputBase = JoinPath(folder, title);
    return true;
}

void RunBatch(CBatchView& view, CBatchState& state, const QString& strCatalogPath,
              const QStringList& files)
{
    state.m_lCancel.store(0);
    view.EnableControls(false);
    state.m_nFileCount.store(static_cast<int>(files.size()));
    state.m_nFileIndex.store(0);
    view.UpdateFileCount();

    const int nFormatNo = view.SelectedFormatNo();
    QStringList commands;
    ReadFormatCommands(strCatalogPath, nFormatNo, commands);
    view.SetTotalProgress(0);

    int nFailedFiles = 0;
    for (const QString& path : files) {
        state.m_nFileIndex.fetch_add(1);
        view.UpdateFileCount();
        view.UpdateProgress(0);

        // Mode and folder are read for every file: the panel stays usable during a batch.
        const int nMode = view.SaveFolderMode();
        const QString strSaveFolder = view.SaveFolder();
        QString strOutputBase;
        if (!OutputBasePath(nMode, strSaveFolder, path, strOutputBase))
            return; // without a desktop folder the batch ends here and the window stays busy

        bool bFailed = false;
        for (int k = 0; k < commands.size(); ++k) {
            const CExpandedCommand command = ExpandCommand(commands.at(k), path, strOutputBase);
            const StepResult result = RunCommand(command, view, state, k).result;
            if (result == StepResult::Failed)
                bFailed = true;
            // A step the cancel ended stops the batch even if the flag is not set yet: the
            // button kills the child first and sets the flag right after.
            if (state.m_lCancel.load() != 0 || result == StepResult::Cancelled)
                return;
        }
        view.UpdateProgress(100);
        if (bFailed)
            ++nFailedFiles;
    }

    view.SetTotalProgress(100);
    view.SetTitleStatus(nFailedFiles == 0 ? engine_texts::BatchDone()
                                          : engine_texts::BatchDoneWithFailures(nFailedFiles));
    view.EnableControls(true);
    view.BringToFront();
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

bool CBatchWorker::Start(const QString& strCatalogPath, const QStringList& files)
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
