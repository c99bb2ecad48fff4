#pragma once
// The program's own message boxes: the given text as plain text, one OK button, modal to the
// parent.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace ui {

void ShowMessageBox(QWidget* pParent, const QString& strText, const QString& strCaption,
                    QMessageBox::Icon icon = QMessageBox::Warning);

// The box the framework would show: exclamation icon, the executable's name as caption.
void ShowAppMessageBox(QWidget* pParent, const QString& strText);

// The same box with はい and いいえ, いいえ the default; true when the user chose はい.
bool AskAppYesNo(QWidget* pParent, const QString& strText);

} // namespace ui
