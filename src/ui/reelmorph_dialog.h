#pragma once
// The program's only window: the format picker, the output-folder panel, the progress area,
// the two link buttons and the close/cancel button. It owns the state that the batch worker
// shares with the window, and carries the worker's calls over to the UI thread.
#include "catalogue/transcoding_model.h"
#include "engine/batch_state.h"
#include "engine/batch_view.h"
#include "engine/batch_worker.h"
#include "ui/desktop_session.h"
#include "ui/drop_target.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <functional>

class ListBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class LinkButton;

class ReelmorphDialog : public QDialog, public BatchView
{
    Q_OBJECT

public:
    // An empty catalogue path means Transcoding.ini found beside the program.
    explicit ReelmorphDialog(const QString& catalogPath = QString(), QWidget* parent = nullptr);
    ~ReelmorphDialog() override;
    Q_DISABLE_COPY_MOVE(ReelmorphDialog)

    // Runs once, on the first show (or when called before it).
    bool OnInitDialog();

    // BatchView: each call is carried out on the UI thread and waited for.
    void EnableControls(bool enable) override;
    void SetTitleStatus(const QString& status) override;
    void SetWindowTitle(const QString& title) override;
    void UpdateFileCount() override;
    void UpdateProgress(int percent) override;
    void SetTotalProgress(int pos) override;
    int SelectedFormatNo() override;
    OutputChoice SaveFolderChoice() override;
    void ShowWarning(const QString& text, const QString& caption) override;
    void BringToFront() override;
    void ShowBatchRecord(int failedFiles, const QString& record, const QString& logPath) override;
    // The counter's link after a batch with failures: the view of that batch's record.
    void OnFailureDetails();
    // Not carried to the UI thread: they only hand the batch to the desktop session.
    void BatchStarted() override;
    void BatchEnded(const BatchSummary& summary) override;

    // The close/cancel button (IDOK).
    void OnOK();
    // A system command; 0x0010 (low four bits ignored) opens the about box.
    void OnSysCommand(int id);

    // Format picker.
    void FillCategoryList();
    void FillFormatList(const TranscodingGroup& group);
    void OnSelchangeCategory();
    void RestoreFormatSelection();

    // Output-folder panel.
    void OnSelchangeSaveFolderType();
    void OnSaveSettings();
    void OnBrowseFolder();

    // What the last step of the initialisation runs to start the update check. Tests replace
    // it so that no window of theirs reaches for the network.
    using UpdateCheckStarter = std::function<void(ReelmorphDialog&)>;
    static void SetUpdateCheckStarter(UpdateCheckStarter starter);

    // Escape, the window's close button and the idle IDOK end here.
    void reject() override;

    BatchState& batchState() { return m_batchState; }
    const BatchWorker& worker() const { return m_worker; }
    DesktopSession& desktopSession() { return m_desktopSession; }
    DropTarget& dropTarget() { return m_dropTarget; }
    const TranscodingGroupList& groupList() const { return m_groupList; }
    QString catalogPath() const { return m_catalogPath; }
    QString saveFolderMember() const { return m_saveFolder; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void InitLinkButtons();
    void StartUpdateCheck();
    void OnStartBatch();
    // The counter "%d / %d" as plain text.
    void ShowCounter();
    bool IsBusy() const { return m_dropTarget.m_busy; }
    // Cancels a running worker, kills its child and waits for it to end while the window
    // keeps handling events (the worker's calls need the UI thread).
    void StopWorkerAndWait();
    // Runs `fn` on the UI thread and returns when it has run.
    template <typename Fn> void RunOnUiThread(Fn&& fn);
    // UpdateData(FALSE) and UpdateData(TRUE) for the folder edit box.
    void SaveFolderToControl();
    void SaveFolderFromControl();

    QIcon m_icon;
    QProgressBar* m_progressFile = nullptr;
    QProgressBar* m_progressTotal = nullptr;
    ListBox* m_listCategory = nullptr;
    ListBox* m_listFormat = nullptr;
    TranscodingGroupList m_groupList;
    // The category whose formats the format list shows (not always the selected one: a
    // restored choice may select another row whose name begins with this one's).
    const TranscodingGroup* m_shownGroup = nullptr;
    DropTarget m_dropTarget;
    BatchState m_batchState; // child process, cancel flag, file index and count
    QString m_catalogPath;
    QLabel* m_staticCount = nullptr;
    LinkButton* m_linkRequest = nullptr;
    LinkButton* m_linkCompanion = nullptr;
    QComboBox* m_comboSaveFolder = nullptr;
    QLineEdit* m_editSaveFolder = nullptr;
    QPushButton* m_buttonOk = nullptr;
    QPushButton* m_buttonSave = nullptr;
    QPushButton* m_buttonBrowse = nullptr;
    QString m_saveFolder;
    QString m_batchRecord; // the last batch's record while the counter offers it
    QString m_logPath;
    bool m_initialised = false;
    bool m_waitingForWorker = false;
    DesktopSession m_desktopSession;           // the worker tells it of every batch's start and end
    BatchWorker m_worker{*this, m_batchState}; // last: ends before the state it uses
};
