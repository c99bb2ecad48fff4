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

class CListBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class CLinkButton;

class CReelmorphDlg : public QDialog, public CBatchView
{
    Q_OBJECT

public:
    // An empty catalogue path means Transcoding.ini found beside the program.
    explicit CReelmorphDlg(const QString& strCatalogPath = QString(), QWidget* pParent = nullptr);
    ~CReelmorphDlg() override;
    Q_DISABLE_COPY_MOVE(CReelmorphDlg)

    // Runs once, on the first show (or when called before it).
    bool OnInitDialog();

    // CBatchView: each call is carried out on the UI thread and waited for.
    void EnableControls(bool bEnable) override;
    void SetTitleStatus(const QString& strStatus) override;
    void SetWindowTitle(const QString& strTitle) override;
    void UpdateFileCount() override;
    void UpdateProgress(int nPercent) override;
    void SetTotalProgress(int nPos) override;
    int SelectedFormatNo() override;
    CSaveFolderChoice SaveFolderChoice() override;
    void ShowWarning(const QString& strText, const QString& strCaption) override;
    void BringToFront() override;
    void ShowBatchRecord(int nFailedFiles, const QString& strRecord,
                         const QString& strLogPath) override;
    // The counter's link after a batch with failures: the view of that batch's record.
    void OnFailureDetails();
    // Not carried to the UI thread: they only hand the batch to the desktop session.
    void BatchStarted() override;
    void BatchEnded(const CBatchSummary& summary) override;

    // The close/cancel button (IDOK).
    void OnOK();
    // A system command; 0x0010 (low four bits ignored) opens the about box.
    void OnSysCommand(int nID);

    // Format picker.
    void FillCategoryList();
    void FillFormatList(const CTranscodingGroup& group);
    void OnSelchangeCategory();
    void RestoreFormatSelection();

    // Output-folder panel.
    void OnSelchangeSaveFolderType();
    void OnSaveSettings();
    void OnBrowseFolder();

    // What the last step of the initialisation runs to start the update check. Tests replace
    // it so that no window of theirs reaches for the network.
    using UpdateCheckStarter = std::function<void(CReelmorphDlg&)>;
    static void SetUpdateCheckStarter(UpdateCheckStarter starter);

    // Escape, the window's close button and the idle IDOK end here.
    void reject() override;

    CBatchState& BatchState() { return m_batchState; }
    const CBatchWorker& Worker() const { return m_worker; }
    CDesktopSession& DesktopSession() { return m_desktopSession; }
    COleDlgDropTarget& DropTarget() { return m_dropTarget; }
    const CTranscodingGroupList& GroupList() const { return m_groupList; }
    QString CatalogPath() const { return m_strCatalogPath; }
    QString SaveFolderMember() const { return m_strSaveFolder; }

protected:
    bool event(QEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void CreateControls();
    void InitLinkButtons();
    void StartUpdateCheck();
    void OnStartBatch();
    // The counter "%d / %d" as plain text.
    void ShowCounter();
    bool IsBusy() const { return m_dropTarget.m_bBusy; }
    // Cancels a running worker, kills its child and waits for it to end while the window
    // keeps handling events (the worker's calls need the UI thread).
    void StopWorkerAndWait();
    // Runs `fn` on the UI thread and returns when it has run.
    template <typename Fn> void RunOnUiThread(Fn&& fn);
    // UpdateData(FALSE) and UpdateData(TRUE) for the folder edit box.
    void SaveFolderToControl();
    void SaveFolderFromControl();

    QIcon m_hIcon;
    QProgressBar* m_progressFile = nullptr;
    QProgressBar* m_progressTotal = nullptr;
    CListBox* m_listCategory = nullptr;
    CListBox* m_listFormat = nullptr;
    CTranscodingGroupList m_groupList;
    // The category whose formats the format list shows (not always the selected one: a
    // restored choice may select another row whose name begins with this one's).
    const CTranscodingGroup* m_pShownGroup = nullptr;
    COleDlgDropTarget m_dropTarget;
    CBatchState m_batchState; // child process, cancel flag, file index and count
    QString m_strCatalogPath;
    QLabel* m_staticCount = nullptr;
    CLinkButton* m_linkRequest = nullptr;
    CLinkButton* m_linkCompanion = nullptr;
    QComboBox* m_comboSaveFolder = nullptr;
    QLineEdit* m_editSaveFolder = nullptr;
    QPushButton* m_buttonOk = nullptr;
    QPushButton* m_buttonSave = nullptr;
    QPushButton* m_buttonBrowse = nullptr;
    QString m_strSaveFolder;
    QString m_strBatchRecord; // the last batch's record while the counter offers it
    QString m_strLogPath;
    bool m_bInitialised = false;
    bool m_bWaitingForWorker = false;
    CDesktopSession m_desktopSession; // the worker tells it of every batch's start and end
    CBatchWorker m_worker{*this, m_batchState}; // last: ends before the state it uses
};
