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

QString FailureLinkText(int nFailedFiles)
{
    // The number is the only thing put into the markup, so nothing outside can add any.
    return QStringLiteral("<a href=\"details\">%1</a>")
        .arg(QString::fromUtf8(ui::kTextFailedLink).arg(nFailedFiles));
}

CFailureDetailsDlg::CFailureDetailsDlg(const QString& strRecord, const QString& strLogPath,
                                       QWidget* pParent)
    : QDialog(pParent), m_strLogPath(strLogPath)
{
    setWindowTitle(QString::fromUtf8(ui::kTextFailureDetailsCaption));
    setAttribute(Qt::WA_DeleteOnClose);

    m_editRecord = new QPlainTextEdit(this);
    m_editRecord->setReadOnly(true);
    m_editRecord->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editRecord->setPlainText(strRecord);
    // The tail lines are ffmpeg's own, aligned in columns.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(ui::kDialogFontPointSize);
    m_editRecord->setFont(font);

    auto* pButtons = new QDialogButtonBox(this);
    m_buttonOpenLog =
        pButtons->addButton(QString::fromUtf8(ui::kTextOpenLog), QDialogButtonBox::ActionRole);
    m_buttonOpenLog->setEnabled(QFileInfo(strLogPath).isFile());
    QPushButton* pClose = pButtons->addButton(QDialogButtonBox::Close);
    pClose->setText(QString::fromUtf8(ui::kTextCloseDetails));
    connect(m_buttonOpenLog, &QPushButton::clicked, this, &CFailureDetailsDlg::OnOpenLog);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_editRecord);
    pLayout->addWidget(pButtons);
    resize(640, 360);
}

void CFailureDetailsDlg::OnOpenLog()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_strLogPath));
}
