#pragma once
// The program's own message boxes: the given text as plain text, one OK button, modal to the
// parent unless said otherwise.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace ui {

void ShowMessageBox(QWidget* pParent, const QString& strText, const QString& strCaption,
                    QMessageBox::Icon icon = QMessageBox::Warning);

// The same box without waiting for it and without blocking the window: shown, and deleted
// when the user closes it.
QMessageBox* ShowModelessMessageBox(QWidget* pParent, const QString& strText,
                                    const QString& strCaption, QMessageBox::Icon icon);

// The box the framework would show: exclamation icon, the executable's name as caption.
void ShowAppMessageBox(QWidget* pParent, const QString& strText);

// The same box with はい and いいえ, いいえ the default; true when the user chose はい.
bool AskAppYesNo(QWidget* pParent, const QString& strText);

} // namespace ui
