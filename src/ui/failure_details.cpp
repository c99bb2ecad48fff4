/*
 * Makes the link markup for the batch counter and the dialog that shows a batch's record. The
 * dialog copies the record into its text box once, at construction, and keeps only the log's path,
 * which its button later hands to the desktop.
 */
#include "ui/failure_details.h"

#include "ui/dialog_texts.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

QString FailureLinkText(int failedFiles)
{
    // The number is the only thing put into the markup, so nothing outside can add any.
    return QStringLiteral("<a href=\"details\">%1</a>")
        .arg(QString::fromUtf8(ui::kTextFailedLink).arg(failedFiles));
}

QString NotStartedLinkText(int notStartedFiles)
{
    // The inner arg puts the number into the caption first; the outer one then wraps the finished
    // caption in the link.
    return QStringLiteral("<a href=\"details\">%1</a>")
        .arg(QString::fromUtf8(ui::kTextNotStartedLink).arg(notStartedFiles));
}

FailureDetailsDialog::FailureDetailsDialog(const QString& record, const QString& logPath,
                                           QWidget* parent)
    : QDialog(parent), m_logPath(logPath)
{
    setWindowTitle(QString::fromUtf8(ui::kTextFailureDetailsCaption));
    // Closing deletes the dialog, also through reject(), so it must be created with new and not be
    // used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);

    m_editRecord = new QPlainTextEdit(this);
    m_editRecord->setReadOnly(true);
    m_editRecord->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editRecord->setPlainText(record);
    // Reads back the title set above, so that call has to come first.
    m_editRecord->setAccessibleName(windowTitle());
    // The tail lines are ffmpeg's own, aligned in columns.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(ui::kDialogFontPointSize);
    m_editRecord->setFont(font);

    auto* buttons = new QDialogButtonBox(this);
    m_buttonOpenLog =
        buttons->addButton(QString::fromUtf8(ui::kTextOpenLog), QDialogButtonBox::ActionRole);
    // Checked only here: a log that appears while the dialog is open does not enable the button.
    m_buttonOpenLog->setEnabled(QFileInfo(logPath).isFile());
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(QString::fromUtf8(ui::kTextCloseDetails));
    connect(m_buttonOpenLog, &QPushButton::clicked, this, &FailureDetailsDialog::OnOpenLog);
    // The Close button has the reject role, so its click arrives as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_editRecord);
    layout->addWidget(buttons);
    resize(640, 360);
}

void FailureDetailsDialog::OnOpenLog()
{
    // fromLocalFile keeps characters such as # or % in the path from being read as URL syntax.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_logPath));
}
