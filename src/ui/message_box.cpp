#include "ui/message_box.h"

#include "platform/paths.h"

namespace ui {

void ShowMessageBox(QWidget* pParent, const QString& strText, const QString& strCaption,
                    QMessageBox::Icon icon)
{
    QMessageBox box(icon, strCaption, strText, QMessageBox::Ok, pParent);
    // Texts come from files and servers; never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QMessageBox* ShowModelessMessageBox(QWidget* pParent, const QString& strText,
                                    const QString& strCaption, QMessageBox::Icon icon)
{
    auto* pBox = new QMessageBox(icon, strCaption, strText, QMessageBox::Ok, pParent);
    pBox->setTextFormat(Qt::PlainText);
    pBox->setAttribute(Qt::WA_DeleteOnClose);
    pBox->setWindowModality(Qt::NonModal);
    pBox->show();
    return pBox;
}

void ShowAppMessageBox(QWidget* pParent, const QString& strText)
{
    ShowMessageBox(pParent, strText, platform::ExecutableBaseName(), QMessageBox::Warning);
}

bool AskAppYesNo(QWidget* pParent, const QString& strText)
{
    QMessageBox box(QMessageBox::Warning, platform::ExecutableBaseName(), strText,
                    QMessageBox::Yes | QMessageBox::No, pParent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace ui
