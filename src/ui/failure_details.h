#pragma once
// What the user reaches after a batch with failures: the counter's link opens a read-only view
// of that batch's record, with a button that opens the whole log.
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// The link text of the counter, 「N件失敗 (詳細)」, as rich text with one link.
QString FailureLinkText(int failedFiles);
// The same link after a cancel that dropped waiting files and failed none: 「N件未実行 (詳細)」.
QString NotStartedLinkText(int notStartedFiles);

class FailureDetailsDialog : public QDialog
{
    Q_OBJECT

public:
    FailureDetailsDialog(const QString& record, const QString& logPath, QWidget* parent);
    Q_DISABLE_COPY_MOVE(FailureDetailsDialog)

    // Opens the whole log with the desktop's handler for text files.
    void OnOpenLog();

private:
    QString m_logPath;
    QPlainTextEdit* m_editRecord = nullptr;
    QPushButton* m_buttonOpenLog = nullptr;
};
