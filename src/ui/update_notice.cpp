#include "ui/update_notice.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace {

// The answer to one notice, shared between the update thread that waits for it and the
// user-interface thread that shows the box; whichever lets go last frees it.
struct Answer
{
    std::mutex mutex;
    std::condition_variable cvAnswered;
    bool answered = false;
    bool yes = false;
};

} // namespace

UpdateNoticeBox::UpdateNoticeBox(QWidget* mainWindow) : m_mainWindow(mainWindow) {}

bool UpdateNoticeBox::ShowUpdateNotice(const QString& text)
{
    QPointer<QWidget> owner = m_mainWindow;
    auto showBox = [owner, text] {
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kCaption), text,
                        QMessageBox::Yes | QMessageBox::No, owner.data());
        // The text comes from the network: shown as it is, never as markup or links.
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    };
    if (QThread::currentThread() == qApp->thread())
        return showBox();

    // Not a blocking queued call: the wait must end when the program exits without having
    // shown the box, and a blocking call would hold the exit until the box ran.
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        qApp,
        [answer, showBox] {
            const bool yes = !IsUpdateCheckClosing() && showBox();
            std::lock_guard lock(answer->mutex);
            answer->yes = yes;
            answer->answered = true;
            answer->cvAnswered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(answer->mutex);
    while (!answer->answered) {
        if (IsUpdateCheckClosing())
            return false;
        answer->cvAnswered.wait_for(lock, std::chrono::milliseconds(100));
    }
    return answer->yes;
}

void UpdateNoticeBox::OpenAddress(const QUrl& url)
{
    QMetaObject::invokeMethod(
        qApp, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
}
