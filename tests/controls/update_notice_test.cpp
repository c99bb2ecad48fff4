#include "ui/update_notice.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

// Shows one notice owned by `mainWindow` and records its answer.
struct Shown
{
    Shown(QWidget& mainWindow, const QString& text)
        : notice(std::make_unique<UpdateNoticeBox>(&mainWindow))
    {
        notice->ShowUpdateNotice(text, [this](bool yes) { answer = yes; });
        box = mainWindow.findChild<QMessageBox*>();
    }

    std::unique_ptr<UpdateNoticeBox> notice;
    QPointer<QMessageBox> box;
    std::optional<bool> answer;
};

TEST(UpdateNotice, ShowsPlainTextModalToTheMainWindowAndAnswersLater)
{
    QWidget mainWindow;
    mainWindow.show();
    const QString text = "<b>2.0</b> <a href=\"file:///etc/passwd\">here</a>\r\nline two";

    for (auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        Shown shown(mainWindow, text);
        // Nothing waited for the box: it is open and unanswered.
        EXPECT_FALSE(shown.answer.has_value());
        ASSERT_TRUE(shown.box);
        QMessageBox* box = shown.box;
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowTitle(), "アップデート通知");
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        EXPECT_EQ(box->parentWidget(), &mainWindow);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(QApplication::activeModalWidget(), box);

        box->button(answer)->click();
        EXPECT_EQ(shown.answer, answer == QMessageBox::Yes);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.box.isNull(); }, 5000))
            << "the answered box was kept";
    }
}

// The check goes (the window closes) while the box is open: the box goes with it and no
// answer ever comes.
TEST(UpdateNotice, ClosesUnansweredWhenItsCheckGoes)
{
    QWidget mainWindow;
    mainWindow.show();
    Shown shown(mainWindow, "text");
    ASSERT_TRUE(shown.box);
    ASSERT_TRUE(shown.box->isVisible());
    shown.notice.reset();
    EXPECT_TRUE(shown.box.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.answer.has_value());
}

} // namespace
