#include "ui/reelmorph_dialog.h"

#include "app/settings_store.h"
#include "app/version.h"
#include "catalogue/catalogue_check.h"
#include "catalogue/catalogue_file.h"
#include "controls/link_button.h"
#include "controls/link_targets.h"
#include "controls/media_files_dialog.h"
#include "engine/source_listing.h"
#include "platform/paths.h"
#include "ui/about_dialog.h"
#include "ui/dialog_texts.h"
#include "ui/failure_details.h"
#include "ui/list_box.h"
#include "ui/message_box.h"
#include "ui/resources.h"
#include "ui/update_notice.h"
#include "update/update_check.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>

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
    // The window icon from the drawings the desktop gets too, at the sizes a window manager
    // asks for: the SVG would load the SVG icon engine (and Qt Svg) at every start only to
    // render these four pictures. Each is read as PNG and nothing else: a reader left to guess
    // asks every image plugin first, and loads them all to do so.
    for (const int size : {16, 32, 64, 128}) {
        QImageReader reader(QStringLiteral(":/icons/reelmorph-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        m_icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    setObjectName(QStringLiteral("reelmorphDialog"));
    setWindowTitle(QStringLiteral("Reelmorph"));
    // fontconfig answers a missing family with its best match, so this also works where the
    // CJK font is not installed.
    setFont(QFont(QString::fromUtf8(ui::kDialogFontFamily), ui::kDialogFontPointSize));
    CreateControls();

    connect(m_buttonOk, &QPushButton::clicked, this, &ReelmorphDialog::OnCloseButton);
    connect(m_buttonSave, &QPushButton::clicked, this, &ReelmorphDialog::OnSaveSettings);
    connect(m_buttonBrowse, &QPushButton::clicked, this, &ReelmorphDialog::OnBrowseFolder);
    connect(m_listCategory, &QListWidget::itemSelectionChanged, this,
            &ReelmorphDialog::OnCategoryChanged);
    // A click on the row that is already selected changes no selection, yet must show that
    // category's formats when the list shows another's.
    connect(m_listCategory, &QListWidget::itemClicked, this, &ReelmorphDialog::OnCategoryChanged);
    connect(m_comboSaveFolder, &QComboBox::currentIndexChanged, this,
            &ReelmorphDialog::OnSaveFolderModeChanged);
    connect(&m_dropTarget, &DropTarget::filesDropped, this, &ReelmorphDialog::StartBatch,
            Qt::QueuedConnection);
    // The way in without dragging, for the keyboard as for the menu.
    m_actionChooseFiles = new QAction(QString::fromUtf8(ui::kTextChooseFilesMenu), this);
    m_actionChooseFiles->setShortcut(QKeySequence::Open);
    m_actionChooseFiles->setShortcutContext(Qt::WindowShortcut);
    addAction(m_actionChooseFiles);
    connect(m_actionChooseFiles, &QAction::triggered, this, &ReelmorphDialog::OnChooseFiles);
    m_editSaveFolder->installEventFilter(this);
    m_staticCount->installEventFilter(this);
    // Shift+F10 opens the menu of whatever has the focus, as the Menu key does: the folder
    // box its own, every other control the window's.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        QWidget* target = focusWidget() ? focusWidget() : this;
        const QPoint pos = target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, target->mapToGlobal(pos));
        QCoreApplication::sendEvent(target, &event);
    });
    ConnectBatch();
}

// The batch's thread ends with m_batch, which cancels it first and sends nothing after.
ReelmorphDialog::~ReelmorphDialog() = default;

void ReelmorphDialog::ConnectBatch()
{
    // Queued by nature (the events come from the batch's thread): each arrives as a value, and
    // the worker never waits for the window.
    connect(&m_batch, &BatchController::batchStarted, this,
            [this](const BatchStartedEvent& event) { m_presenter.OnBatchStarted(event); });
    connect(&m_batch, &BatchController::fileStarted, this,
            [this](const FileStartedEvent& event) { m_presenter.OnFileStarted(event); });
    connect(&m_batch, &BatchController::stepStarted, this,
            [this](const StepStartedEvent& event) { m_presenter.OnStepStarted(event); });
    connect(&m_batch, &BatchController::progress, this,
            [this](const ProgressEvent& event) { m_presenter.OnProgress(event); });
    connect(&m_batch, &BatchController::stepEnded, this,
            [this](const StepEndedEvent& event) { m_presenter.OnStepEnded(event); });
    connect(&m_batch, &BatchController::fileEnded, this,
            [this](const FileEndedEvent& event) { m_presenter.OnFileEnded(event); });
    connect(&m_batch, &BatchController::batchEnded, this,
            [this](const BatchEndedEvent& event) { m_presenter.OnBatchEnded(event); });
    connect(&m_batch, &BatchController::finished, this, &ReelmorphDialog::OnBatchFinished);
}

void ReelmorphDialog::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        Initialise();
    QDialog::showEvent(event);
}

bool ReelmorphDialog::Initialise()
{
    if (m_initialised)
        return true;
    m_initialised = true;

    setWindowIcon(m_icon);
    SetTitleStatus(QString());

    setAcceptDrops(true);

    if (m_catalogPath.isEmpty())
        m_catalogPath = ResolveCatalogPath();
    m_groupList = LoadCatalogue(m_catalogPath);
    FillCategoryList();
    RestoreFormatSelection();

    // A stored mode outside 0-2 would leave the box blank and the outputs nowhere sensible;
    // it is read as the first mode.
    const SaveFolderMode mode = SaveFolderModeFromIndex(SettingsStore::Instance().GetSettingInt(
                                                            QStringLiteral("SaveFolderType")))
                                    .value_or(SaveFolderMode::SameFolder);
    {
        const QSignalBlocker blocker(m_comboSaveFolder);
        m_comboSaveFolder->setCurrentIndex(SaveFolderModeIndex(mode));
    }
    OnSaveFolderModeChanged();

    // Never written back: a file that older copies read stays as it was.
    m_jobsSetting =
        JobsSettingFromText(SettingsStore::Instance().GetOptionalSetting(QStringLiteral("Jobs")));

    InitLinkButtons();
    // The window opens with 終了 in focus, as before the Tab order followed the screen.
    m_buttonOk->setFocus();
    StartUpdateCheck();
    return true;
}

void ReelmorphDialog::InitLinkButtons()
{
    m_linkRequest->SetUrl(QString::fromUtf8(kRequestLinkUrl));
    m_linkRequest->SetToolTipText(QString::fromUtf8(ui::kTipLinkRequest));
    // The companion button stands out in the colour of an active window's caption. The
    // desktop's palette has no such colour, and its highlight is what the first link uses;
    // a darker shade of it keeps the caption's character and differs visibly.
    LinkColours colours = m_linkCompanion->Colours();
    colours.link =
        palette().color(QPalette::Active, QPalette::Highlight).darker(kCompanionLinkDarker);
    m_linkCompanion->SetColours(colours);
    m_linkCompanion->SetUrl(QString::fromUtf8(kCompanionLinkUrl));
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

void ReelmorphDialog::EnableControls(bool enable)
{
    if (m_buttonOk != nullptr)
        m_buttonOk->setText(QString::fromUtf8(enable ? ui::kTextClose : ui::kTextCancel));
    m_dropTarget.SetBusy(!enable);
    m_listCategory->setEnabled(enable);
    m_listFormat->setEnabled(enable);
    m_actionChooseFiles->setEnabled(enable);
    if (m_buttonSave != nullptr)
        m_buttonSave->setEnabled(enable);
}

void ReelmorphDialog::SetTitleStatus(const QString& status)
{
    const QString product = QStringLiteral("%1 v%2").arg(QString::fromUtf8(kProductTitle),
                                                         QString::fromUtf8(kProductVersion));
    SetWindowTitle(status.isEmpty() ? product : QStringLiteral("%1 - %2").arg(status, product));
}

void ReelmorphDialog::SetWindowTitle(const QString& title)
{
    setWindowTitle(title);
}

void ReelmorphDialog::UpdateFileCount(int index, int count)
{
    m_fileIndex = index;
    m_fileCount = count;
    ShowCounter();
}

void ReelmorphDialog::ShowCounter()
{
    // Also takes back the link of the last batch's failures.
    m_batchRecord.clear();
    SetCounterLink(false);
    m_staticCount->setTextFormat(Qt::PlainText);
    m_staticCount->setText(QStringLiteral("%1 / %2").arg(m_fileIndex).arg(m_fileCount));
}

void ReelmorphDialog::SetCounterLink(bool link)
{
    // A Tab stop only while there is something to open.
    const bool hadFocus = m_staticCount->hasFocus();
    m_staticCount->setTextInteractionFlags(
        link ? Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard : Qt::NoTextInteraction);
    m_staticCount->setFocusPolicy(link ? Qt::StrongFocus : Qt::NoFocus);
    if (hadFocus && !link)
        focusNextChild();
}

void ReelmorphDialog::UpdateProgress(int percent)
{
    if (m_fileCount <= 0) {
        ui::ShowAppMessageBox(this, QString::fromUtf8(ui::kTextNoFiles));
        return;
    }
    m_progressFile->setValue(std::clamp(percent, 0, 100));
    // The batch bar never moves back within a batch.
    const int target = BatchBarTarget(m_fileIndex, m_fileCount, percent);
    if (m_progressTotal->value() < target)
        m_progressTotal->setValue(target);
}

void ReelmorphDialog::SetTotalProgress(int pos)
{
    m_progressTotal->setValue(std::clamp(pos, 0, 100));
}

void ReelmorphDialog::SetFileProgress(int percent)
{
    m_progressFile->setValue(std::clamp(percent, 0, 100));
}

int ReelmorphDialog::SelectedFormatNo() const
{
    const QList<QListWidgetItem*> selected = m_listFormat->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->data(Qt::UserRole).toInt();
}

OutputChoice ReelmorphDialog::CurrentOutputChoice() const
{
    // The committed folder, not the edit box's live text: typing in the box during a batch
    // must not send the remaining files into a half-typed folder. Only a mode change or the
    // browse button replace it while a batch runs.
    return {SaveFolderModeFromIndex(m_comboSaveFolder->currentIndex()), m_saveFolder};
}

void ReelmorphDialog::ShowWarning(const QString& text, const QString& caption)
{
    // Not modal: the batch goes on behind the box (its later files fail the same way, in the
    // log) and キャンセル stays within reach.
    ui::ShowModelessMessageBox(this, text, caption, QMessageBox::Warning);
}

void ReelmorphDialog::BringToFront()
{
    raise();
    activateWindow();
}

void ReelmorphDialog::ShowBatchRecord(int failedFiles, const QString& record,
                                      const QString& logPath, int forgottenFiles)
{
    if (failedFiles <= 0 && forgottenFiles <= 0)
        return;
    m_batchRecord = record;
    m_logPath = logPath;
    // Nothing pops up by itself: the counter becomes a link to the record.
    m_staticCount->setTextFormat(Qt::RichText);
    m_staticCount->setText(failedFiles > 0 ? FailureLinkText(failedFiles)
                                           : NotStartedLinkText(forgottenFiles));
    SetCounterLink(true);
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

void ReelmorphDialog::OnCloseButton()
{
    // The caption alone tells cancel from close.
    if (m_buttonOk->text() == QString::fromUtf8(ui::kTextCancel)) {
        CancelBatch();
        // Idle at once; the batch ends after the step it is in.
        EnableControls(true);
        return;
    }
    CloseAfterBatch(QDialog::Accepted);
}

void ReelmorphDialog::reject()
{
    // Escape and the window's close box are the same command, and during a batch both ask
    // first: a stray key press must not throw away a long conversion.
    if (IsBusy() && !ui::AskAppYesNo(this, QString::fromUtf8(ui::kTextConfirmStop)))
        return;
    CloseAfterBatch(QDialog::Rejected);
}

void ReelmorphDialog::CloseAfterBatch(int result)
{
    if (!m_batch.IsRunning()) {
        done(result);
        return;
    }
    // The batch's children are killed now; the window closes when its thread has ended, so
    // that nothing it started outlives the window.
    m_closeWhenFinished = result;
    CancelBatch();
}

void ReelmorphDialog::CancelBatch()
{
    // The waiting files first: once cancelled, the batch may end and close its record at any
    // moment.
    Q_EMIT cancellingBatch();
    m_batch.Cancel();
}

void ReelmorphDialog::OnBatchFinished()
{
    if (m_closeWhenFinished) {
        const int result = *m_closeWhenFinished;
        m_closeWhenFinished.reset();
        done(result);
    }
}

void ReelmorphDialog::closeEvent(QCloseEvent* event)
{
    // QDialog turns the close box into reject(), which may ask and stay open.
    QDialog::closeEvent(event);
}

bool ReelmorphDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the folder box keeps the text as typed; it must not press the default button
    // and close the window with the folder just typed (設定保存 saves it).
    if (watched == m_editSaveFolder && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    // The counter's link opens its view on Return however it got the focus: a screen reader
    // focuses the label without focusing the link inside, and the label then lets Return
    // through to the default button (終了).
    if (watched == m_staticCount && event->type() == QEvent::KeyPress &&
        m_staticCount->focusPolicy() != Qt::NoFocus) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnFailureDetails();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReelmorphDialog::contextMenuEvent(QContextMenuEvent* event)
{
    // The window's own menu, in place of the system menu's about item of other platforms.
    // Controls with a menu of their own (the folder box) keep theirs.
    QMenu menu(this);
    AddJobsMenu(menu);
    menu.addSeparator();
    menu.addAction(m_actionChooseFiles);
    const QAction* about = menu.addAction(QString::fromUtf8(ui::kTextAboutMenu));
    if (menu.exec(event->globalPos()) == about)
        ShowAboutBox();
}

void ReelmorphDialog::OnChooseFiles()
{
    // One chooser at a time, and none while a batch (or a cancelled one still ending) runs:
    // its files could not start.
    if (IsBusy() || m_batch.IsRunning() || m_closeWhenFinished ||
        findChild<QFileDialog*>(QStringLiteral("mediaFilesDialog")) != nullptr)
        return;
    MediaFilesDialog::Open(this, m_chooserFolder, [this](const QList<QByteArray>& files) {
        m_chooserFolder = QFileInfo(QFile::decodeName(files.first())).path();
        StartBatch(files);
    });
}

void ReelmorphDialog::AddJobsMenu(QMenu& menu)
{
    // 1, 2, 4 or one per CPU (stored as 0); a number typed into setting.ini checks none.
    QMenu* jobs = menu.addMenu(QString::fromUtf8(ui::kTextJobsMenu));
    jobs->setObjectName(QStringLiteral("menuJobs"));
    auto* group = new QActionGroup(jobs);
    const std::pair<int, QString> choices[] = {
        {1, QStringLiteral("&1")},
        {2, QStringLiteral("&2")},
        {4, QStringLiteral("&4")},
        {0, QString::fromUtf8(ui::kTextJobsPerCpu)},
    };
    for (const auto& [value, text] : choices) {
        QAction* action = jobs->addAction(text);
        action->setCheckable(true);
        action->setChecked(value == m_jobsSetting);
        action->setActionGroup(group);
        connect(action, &QAction::triggered, this,
                [this, value = value] { m_jobsSetting = value; });
    }
}

bool ReelmorphDialog::IsBoxOpen() const
{
    // The window itself is modal while it runs (exec()).
    const QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal != this;
}

void ReelmorphDialog::ShowAboutBox()
{
    AboutDialog about(this);
    about.exec();
}

void ReelmorphDialog::StartBatch(const QList<QByteArray>& files)
{
    // A start that reaches us while an earlier batch still runs (or while the window waits
    // for it to end before closing) starts nothing.
    if (m_closeWhenFinished || m_batch.IsRunning())
        return;
    // Every drop takes back the last batch's failure link, also one that starts nothing.
    if (!m_batchRecord.isEmpty())
        ShowCounter();
    // The batch works with the folder text as it stands now.
    SaveFolderFromControl();

    // A batch with nothing to run or nowhere to write would only show a false "完了!".
    BatchPlan plan;
    const int format = SelectedFormatNo();
    plan.commands = format < 0 ? QStringList() : ReadFormatCommands(m_catalogPath, format);
    if (plan.commands.isEmpty()) {
        // A visibly selected format is not asked for again: its entry has nothing to run.
        ui::ShowAppMessageBox(
            this, QString::fromUtf8(format < 0 ? ui::kTextNoFormat : ui::kTextNoCommands));
        return;
    }
    if (RefuseOverlongCommand(format))
        return;
    plan.output = CurrentOutputChoice();
    if (!IsUsableSaveFolder(plan.output)) {
        ui::ShowAppMessageBox(this, QString::fromUtf8(ui::kTextNoSaveFolder));
        return;
    }
    plan.formatTitle = ReadFormatTitle(m_catalogPath, format).value_or(QString());
    plan.formatNo = format;
    plan.jobs = EffectiveJobs(m_jobsSetting);
    // A folder stands for the media files in its tree, listed here once, before anything of
    // the batch runs.
    const SourceListing sources = ListSources(files, plan.output);
    plan.SetSources(sources.files);
    // A drop of folders that hold nothing to convert starts nothing (the box says why); an
    // empty drop still runs its empty batch, as it always has.
    if (!plan.files.isEmpty() || sources.foldersWithoutMedia.isEmpty())
        m_batch.Start(std::move(plan));
    if (!sources.foldersWithoutMedia.isEmpty())
        ShowFoldersWithoutMedia(sources.foldersWithoutMedia);
}

bool ReelmorphDialog::RefuseOverlongCommand(int format)
{
    // The reader cuts a longer command: what would run is not what the catalogue says, and
    // would at best fail with a misleading reason (an unclosed quote).
    const std::optional<OverlongCommand> overlong = FindOverlongCommand(m_catalogPath, format);
    if (!overlong)
        return false;
    ui::ShowAppMessageBox(this, QString::fromUtf8(ui::kTextCommandTooLong)
                                    .arg(overlong->commandNo)
                                    .arg(overlong->length)
                                    .arg(MaxCommandChars()));
    return true;
}

void ReelmorphDialog::ShowFoldersWithoutMedia(const QList<QByteArray>& folders)
{
    QStringList names;
    for (const QByteArray& folder : folders)
        names.append(QString::fromLocal8Bit(folder));
    // Not modal: the batch of the other files runs behind it, and キャンセル stays in reach.
    ui::ShowModelessMessageBox(
        this, QString::fromUtf8(ui::kTextNoMediaInFolders) + u'\n' + names.join(u'\n'),
        platform::ExecutableBaseName(), QMessageBox::Warning);
}

void ReelmorphDialog::OfferRecovered(const QList<RecoveredBatch>& batches)
{
    if (m_closeWhenFinished || m_batch.IsRunning())
        return;
    for (const RecoveredBatch& batch : batches) {
        if (batch.rest.isEmpty())
            continue;
        const int count = int(batch.rest.size());
        // The recorded commands are what the files were meant to go through: a format edited
        // since would convert them into something else.
        if (ReadFormatCommands(m_catalogPath, batch.header.itemNo) != batch.header.commands) {
            ui::ShowAppMessageBox(this,
                                  QString::fromUtf8(ui::kTextRecoverFormatChanged).arg(count));
            return;
        }
        if (RefuseOverlongCommand(batch.header.itemNo))
            return;
        if (!ui::AskAppYesNo(this, QString::fromUtf8(ui::kTextRecoverAsk).arg(count),
                             QMessageBox::Yes))
            return;
        BatchPlan plan;
        plan.files = batch.rest;
        plan.treeFolders = batch.restTreeFolders;
        plan.formatTitle = batch.header.formatTitle;
        plan.formatNo = batch.header.itemNo;
        plan.commands = batch.header.commands;
        plan.output = batch.header.output;
        plan.jobs = EffectiveJobs(m_jobsSetting);
        if (!m_batchRecord.isEmpty())
            ShowCounter();
        m_batch.Start(std::move(plan));
        return;
    }
}

void ReelmorphDialog::RedirectRunningBatch()
{
    if (m_batch.IsRunning())
        m_batch.Redirect(CurrentOutputChoice());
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
