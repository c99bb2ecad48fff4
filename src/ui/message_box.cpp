#include "ui/message_box.h"

#include "platform/paths.h"

namespace ui {

void ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                    QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    // Texts come from files and servers; never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QMessageBox* ShowModelessMessageBox(QWidget* parent, const QString& text, const QString& caption,
                                    QMessageBox::Icon icon)
{
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    // The box takes the keyboard: the Return that answers it must not reach the window
    // behind, where it would press 終了 or キャンセル.
    box->raise();
    box->activateWindow();
    return box;
}

void ShowAppMessageBox(QWidget* parent, const QString& text)
{
    ShowMessageBox(parent, text, platform::ExecutableBaseName(), QMessageBox::Warning);
}

bool AskAppYesNo(QWidget* parent, const QString& text, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Warning, platform::ExecutableBaseName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace ui
