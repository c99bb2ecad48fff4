#pragma once
// The window's side of the update check: the notice box, the error box and opening the page,
// each carried out on the user-interface thread.
#include "update/update_checker.h"

#include <QPointer>
#include <QWidget>

class UpdateNoticeBox : public UpdateNotice
{
public:
    // `mainWindow` owns the boxes; when it is gone they have no owner.
    explicit UpdateNoticeBox(QWidget* mainWindow);

    bool ShowUpdateNotice(const QString& text) override;
    void OpenAddress(const QUrl& url) override;

    // The caption of the update notice.
    static constexpr const char* kCaption = "アップデート通知";

private:
    QPointer<QWidget> m_mainWindow;
};
