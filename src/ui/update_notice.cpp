#include "ui/update_notice.h"

#include <QDesktopServices>

UpdateNoticeBox::UpdateNoticeBox(QWidget* mainWindow) : m_mainWindow(mainWindow) {}

UpdateNoticeBox::~UpdateNoticeBox()
{
    if (m_box) {
        QObject::disconnect(m_box, &QDialog::finished, nullptr, nullptr);
        delete m_box;
    }
}

void UpdateNoticeBox::ShowUpdateNotice(const QString& text, std::function<void(bool yes)> answered)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(kCaption), text,
                                QMessageBox::Yes | QMessageBox::No, m_mainWindow);
    // The text comes from the network: shown as it is, never as markup or links.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Yes);
    m_box = box;
    QObject::connect(box, &QDialog::finished, box,
                     [this, box, answered = std::move(answered)](int result) {
                         // Let go of the box first: the answer may end the check, and this
                         // object with it.
                         m_box = nullptr;
                         box->deleteLater();
                         answered(result == QMessageBox::Yes);
                     });
    // Modal to the main window, but nothing waits for it: the answer comes through
    // `finished`.
    box->open();
}

void UpdateNoticeBox::OpenAddress(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
