#pragma once
// The program's only window: the format picker, the output-folder panel, the progress area,
// the two link buttons and the close/cancel button. It starts the batches of its drops and
// shows their events as they arrive on the UI thread.
#include "catalogue/transcoding_model.h"
#include "engine/journal_recovery.h"
#include "engine/output_choice.h"
#include "ui/batch_controller.h"
#include "ui/batch_presenter.h"
#include "ui/desktop_session.h"
#include "ui/drop_target.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

class ListBox;
class QAction;
class QMenu;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class LinkButton;

class ReelmorphDialog : public QDialog, private BatchDisplay
{
    Q_OBJECT

public:
    // An empty catalogue path means Transcoding.ini found beside the program.
    explicit ReelmorphDialog(const QString& catalogPath = QString(), QWidget* parent = nullptr);
    ~ReelmorphDialog() override;
    Q_DISABLE_COPY_MOVE(ReelmorphDialog)

    // Runs once, on the first show (or when called before it).
    bool Initialise();

    // Starts a batch with `files` (full paths, as bytes) as a drop of them does: nothing while
    // a batch runs; a box instead of a batch when there is no format with commands or no place
    // to write.
    void StartBatch(const QList<QByteArray>& files);
    // The files waiting to follow the running batch, for its journal.
    void SetWaitingFiles(const QList<QByteArray>& files) { m_batch.SetWaitingFiles(files); }
    // At start, after the program found batches that were killed half-way: asks once whether
    // to convert what the first of them left, with its own format and output choice.
    void OfferRecovered(const QList<RecoveredBatch>& batches);
    // A batch runs, or a cancelled one is still ending its step.
    bool IsBatchRunning() const { return m_batch.IsRunning(); }
    // The window is in its busy state ("キャンセル").
    bool IsBusy() const { return m_dropTarget.IsBusy(); }
    // A modal box of the window (a question, the folder chooser, the about box) is open.
    bool IsBoxOpen() const;

    // What the window shows of a batch (BatchDisplay), on the UI thread.
    void EnableControls(bool enable) override;
    void SetTitleStatus(const QString& status) override;
    void SetWindowTitle(const QString& title) override;
    void UpdateFileCount(int index, int count) override;
    void UpdateProgress(int percent) override;
    void SetTotalProgress(int pos) override;
    void SetFileProgress(int percent) override;
    void ShowWarning(const QString& text, const QString& caption) override;
    void BringToFront() override;
    void ShowBatchRecord(int failedFiles, const QString& record, const QString& logPath,
                         int forgottenFiles) override;
    // The counter's link after a batch with failures: the view of that batch's record.
    void OnFailureDetails();

    // The item number of the selected format row, -1 with none selected.
    int SelectedFormatNo() const;
    // The output-folder mode and the committed folder text (the sub-folder name in modes 0
    // and 2, the folder in mode 1), which always belong to each other.
    OutputChoice CurrentOutputChoice() const;

    // Files converted at once from the next batch on, as the Jobs key stores it (0: one per
    // CPU); 設定保存 stores it.
    int JobsSetting() const { return m_jobsSetting; }
    void SetJobsSetting(int jobs) { m_jobsSetting = jobs; }

    // The 終了/キャンセル button: closes the window, or cancels the running batch.
    void OnCloseButton();
    void ShowAboutBox();
    // Ctrl+O and the menu's 「ファイルを選択して変換(&O)...」: the file chooser, whose files
    // start a batch as a drop of them would. Nothing while a batch runs.
    void OnChooseFiles();
    // The user's cancel (キャンセル, or はい to the question on closing): the files waiting to
    // follow the batch go with it (cancellingBatch), then the batch is cancelled.
    void CancelBatch();

    // Format picker.
    void FillCategoryList();
    void FillFormatList(const TranscodingGroup& group);
    void OnCategoryChanged();
    void RestoreFormatSelection();

    // Output-folder panel.
    void OnSaveFolderModeChanged();
    void OnSaveSettings();
    void OnBrowseFolder();

    // What the last step of the initialisation runs to start the update check. Tests replace
    // it so that no window of theirs reaches for the network.
    using UpdateCheckStarter = std::function<void(ReelmorphDialog&)>;
    static void SetUpdateCheckStarter(UpdateCheckStarter starter);

    // Escape, the window's close button and an idle 終了 button end here.
    void reject() override;

    BatchController& batchController() { return m_batch; }
    DesktopSession& desktopSession() { return m_desktopSession; }
    DropTarget& dropTarget() { return m_dropTarget; }
    const TranscodingGroupList& groupList() const { return m_groupList; }
    QString catalogPath() const { return m_catalogPath; }
    QString saveFolderMember() const { return m_saveFolder; }
    QAction* chooseFilesAction() const { return m_actionChooseFiles; }

Q_SIGNALS:
    // The user is cancelling the running batch: whoever holds files for the next batch hands
    // them to it now (BatchController::AddForgotten), before the cancel.
    void cancellingBatch();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void ConnectBatch();
    void AddJobsMenu(QMenu& menu);
    void InitLinkButtons();
    void StartUpdateCheck();
    // The counter "%d / %d" as plain text.
    void ShowCounter();
    // The counter as the failures' link (a Tab stop) or as plain text (none).
    void SetCounterLink(bool link);
    // The batch has ended and its thread is gone: a close that waited for it happens now.
    void OnBatchFinished();
    // Cancels the running batch and closes with `result` once it has ended.
    void CloseAfterBatch(int result);
    // Says so and returns true when a command of format `format` is longer than the
    // catalogue reader takes.
    bool RefuseOverlongCommand(int format);
    // Tells in a box which given folders held nothing to convert.
    void ShowFoldersWithoutMedia(const QList<QByteArray>& folders);
    // The committed folder text changed: files of a running batch not started yet follow it.
    void RedirectRunningBatch();
    // The folder text into the edit box, and the edit box's text back into the folder text.
    void SaveFolderToControl();
    void SaveFolderFromControl();

    // BatchDisplay: the desktop hears of every batch's start and end.
    void BatchStarted() override;
    void BatchEnded(const BatchSummary& summary) override;

    QIcon m_icon;
    QProgressBar* m_progressFile = nullptr;
    QProgressBar* m_progressTotal = nullptr;
    ListBox* m_listCategory = nullptr;
    ListBox* m_listFormat = nullptr;
    TranscodingGroupList m_groupList;
    // The category whose formats the format list shows (not always the selected one: a
    // restored choice may select another row whose name begins with this one's).
    const TranscodingGroup* m_shownGroup = nullptr;
    QString m_catalogPath;
    QLabel* m_staticCount = nullptr;
    LinkButton* m_linkRequest = nullptr;
    LinkButton* m_linkCompanion = nullptr;
    QComboBox* m_comboSaveFolder = nullptr;
    QLineEdit* m_editSaveFolder = nullptr;
    QPushButton* m_buttonOk = nullptr;
    QPushButton* m_buttonSave = nullptr;
    QPushButton* m_buttonBrowse = nullptr;
    QAction* m_actionChooseFiles = nullptr;
    QString m_chooserFolder; // where the file chooser opens: the folder of the last files chosen
    QString m_saveFolder;
    QString m_batchRecord; // the last batch's record while the counter offers it
    QString m_logPath;
    int m_fileIndex = 0; // the counter: the file being converted (from 1) of m_fileCount
    int m_fileCount = 0;
    int m_jobsSetting = 1;
    bool m_initialised = false;
    std::optional<int> m_closeWhenFinished; // a close waiting for the batch to end
    DesktopSession m_desktopSession;
    BatchPresenter m_presenter{*this};
    BatchController m_batch;
    DropTarget m_dropTarget{[this] { return m_batch.IsRunning(); }, [this] { return IsBoxOpen(); }};
};
