#include "ui/update_notice.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <future>
#include <thread>

namespace {

// What a message box showed, read while it is open.
struct SeenBox
{
    bool seen = false;
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* owner = nullptr;
};

// Answers the next message box that opens with `answer`, recording what it showed.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = {true,        box->windowTitle(),     box->text(),        box->textFormat(),
                    box->icon(), box->standardButtons(), box->parentWidget()};
            m_timer.stop();
            box->button(answer)->click();
        });
        m_timer.start(20);
    }
    SeenBox seen;

private:
    QTimer m_timer;
};

// Runs `work` on another thread while this one keeps handling events, and returns its result.
template <typename Work> auto RunOffThread(Work work)
{
    auto future = std::async(std::launch::async, work);
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QApplication::processEvents();
    return future.get();
}

TEST(UpdateNotice, ShowsPlainTextNoticeOwnedByMainWindowFromTheCheckThread)
{
    QWidget mainWindow;
    mainWindow.show();
    UpdateNoticeBox notice(&mainWindow);
    const QString text = "<b>2.0</b> <a href=\"file:///etc/passwd\">here</a>\r\nline two";

    for (auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        BoxAnswerer answerer(answer);
        const bool yes = RunOffThread([&] { return notice.ShowUpdateNotice(text); });
        EXPECT_EQ(yes, answer == QMessageBox::Yes);
        ASSERT_TRUE(answerer.seen.seen);
        EXPECT_EQ(answerer.seen.caption, "アップデート通知");
        EXPECT_EQ(answerer.seen.text, text);
        EXPECT_EQ(answerer.seen.format, Qt::PlainText);
        EXPECT_EQ(answerer.seen.icon, QMessageBox::NoIcon);
        EXPECT_EQ(answerer.seen.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(answerer.seen.owner, &mainWindow);
    }
}

TEST(UpdateNotice, NoticeWithoutMainWindowHasNoOwner)
{
    auto mainWindow = std::make_unique<QWidget>();
    UpdateNoticeBox notice(mainWindow.get());
    mainWindow.reset();
    BoxAnswerer answerer(QMessageBox::No);
    EXPECT_FALSE(RunOffThread([&] { return notice.ShowUpdateNotice("text"); }));
    ASSERT_TRUE(answerer.seen.seen);
    EXPECT_EQ(answerer.seen.owner, nullptr);
}

} // namespace
