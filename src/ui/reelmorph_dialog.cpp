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
#include "update/update_check.h"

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

ReelmorphDialog::ReelmorphDialog(const QString& catalogPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_catalogPath(catalogPath)
{
    InitUiResources();
    m_icon = QIcon(QStringLiteral(":/reelmorph.svg"));
    setObjectName(QStringLiteral("reelmorphDialog"));
    setWindowTitle(QStringLiteral("Reelmorph"));
    // fontconfig answers a missing family with its best match, so this also works where the
    // CJK font is not installed.
    setFont(QFont(QString::fromUtf8(ui::kDialogFontFamily), ui::kDialogFontPointSize));
    CreateControls();

    connect(m_buttonOk, &QPushButton::clicked, this, &ReelmorphDialog::OnOK);
    connect(m_buttonSave, &QPushButton::clicked, this, &ReelmorphDialog::OnSaveSettings);
    connect(m_buttonBrowse, &QPushButton::clicked, this, &ReelmorphDialog::OnBrowseFolder);
    connect(m_listCategory, &QListWidget::itemSelectionChanged, this,
            &ReelmorphDialog::OnSelchangeCategory);
    // A click on the row that is already selected changes no selection, yet must show that
    // category's formats when the list shows another's.
    connect(m_listCategory, &QListWidget::itemClicked, this, &ReelmorphDialog::OnSelchangeCategory);
    connect(m_comboSaveFolder, &QComboBox::currentIndexChanged, this,
            &ReelmorphDialog::OnSelchangeSaveFolderType);
}

ReelmorphDialog::~ReelmorphDialog()
{
    // The worker calls into this window until it ends, so the window must outlive it.
    StopWorkerAndWait();
}

void ReelmorphDialog::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

bool ReelmorphDialog::OnInitDialog()
{
    if (m_initialised)
        return true;
    m_initialised = true;

    setWindowIcon(m_icon);
    SetTitleStatus(QString());

    m_dropTarget.Register(this, [this] { return m_worker.IsRunning(); });
    setAcceptDrops(true);

    if (m_catalogPath.isEmpty())
        ResolveCatalogPath(m_catalogPath);
    LoadCatalogue(m_catalogPath, m_groupList);
    FillCategoryList();
    RestoreFormatSelection();

    // A stored mode outside 0-2 would leave the box blank and the outputs nowhere sensible;
    // it is read as the first mode.
    const int type = SettingsStore::Instance().GetSettingInt(QStringLiteral("SaveFolderType"));
    {
        const QSignalBlocker blocker(m_comboSaveFolder);
        m_comboSaveFolder->setCurrentIndex(type >= 0 && type <= 2 ? type : 0);
    }
    OnSelchangeSaveFolderType();

    InitLinkButtons();
    StartUpdateCheck();
    return true;
}

void ReelmorphDialog::InitLinkButtons()
{
    m_linkRequest->m_url = QString::fromUtf8(kRequestLinkUrl);
    m_linkRequest->SetToolTipText(QString::fromUtf8(ui::kTipLinkRequest));
    // The companion button stands out in the colour of an active window's caption. The
    // desktop's palette has no such colour, and its highlight is what the first link uses;
    // a darker shade of it keeps the caption's character and differs visibly.
    m_linkCompanion->m_linkColour =
        palette().color(QPalette::Active, QPalette::Highlight).darker(kCompanionLinkDarker);
    m_linkCompanion->m_url = QString::fromUtf8(kCompanionLinkUrl);
    m_linkCompanion->SetToolTipText(QString::fromUtf8(ui::kTipLinkCompanion));
}

namespace {

ReelmorphDialog::UpdateCheckStarter& UpdateStarter()
{
    static ReelmorphDialog::UpdateCheckStarter starter = [](ReelmorphDialog& dlg) {
        // A child of the window: closing it ends a check still running, box included.
        StartUpdateCheckIfDue(std::make_unique<UpdateNoticeBox>(&dlg), &dlg);
    };
    return starter;
}

} // namespace

void ReelmorphDialog::SetUpdateCheckStarter(UpdateCheckStarter starter)
{
    UpdateStarter() = std::move(starter);
}

void ReelmorphDialog::StartUpdateCheck()
{
    // Last, once the window is complete; the check decides by itself whether it is due and
    // never holds up the window.
    if (UpdateStarter())
        UpdateStarter()(*this);
}

template <typename Fn> void ReelmorphDialog::RunOnUiThread(Fn&& fn)
{
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // Blocks the worker until the UI thread has run `fn`. The UI thread never waits for the
    // worker without handling events (see StopWorkerAndWait), so this cannot deadlock.
    QMetaObject::invokeMethod(this, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

void ReelmorphDialog::EnableControls(bool enable)
{
    RunOnUiThread([this, enable] {
        if (m_buttonOk != nullptr)
            m_buttonOk->setText(QString::fromUtf8(enable ? ui::kTextClose : ui::kTextCancel));
        m_dropTarget.m_busy = !enable;
        m_listCategory->setEnabled(enable);
        m_listFormat->setEnabled(enable);
        if (m_buttonSave != nullptr)
            m_buttonSave->setEnabled(enable);
    });
}

void ReelmorphDialog::SetTitleStatus(const QString& status)
{
    const QString product = QStringLiteral("%1 v%2").arg(QString::fromUtf8(kProductTitle),
                                                         QString::fromUtf8(kProductVersion));
    SetWindowTitle(status.isEmpty() ? product : QStringLiteral("%1 - %2").arg(status, product));
}

void ReelmorphDialog::SetWindowTitle(const QString& title)
{
    RunOnUiThread([this, &title] { setWindowTitle(title); });
}

void ReelmorphDialog::UpdateFileCount()
{
    RunOnUiThread([this] { ShowCounter(); });
}

void ReelmorphDialog::ShowCounter()
{
    // Also takes back the link of the last batch's failures.
    m_batchRecord.clear();
    m_staticCount->setTextFormat(Qt::PlainText);
    m_staticCount->setText(QStringLiteral("%1 / %2")
                               .arg(m_batchState.m_fileIndex.load())
                               .arg(m_batchState.m_fileCount.load()));
}

void ReelmorphDialog::UpdateProgress(int percent)
{
    RunOnUiThread([this, percent] {
        const int count = m_batchState.m_fileCount.load();
        if (count <= 0) {
            ui::ShowAppMessageBox(this, QString::fromUtf8(ui::kTextNoFiles));
            return;
        }
        m_progressFile->setValue(std::clamp(percent, 0, 100));
        // The batch bar never moves back within a batch.
        const int target = BatchBarTarget(m_batchState.m_fileIndex.load(), count, percent);
        if (m_progressTotal->value() < target)
            m_progressTotal->setValue(target);
    });
}

void ReelmorphDialog::SetTotalProgress(int pos)
{
    RunOnUiThread([this, pos] { m_progressTotal->setValue(std::clamp(pos, 0, 100)); });
}

int ReelmorphDialog::SelectedFormatNo()
{
    int format = -1;
    RunOnUiThread([this, &format] {
        const QList<QListWidgetItem*> selected = m_listFormat->selectedItems();
        if (!selected.isEmpty())
            format = selected.first()->data(Qt::UserRole).toInt();
    });
    return format;
}

OutputChoice ReelmorphDialog::SaveFolderChoice()
{
    // The committed folder, not the edit box's live text: typing in the box during a batch
    // must not send the remaining files into a half-typed folder. Only a mode change or the
    // browse button replace it while a batch runs.
    OutputChoice choice;
    RunOnUiThread([this, &choice] {
        choice.mode = m_comboSaveFolder->currentIndex();
        choice.folder = m_saveFolder;
    });
    return choice;
}

void ReelmorphDialog::ShowWarning(const QString& text, const QString& caption)
{
    // Neither waited for nor modal: the batch goes on behind the box (its later files fail the
    // same way, in the log) and キャンセル stays within reach.
    QMetaObject::invokeMethod(
        this,
        [this, text, caption] {
            ui::ShowModelessMessageBox(this, text, caption, QMessageBox::Warning);
        },
        Qt::QueuedConnection);
}

void ReelmorphDialog::BringToFront()
{
    RunOnUiThread([this] {
        raise();
        activateWindow();
    });
}

void ReelmorphDialog::ShowBatchRecord(int failedFiles, const QString& record,
                                      const QString& logPath)
{
    if (failedFiles <= 0)
        return;
    RunOnUiThread([this, failedFiles, &record, &logPath] {
        m_batchRecord = record;
        m_logPath = logPath;
        // Nothing pops up by itself: the counter becomes a link to the record.
        m_staticCount->setTextFormat(Qt::RichText);
        m_staticCount->setText(FailureLinkText(failedFiles));
    });
}

void ReelmorphDialog::OnFailureDetails()
{
    if (m_batchRecord.isEmpty())
        return;
    auto* details = new FailureDetailsDialog(m_batchRecord, m_logPath, this);
    details->show();
}

void ReelmorphDialog::BatchStarted()
{
    m_desktopSession.BatchStarted();
}

void ReelmorphDialog::BatchEnded(const BatchSummary& summary)
{
    m_desktopSession.BatchEnded(summary);
}

void ReelmorphDialog::OnOK()
{
    // The caption alone tells cancel from close.
    if (m_buttonOk->text() == QString::fromUtf8(ui::kTextCancel)) {
        m_batchState.KillProcess();
        m_batchState.m_cancel.exchange(1);
        // Idle at once; the worker ends after the step it is in.
        EnableControls(true);
        return;
    }
    StopWorkerAndWait();
    accept();
}

void ReelmorphDialog::reject()
{
    // Escape and the window's close box are the same command, and during a batch both ask
    // first: a stray key press must not throw away a long conversion.
    if (IsBusy() && !ui::AskAppYesNo(this, QString::fromUtf8(ui::kTextConfirmStop)))
        return;
    StopWorkerAndWait();
    QDialog::reject();
}

void ReelmorphDialog::closeEvent(QCloseEvent* event)
{
    // QDialog turns the close box into reject(), which may ask and stay open.
    QDialog::closeEvent(event);
}

void ReelmorphDialog::contextMenuEvent(QContextMenuEvent* event)
{
    // The window's own menu, in place of the system menu's about item of other platforms.
    // Controls with a menu of their own (the folder box) keep theirs.
    QMenu menu(this);
    const QAction* about = menu.addAction(QString::fromUtf8(ui::kTextAboutMenu));
    if (menu.exec(event->globalPos()) == about)
        OnSysCommand(ui::kIdmAboutBox);
}

void ReelmorphDialog::StopWorkerAndWait()
{
    if (!m_worker.IsRunning()) {
        m_worker.Reap();
        return;
    }
    if (m_waitingForWorker)
        return;
    m_waitingForWorker = true;
    m_batchState.m_cancel.exchange(1);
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
    m_waitingForWorker = false;
}

void ReelmorphDialog::OnSysCommand(int id)
{
    if ((id & 0xFFF0) == ui::kIdmAboutBox) {
        AboutDialog about(this);
        about.exec();
    }
}

bool ReelmorphDialog::event(QEvent* event)
{
    if (event->type() == QEvent::Type(ui::kWmStartBatch)) {
        OnStartBatch();
        return true;
    }
    return QDialog::event(event);
}

void ReelmorphDialog::OnStartBatch()
{
    // A start message that reaches us while an earlier worker still runs (or while the window
    // waits for it to end) starts nothing.
    if (m_waitingForWorker || m_worker.IsRunning())
        return;
    // Every drop takes back the last batch's failure link, also one that starts nothing.
    if (!m_batchRecord.isEmpty())
        ShowCounter();
    // The batch works with the folder text as it stands now.
    SaveFolderFromControl();

    // A batch with nothing to run or nowhere to write would only show a false "完了!".
    QStringList commands;
    ReadFormatCommands(m_catalogPath, SelectedFormatNo(), commands);
    if (commands.isEmpty()) {
        ui::ShowAppMessageBox(this, QString::fromUtf8(ui::kTextNoFormat));
        return;
    }
    if (!IsUsableSaveFolder(m_comboSaveFolder->currentIndex(), m_saveFolder)) {
        ui::ShowAppMessageBox(this, QString::fromUtf8(ui::kTextNoSaveFolder));
        return;
    }
    m_worker.Reap();
    m_worker.Start(m_catalogPath, g_droppedFiles);
}

void ReelmorphDialog::dragEnterEvent(QDragEnterEvent* event)
{
    m_dropTarget.OnDragEnter(event);
}

void ReelmorphDialog::dragMoveEvent(QDragMoveEvent* event)
{
    m_dropTarget.OnDragOver(event);
}

void ReelmorphDialog::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropTarget.OnDragLeave(event);
}

void ReelmorphDialog::dropEvent(QDropEvent* event)
{
    m_dropTarget.OnDrop(event);
}
