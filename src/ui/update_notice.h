#pragma once
// The window's side of the update check: the notice box and opening the page, both on the
// user-interface thread, neither waiting there.
#include "update/update_check.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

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

    // The caption of the update notice.
    static constexpr const char* kCaption = "アップデート通知";

private:
    QPointer<QWidget> m_mainWindow;
    QPointer<QMessageBox> m_box;
};
