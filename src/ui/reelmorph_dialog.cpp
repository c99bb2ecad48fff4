#include "ui/reelmorph_dialog.h"

#include "app/settings_store.h"
#include "app/version.h"
#include "catalogue/catalogue_file.h"
#include "controls/link_button.h"
#include "controls/link_targets.h"
#include "ui/about_dialog.h"
#include "ui/dialog_texts.h"
#include "ui/failure_details.h"
#include "ui/list_box.h"
#include "ui/message_box.h"
#include "ui/resources.h"
#include "ui/update_notice.h"
#include "update/update_checker.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// QColor::darker factor for the companion link's colour.
constexpr int kCompanionLinkDarker = 170;

} // namespace

CReelmorphDlg::CReelmorphDlg(const QString& strCatalogPath, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      m_strCatalogPath(strCatalogPath)
{
    InitUiResources();
    m_hIcon = QIcon(QStringLiteral(":/reelmorph.svg"));
    setObjectName(QStringLiteral("reelmorphDialog"));
    setWindowTitle(QStringLiteral("Reelmorph"));
    // fontconfig answers a missing family with its best match, so this also works where the
    // CJK font is not installed.
    setFont(QFont(QString::fromUtf8(ui::kDialogFontFamily), ui::kDialogFontPointSize));
    CreateControls();

    connect(m_buttonOk, &QPushButton::clicked, this, &CReelmorphDlg::OnOK);
    connect(m_buttonSave, &QPushButton::clicked, this, &CReelmorphDlg::OnSaveSettings);
    connect(m_buttonBrowse, &QPushButton::clicked, this, &CReelmorphDlg::OnBrowseFolder);
    connect(m_listCategory, &QListWidget::itemSelectionChanged, this,
            &CReelmorphDlg::OnSelchangeCategory);
    // A click on the row that is already selected changes no selection, yet must show that
    // category's formats when the list shows another's.
    connect(m_listCategory, &QListWidget::itemClicked, this, &CReelmorphDlg::OnSelchangeCategory);
    connect(m_comboSaveFolder, &QComboBox::currentIndexChanged, this,
            &CReelmorphDlg::OnSelchangeSaveFolderType);
}

CReelmorphDlg::~CReelmorphDlg()
{
    // The worker calls into this window until it ends, so the window must outlive it.
    StopWorkerAndWait();
}

void CReelmorphDlg::showEvent(QShowEvent* pEvent)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(pEvent);
}

bool CReelmorphDlg::OnInitDialog()
{
    if (m_bInitialised)
        return true;
    m_bInitialised = true;

    setWindowIcon(m_hIcon);
    SetTitleStatus(QString());

    m_dropTarget.Register(this, [this] { return m_worker.IsRunning(); });
    setAcceptDrops(true);

    if (m_strCatalogPath.isEmpty())
        ResolveCatalogPath(m_strCatalogPath);
    LoadCatalogue(m_strCatalogPath, m_groupList);
    FillCategoryList();
    RestoreFormatSelection();

    // A stored mode outside 0-2 would leave the box blank and the outputs nowhere sensible;
    // it is read as the first mode.
    const int nType = SettingsStore::Instance().GetSettingInt(QStringLiteral("SaveFolderType"));
    {
        const QSignalBlocker blocker(m_comboSaveFolder);
        m_comboSaveFolder->setCurrentIndex(nType >= 0 && nType <= 2 ? nType : 0);
    }
    OnSelchangeSaveFolderType();

    InitLinkButtons();
    StartUpdateCheck();
    return true;
}

void CReelmorphDlg::InitLinkButtons()
{
    m_linkRequest->m_strURL = QString::fromUtf8(kRequestLinkUrl);
    m_linkRequest->SetToolTipText(QString::fromUtf8(ui::kTipLinkRequest));
    // The companion button stands out in the colour of an active window's caption. The
    // desktop's palette has no such colour, and its highlight is what the first link uses;
    // a darker shade of it keeps the caption's character and differs visibly.
    m_linkCompanion->m_crLink =
        palette().color(QPalette::Active, QPalette::Highlight).darker(kCompanionLinkDarker);
    m_linkCompanion->m_strURL = QString::fromUtf8(kCompanionLinkUrl);
    m_linkCompanion->SetToolTipText(QString::fromUtf8(ui::kTipLinkCompanion));
}

namespace {

CReelmorphDlg::UpdateCheckStarter& UpdateStarter()
{
    static CReelmorphDlg::UpdateCheckStarter starter = [](CReelmorphDlg& dlg) {
        CheckUpdateIfDue(std::make_shared<CUpdateNotice>(&dlg));
    };
    return starter;
}

} // namespace

void CReelmorphDlg::SetUpdateCheckStarter(UpdateCheckStarter starter)
{
    UpdateStarter() = std::move(starter);
}

void CReelmorphDlg::StartUpdateCheck()
{
    // Last, once the window is complete; the check decides by itself whether it is due and
    // never holds up the window.
    if (UpdateStarter())
        UpdateStarter()(*this);
}

template <typename Fn> void CReelmorphDlg::RunOnUiThread(Fn&& fn)
{
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // Blocks the worker until the UI thread has run `fn`. The UI thread never waits for the
    // worker without handling events (see StopWorkerAndWait), so this cannot deadlock.
    QMetaObject::invokeMethod(this, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

void CReelmorphDlg::EnableControls(bool bEnable)
{
    RunOnUiThread([this, bEnable] {
        if (m_buttonOk != nullptr)
            m_buttonOk->setText(QString::fromUtf8(bEnable ? ui::kTextClose : ui::kTextCancel));
        m_dropTarget.m_bBusy = !bEnable;
        m_listCategory->setEnabled(bEnable);
        m_listFormat->setEnabled(bEnable);
        if (m_buttonSave != nullptr)
            m_buttonSave->setEnabled(bEnable);
    });
}

void CReelmorphDlg::SetTitleStatus(const QString& strStatus)
{
    const QString strProduct = QStringLiteral("%1 v%2").arg(QString::fromUtf8(kProductTitle),
                                                            QString::fromUtf8(kProductVersion));
    SetWindowTitle(strStatus.isEmpty() ? strProduct
                                       : QStringLiteral("%1 - %2").arg(strStatus, strProduct));
}

void CReelmorphDlg::SetWindowTitle(const QString& strTitle)
{
    RunOnUiThread([this, &strTitle] { setWindowTitle(strTitle); });
}

void CReelmorphDlg::UpdateFileCount()
{
    RunOnUiThread([this] { ShowCounter(); });
}

void CReelmorphDlg::ShowCounter()
{
    // Also takes back the link of the last batch's failures.
    m_strBatchRecord.clear();
    m_staticCount->setTextFormat(Qt::PlainText);
    m_staticCount->setText(QStringLiteral("%1 / %2")
                               .arg(m_batchState.m_nFileIndex.load())
                               .arg(m_batchState.m_nFileCount.load()));
}

void CReelmorphDlg::UpdateProgress(int nPercent)
{
    RunOnUiThread([this, nPercent] {
        const int nCount = m_batchState.m_nFileCount.load();
        if (nCount <= 0) {
            ui::ShowAppMessageBox(this, QString::fromUtf8(ui::kTextNoFiles));
            return;
        }
        m_progressFile->setValue(std::clamp(nPercent, 0, 100));
        // The batch bar never moves back within a batch.
        const int nTarget = BatchBarTarget(m_batchState.m_nFileIndex.load(), nCount, nPercent);
        if (m_progressTotal->value() < nTarget)
            m_progressTotal->setValue(nTarget);
    });
}

void CReelmorphDlg::SetTotalProgress(int nPos)
{
    RunOnUiThread([this, nPos] { m_progressTotal->setValue(std::clamp(nPos, 0, 100)); });
}

int CReelmorphDlg::SelectedFormatNo()
{
    int nFormat = -1;
    RunOnUiThread([this, &nFormat] {
        const QList<QListWidgetItem*> selected = m_listFormat->selectedItems();
        if (!selected.isEmpty())
            nFormat = selected.first()->data(Qt::UserRole).toInt();
    });
    return nFormat;
}

CSaveFolderChoice CReelmorphDlg::SaveFolderChoice()
{
    // The committed folder, not the edit box's live text: typing in the box during a batch
    // must not send the remaining files into a half-typed folder. Only a mode change or the
    // browse button replace it while a batch runs.
    CSaveFolderChoice choice;
    RunOnUiThread([this, &choice] {
        choice.nMode = m_comboSaveFolder->currentIndex();
        choice.strFolder = m_strSaveFolder;
    });
    return choice;
}

void CReelmorphDlg::ShowWarning(const QString& strText, const QString& strCaption)
{
    // Neither waited for nor modal: the batch goes on behind the box (its later files fail the
    // same way, in the log) and キャンセル stays within reach.
    QMetaObject::invokeMethod(
        this,
        [this, strText, strCaption] {
            ui::ShowModelessMessageBox(this, strText, strCaption, QMessageBox::Warning);
        },
        Qt::QueuedConnection);
}

void CReelmorphDlg::BringToFront()
{
    RunOnUiThread([this] {
        raise();
        activateWindow();
    });
}

void CReelmorphDlg::ShowBatchRecord(int nFailedFiles, const QString& strRecord,
                                    const QString& strLogPath)
{
    if (nFailedFiles <= 0)
        return;
    RunOnUiThread([this, nFailedFiles, &strRecord, &strLogPath] {
        m_strBatchRecord = strRecord;
        m_strLogPath = strLogPath;
        // Nothing pops up by itself: the counter becomes a link to the record.
        m_staticCount->setTextFormat(Qt::RichText);
        m_staticCount->setText(FailureLinkText(nFailedFiles));
    });
}

void CReelmorphDlg::OnFailureDetails()
{
    if (m_strBatchRecord.isEmpty())
        return;
    auto* pDetails = new CFailureDetailsDlg(m_strBatchRecord, m_strLogPath, this);
    pDetails->show();
}

void CReelmorphDlg::BatchStarted()
{
    m_desktopSession.BatchStarted();
}

void CReelmorphDlg::BatchEnded(const CBatchSummary& summary)
{
    m_desktopSession.BatchEnded(summary);
}

void CReelmorphDlg::OnOK()
{
    // The caption alone tells cancel from close.
    if (m_buttonOk->text() == QString::fromUtf8(ui::kTextCancel)) {
        m_batchState.KillProcess();
        m_batchState.m_lCancel.exchange(1);
        // Idle at once; the worker ends after the step it is in.
        EnableControls(true);
        return;
    }
    StopWorkerAndWait();
    accept();
}

void CReelmorphDlg::reject()
{
    // Escape and the window's close box are the same command, and during a batch both ask
    // first: a stray key press must not throw away a long conversion.
    if (IsBusy() && !ui::AskAppYesNo(this, QString::fromUtf8(ui::kTextConfirmStop)))
        return;
    StopWorkerAndWait();
    QDialog::reject();
}

void CReelmorphDlg::closeEvent(QCloseEvent* pEvent)
{
    // QDialog turns the close box into reject(), which may ask and stay open.
    QDialog::closeEvent(pEvent);
}

void CReelmorphDlg::contextMenuEvent(QContextMenuEvent* pEvent)
{
    // The window's own menu, in place of the system menu's about item of other platforms.
    // Controls with a menu of their own (the folder box) keep theirs.
    QMenu menu(this);
    const QAction* pAbout = menu.addAction(QString::fromUtf8(ui::kTextAboutMenu));
    if (menu.exec(pEvent->globalPos()) == pAbout)
        OnSysCommand(ui::kIdmAboutBox);
}

void CReelmorphDlg::StopWorkerAndWait()
{
    if (!m_worker.IsRunning()) {
        m_worker.Reap();
        return;
    }
    if (m_bWaitingForWorker)
        return;
    m_bWaitingForWorker = true;
    m_batchState.m_lCancel.exchange(1);
    m_batchState.KillProcess();

    // The one place where the UI thread waits for the worker: a local loop keeps carrying
    // out the worker's calls to the window until it has ended. A step that started its child
    // after the first kill is killed on the next round.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        m_batchState.KillProcess();
        if (!m_worker.IsRunning())
            loop.quit();
    });
    poll.start();
    if (m_worker.IsRunning())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_worker.Reap();
    m_bWaitingForWorker = false;
}

void CReelmorphDlg::OnSysCommand(int nID)
{
    if ((nID & 0xFFF0) == ui::kIdmAboutBox) {
        CAboutDlg about(this);
        about.exec();
    }
}

bool CReelmorphDlg::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Type(ui::kWmStartBatch)) {
        OnStartBatch();
        return true;
    }
    return QDialog::event(pEvent);
}

void CReelmorphDlg::OnStartBatch()
{
    // A start message that reaches us while an earlier worker still runs (or while the window
    // waits for it to end) starts nothing.
    if (m_bWaitingForWorker || m_worker.IsRunning())
        return;
    // Every drop takes back the last batch's failure link, also one that starts nothing.
    if (!m_strBatchRecord.isEmpty())
        ShowCounter();
    // The batch works with the folder text as it stands now.
    SaveFolderFromControl();

    // A batch with nothing to run or nowhere to write would only show a false "完了!".
    QStringList commands;
    ReadFormatCommands(m_strCatalogPath, SelectedFormatNo(), commands);
    if (commands.isEmpty()) {
        ui::ShowAppMessageBox(this, QString::fromUtf8(ui::kTextNoFormat));
        return;
    }
    if (!IsUsableSaveFolder(m_comboSaveFolder->currentIndex(), m_strSaveFolder)) {
        ui::ShowAppMessageBox(this, QString::fromUtf8(ui::kTextNoSaveFolder));
        return;
    }
    m_worker.Reap();
    m_worker.Start(m_strCatalogPath, g_droppedFiles);
}

void CReelmorphDlg::dragEnterEvent(QDragEnterEvent* pEvent)
{
    m_dropTarget.OnDragEnter(pEvent);
}

void CReelmorphDlg::dragMoveEvent(QDragMoveEvent* pEvent)
{
    m_dropTarget.OnDragOver(pEvent);
}

void CReelmorphDlg::dragLeaveEvent(QDragLeaveEvent* pEvent)
{
    m_dropTarget.OnDragLeave(pEvent);
}

void CReelmorphDlg::dropEvent(QDropEvent* pEvent)
{
    m_dropTarget.OnDrop(pEvent);
}
