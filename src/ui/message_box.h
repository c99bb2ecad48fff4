#pragma once
// The program's own message boxes: the given text as plain text, one OK button, modal to the
// parent unless said otherwise.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace ui {

void ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                    QMessageBox::Icon icon = QMessageBox::Warning);

// The same box without waiting for it and without blocking the window: shown, and deleted
// when the user closes it.
QMessageBox* ShowModelessMessageBox(QWidget* parent, const QString& text, const QString& caption,
                                    QMessageBox::Icon icon);

// The box the framework would show: exclamation icon, the executable's name as caption.
void ShowAppMessageBox(QWidget* parent, const QString& text);

// The same box with はい and いいえ, いいえ the default unless said otherwise; true when the
// user chose はい.
bool AskAppYesNo(QWidget* parent, const QString& text,
                 QMessageBox::StandardButton defaultButton = QMessageBox::No);

} // namespace ui
