/*
 * Opens update notices over a main window and checks what they show, how the answer comes back and
 * where long text is cut. Shown asks an UpdateNoticeBox to show one text and then looks up the
 * dialog among the main window's children. The answer arrives later through a callback that fills
 * an optional, so an empty optional means unanswered. An answered dialog is deleted once the event
 * loop runs, and one whose UpdateNoticeBox goes is deleted at once, which is why Shown holds it in
 * a QPointer that turns null.
 */
#include "ui/update_notice.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtMath>

#include <functional>
#include <optional>

namespace {

QString RectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Shows one notice owned by `mainWindow` and records its answer.
struct Shown
{
    Shown(QWidget& mainWindow, const QString& text)
        : notice(std::make_unique<UpdateNoticeBox>(&mainWindow))
    {
        // The callback writes into this object, so a Shown must outlive its open dialog and must
        // not be moved.
        notice->ShowUpdateNotice(text, [this](bool yes) { answer = yes; });
        // Takes the first dialog found under the main window, so one from an earlier case has to
        // be gone before the next Shown is made.
        box = mainWindow.findChild<UpdateNoticeDialog*>();
    }

    std::unique_ptr<UpdateNoticeBox> notice;
    QPointer<UpdateNoticeDialog> box;
    std::optional<bool> answer;
};

TEST(UpdateNotice, ShowsPlainTextModalToTheMainWindowAndAnswersLater)
{
    QWidget mainWindow;
    mainWindow.show();
    // A tag, a link, an entity and a line feed: read as rich text, none of them would come back as
    // written.
    const QString text = "<b>2.0</b> <a href=\"file:///etc/passwd\">here</a> &amp;\nline two";

    struct Case
    {
        const char* name;
        std::function<void(UpdateNoticeDialog*)> answer;
        bool yes;
    };
    // Five ways to end the dialog. Return goes to the dialog itself and reaches its default
    // button, Yes; Escape and closing the window count as No, so no way out leaves the caller
    // without an answer.
    const Case cases[] = {
        {"Yes",
         [](UpdateNoticeDialog* box) { box->buttons()->button(QDialogButtonBox::Yes)->click(); },
         true},
        {"No",
         [](UpdateNoticeDialog* box) { box->buttons()->button(QDialogButtonBox::No)->click(); },
         false},
        {"Return takes the default",
         [](UpdateNoticeDialog* box) { QTest::keyClick(box, Qt::Key_Return); }, true},
        {"Escape", [](UpdateNoticeDialog* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"the window's close box", [](UpdateNoticeDialog* box) { box->close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown(mainWindow, text);
        // Nothing waited for the box: it is open and unanswered.
        EXPECT_FALSE(shown.answer.has_value());
        ASSERT_TRUE(shown.box);
        UpdateNoticeDialog* box = shown.box;
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowTitle(), "アップデート通知");
        // Markup from the network is shown as written, never as links or formatting.
        EXPECT_EQ(box->textView()->toPlainText(), text);
        EXPECT_TRUE(box->textView()->isReadOnly());
        EXPECT_EQ(box->buttons()->standardButtons(), QDialogButtonBox::Yes | QDialogButtonBox::No);
        EXPECT_TRUE(box->buttons()->button(QDialogButtonBox::Yes)->isDefault());
        EXPECT_EQ(box->parentWidget(), &mainWindow);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(QApplication::activeModalWidget(), box);

        c.answer(box);
        EXPECT_EQ(shown.answer, c.yes);
        // The plain pointer may still be used here because deletion waits for the event loop,
        // which the next check runs.
        EXPECT_FALSE(box->isVisible());
        // Waits up to 5 seconds for the deletion, which also clears the way for the next case's
        // lookup.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.box.isNull(); }, 5000))
            << "the answered box was kept";
    }
}

TEST(UpdateNotice, LongNoticeFitsTheScreenScrollsAndHoldsAtMost2000Characters)
{
    QWidget mainWindow;
    mainWindow.show();
    QString lines;
    // Measured in UTF-8 bytes: a line has 24 characters of 3 bytes and a line feed, 73 bytes, so
    // 898 lines pass 65536.
    while (lines.toUtf8().size() < 64 * 1024)
        lines += QStringLiteral("変換の速度が上がり、新しい形式にも対応しました。\n");
    struct Case
    {
        const char* name;
        QString text;
    };
    // Each shape strains something else: many lines the height, one word without a place to break
    // the width, and bare line feeds give the most rows for their length.
    const Case cases[] = {
        {"64 KiB of lines", lines},
        {"one word of 64 KiB", QString(64 * 1024, u'x')},
        {"64 KiB of line feeds", QString(64 * 1024, u'\n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown(mainWindow, c.text);
        ASSERT_TRUE(shown.box);
        UpdateNoticeDialog* box = shown.box;
        QTextEdit* view = box->textView();
        // Cutting by UTF-16 units is exact here, as none of these texts holds a surrogate pair.
        EXPECT_EQ(view->toPlainText(), c.text.left(kMaxNoticeChars));

        const QRect screen = box->screen()->availableGeometry();
        // The frame geometry includes title bar and borders, which must fit on the screen as well.
        EXPECT_TRUE(screen.contains(box->frameGeometry()))
            << RectText(box->frameGeometry()).toStdString() << " on "
            << RectText(screen).toStdString();
        for (QAbstractButton* button : box->buttons()->buttons()) {
            // A button's own position is relative to its parent, so it is turned into screen
            // coordinates before the comparison.
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(screen.contains(onScreen)) << button->text().toStdString();
        }
        // The rest of the text is reached by scrolling, and no line runs past the right edge.
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
        // Holds for the 64 KiB word only if the view breaks lines inside words.
        EXPECT_LE(view->document()->idealWidth(), view->viewport()->width());
    }
}

TEST(UpdateNotice, ShortNoticeShowsWholeWithoutScrolling)
{
    QWidget mainWindow;
    mainWindow.show();
    const QString text = QStringLiteral("新しいバージョン 2.0 を公開しました。\n"
                                        "変換の速度が上がり、新しい形式にも対応しました。\n"
                                        "ダウンロードのページを開きますか？");
    // A version file with CRLF line ends keeps the CR in its text; it ends the line as the
    // line feed does.
    for (const QString& eol : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CRLF");
        Shown shown(mainWindow, QString(text).replace("\n", eol));
        ASSERT_TRUE(shown.box);
        QTextEdit* view = shown.box->textView();
        // The expected text has plain line feeds in both runs, so CRLF must come out as one line
        // end and leave no CR or blank line behind.
        EXPECT_EQ(view->toPlainText(), text);
        EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
        EXPECT_FALSE(view->verticalScrollBar()->isVisible());
        // The document's height can be fractional while the viewport has whole pixels, hence the
        // rounding down.
        EXPECT_GE(view->viewport()->height(), qFloor(view->document()->size().height()));
        // As wide as its widest line: no line of it is broken.
        int rows = 0;
        // Counts laid-out rows, not paragraphs: a wrapped paragraph has more than one, so three
        // paragraphs giving three rows means none was wrapped.
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            rows += block.layout()->lineCount();
        EXPECT_EQ(rows, 3);
    }
}

TEST(UpdateNotice, TextIsCutAtTheLimitNeverInsideACharacter)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    struct Case
    {
        const char* name;
        QString text;
        QString expect;
    };
    // With a limit of N, N-1 letters and a pair put the pair's halves at units N and N+1. Cutting
    // at N would keep half a character, so the result is one unit shorter. After N-2 letters the
    // pair ends exactly at N and stays whole.
    const Case cases[] = {
        {"at the limit", QString(kMaxNoticeChars, u'a'), QString(kMaxNoticeChars, u'a')},
        {"one over", QString(kMaxNoticeChars + 1, u'a'), QString(kMaxNoticeChars, u'a')},
        {"a pair across the limit", QString(kMaxNoticeChars - 1, u'a') + emoji + "b",
         QString(kMaxNoticeChars - 1, u'a')},
        {"a pair ending at the limit", QString(kMaxNoticeChars - 2, u'a') + emoji + "b",
         QString(kMaxNoticeChars - 2, u'a') + emoji},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoticeBoxText(c.text), c.expect);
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
    // Checked without running the event loop, so the dialog must be deleted within reset itself
    // and not later.
    EXPECT_TRUE(shown.box.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Gives an answer still waiting in the event queue the chance to arrive, so that the last
    // check means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.answer.has_value());
}

} // namespace
