#pragma once
// The window's side of the update check: the notice box and opening the page, both on the
// user-interface thread, neither waiting there.
#include "update/update_check.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QDialogButtonBox;
class QTextEdit;

// The most of a notice's text the box holds, in UTF-16 units. A version file's notice is a
// few lines; the rest of a longer one is cut off.
inline constexpr qsizetype kMaxNoticeChars = 2000;

// The first kMaxNoticeChars units of `text`, never ending in half a surrogate pair.
QString NoticeBoxText(const QString& text);

// The update notice: the caption, the text as plain text, Yes (the default) and No, no
// icon. As wide as a message box would be; as tall as its text up to a part of the screen,
// scrolling beyond, so that its buttons are always on the screen.
class UpdateNoticeDialog : public QDialog
{
    Q_OBJECT

public:
    // The caption of the update notice.
    static constexpr const char* kCaption = "アップデート通知";

    // `owner` (the main window) owns the box; the box is modal to it.
    UpdateNoticeDialog(const QString& text, QWidget* owner);

    QTextEdit* textView() const { return m_text; }
    QDialogButtonBox* buttons() const { return m_buttons; }

    void setVisible(bool visible) override;

private:
    void FitText();

    QTextEdit* m_text = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

class UpdateNoticeBox : public UpdateNotice
{
public:
    // `mainWindow` owns the box.
    explicit UpdateNoticeBox(QWidget* mainWindow);
    // Closes a box still open; its answer never comes.
    ~UpdateNoticeBox() override;
    Q_DISABLE_COPY_MOVE(UpdateNoticeBox)

    // Shows the box modal to the main window and returns at once.
    void ShowUpdateNotice(const QString& text, std::function<void(bool yes)> answered) override;
    void OpenAddress(const QUrl& url) override;

private:
    QPointer<QWidget> m_mainWindow;
    QPointer<UpdateNoticeDialog> m_box;
};
