/*
 * Drives a link-like button through synthetic and window-system events and checks its colours,
 * underline, focus frame, opening of addresses and tooltip. Most tests build a small window whose
 * button hands its address to a recording opener, so nothing is really opened and a failed opening
 * can be simulated. Drawing is judged by grabbing the button as an image and counting pixels of
 * exact colours, which is why the fixture turns antialiasing off. Hover, visited and key-down
 * state build up inside the button, so the order of events within a test matters.
 */
#include "controls/link_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// A window holding one link button whose opener records the addresses instead of opening.
struct LinkFixture
{
    LinkFixture(const QString& caption = QStringLiteral("Open the page"))
    {
        window.resize(300, 80);
        // The window is the parent and deletes the button. The number 1012 is the control id that
        // comes back in the failure signal.
        button = new LinkButton(caption, &window, 1012);
        button->setGeometry(10, 10, 200, 30);
        // Without antialiasing every text pixel has exactly the pen colour.
        QFont font = button->font();
        font.setPixelSize(16);
        font.setStyleStrategy(QFont::NoAntialias);
        button->setFont(font);
        // The opener reads openSucceeds at the time of the call, so a test can still change it
        // after construction. It holds a pointer to this fixture, which therefore must stay where
        // it was built.
        button->SetUrlOpener([this](const QUrl& url) {
            opened.append(url.toString());
            return openSucceeds;
        });
        window.show();
    }

    // Delivers the event straight to the button, whatever the real pointer does. The button sits
    // at (10, 10), so its local point (5, 5) is (15, 15) in the window.
    void Enter()
    {
        QEnterEvent e(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QApplication::sendEvent(button, &e);
    }
    void Move()
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(6, 6), QPointF(16, 16), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(button, &e);
    }
    void Leave()
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(button, &e);
    }

    QWidget window;
    LinkButton* button = nullptr;
    QStringList opened;
    bool openSucceeds = true;
};

// What a rendering of the button shows in one colour: how many pixels, and whether some row
// holds a line of that colour across most of the caption (the underline).
struct Ink
{
    int pixels = 0;
    bool underlined = false;
};

// Counts the pixels that match the colour exactly and looks along each row for the longest
// unbroken run of them.
Ink InkOf(LinkButton* button, const QColor& colour)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, y)).rgb() == colour.rgb()) {
                ++ink.pixels;
                // An underline is a run of at least 80% of the caption's width, for example 80
                // pixels for a caption of 100. Strokes of letters are far shorter, and each gap
                // between them resets the run.
                if (++run >= textWidth * 8 / 10)
                    ink.underlined = true;
            } else {
                run = 0;
            }
        }
    }
    return ink;
}

TEST(LinkButton, StartsWithTheSystemLinkColoursHandCursorAndNoDefaultRole)
{
    LinkFixture f;
    const QPalette palette = f.button->palette();
    const LinkColours& colours = f.button->Colours();
    // The normal colour comes from the palette's Highlight role; its Link role supplies the hover
    // colour instead.
    EXPECT_EQ(colours.link, palette.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(colours.hover, palette.color(QPalette::Active, QPalette::Link));
    EXPECT_EQ(colours.visited, QColor(128, 0, 128));
    EXPECT_EQ(colours.disabled, palette.color(QPalette::Disabled, QPalette::WindowText));
    EXPECT_EQ(f.button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(f.button->autoDefault());
    EXPECT_FALSE(f.button->isDefault());
    EXPECT_EQ(f.button->ControlId(), 1012);
}

TEST(LinkButton, DrawsCaptionInTheColourOfItsStateUnderlinedOnlyWhileHovered)
{
    LinkFixture f;
    // Distinct colours, so each state can be told apart on the image.
    const LinkColours colours{QColor(0, 0, 200), QColor(200, 0, 0), QColor(128, 0, 128),
                              QColor(0, 160, 0)};
    f.button->SetColours(colours);

    struct Expect
    {
        const char* state;
        QColor colour;
        bool underlined;
    };
    // Draws the button anew for each colour: the expected one must be clearly present and the
    // other three entirely absent, so a mix of two states fails as well.
    auto check = [&](const Expect& e) {
        SCOPED_TRACE(e.state);
        const Ink ink = InkOf(f.button, e.colour);
        EXPECT_GT(ink.pixels, 20);
        EXPECT_EQ(ink.underlined, e.underlined);
        for (const QColor& other :
             {colours.link, colours.hover, colours.visited, colours.disabled}) {
            if (other != e.colour) {
                EXPECT_EQ(InkOf(f.button, other).pixels, 0);
            }
        }
    };

    check({"new", colours.link, false});
    f.Enter();
    EXPECT_TRUE(f.button->IsHovered());
    check({"hovered", colours.hover, true});
    // A click ends the hover look although the pointer is still there, and moving does not bring
    // it back. Only leaving and entering again does; then hover wins over visited, and disabled
    // wins over hover.
    QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.opened.size(), 1);
    check({"clicked, pointer still on it", colours.visited, false});
    f.Move();
    check({"moved after the click", colours.visited, false});
    f.Leave();
    check({"left", colours.visited, false});
    f.Enter();
    check({"back again", colours.hover, true});
    f.button->setEnabled(false);
    check({"disabled while hovered", colours.disabled, false});
}

TEST(LinkButton, DrawsFocusRectangleOnlyWhileFocused)
{
    LinkFixture f;
    // A widget only receives keyboard focus in an active window, so the test waits for activation
    // before it compares the two looks.
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    f.button->clearFocus();
    ASSERT_FALSE(f.button->hasFocus());
    const QImage unfocused = f.button->grab().toImage();
    f.button->setFocus();
    ASSERT_TRUE(f.button->hasFocus());
    const QImage focused = f.button->grab().toImage();
    // The caption stays put; only the frame around the edge appears.
    int edgeChanges = 0;
    // Only the top and bottom rows are compared, where the frame runs; each differing pixel adds
    // one.
    for (int x = 0; x < focused.width(); ++x)
        for (int y : {0, focused.height() - 1})
            edgeChanges += focused.pixel(x, y) != unfocused.pixel(x, y);
    EXPECT_GT(edgeChanges, 10);
    f.button->clearFocus();
    // The whole image must match the first one, so losing the focus leaves no trace of the frame.
    EXPECT_EQ(f.button->grab().toImage(), unfocused);
}

TEST(LinkButton, ClickOpensTargetAndMarksVisitedEvenWhenOpeningFails)
{
    struct Case
    {
        const char* name;
        QString url;
        QString prefix;
        bool openSucceeds;
        QString expectOpened;
        int expectFailures;
    };
    const Case cases[] = {
        {"address", "https://reelmorph.example.org/a?b#c", "", true,
         "https://reelmorph.example.org/a?b#c", 0},
        {"empty address opens the caption", "", "", true, "Open the page", 0},
        {"prefix goes first", "example.org/x", "https://", true, "https://example.org/x", 0},
        {"failure reaches the parent", "https://reelmorph.example.org/", "", false,
         "https://reelmorph.example.org/", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f;
        f.button->SetUrl(c.url);
        f.button->SetPrefix(c.prefix);
        f.openSucceeds = c.openSucceeds;
        // The spy has to be connected before the click, since it records only signals emitted
        // after its creation.
        QSignalSpy failures(f.button, &LinkButton::linkOpenFailed);
        f.Enter();
        QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(f.opened, QStringList{c.expectOpened});
        ASSERT_EQ(failures.size(), c.expectFailures);
        // The signal's first argument is the control id, by which a receiver can tell which link
        // failed.
        if (c.expectFailures) {
            EXPECT_EQ(failures.front().front().toInt(), 1012);
        }
        EXPECT_TRUE(f.button->IsVisited());
        // No leave event was sent: the click itself ended the hover state.
        EXPECT_FALSE(f.button->IsHovered());
    }
}

TEST(LinkButton, DisabledButtonNeitherOpensNorBecomesVisited)
{
    LinkFixture f;
    f.button->SetUrl("https://reelmorph.example.org/");
    f.button->setEnabled(false);
    // Tries the three ways in: mouse, keyboard and a click from code.
    QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(f.button, Qt::Key_Return);
    f.button->click();
    EXPECT_TRUE(f.opened.isEmpty());
    EXPECT_FALSE(f.button->IsVisited());
}

TEST(LinkButton, ButtonWithoutParentReportsNoFailure)
{
    // Without a parent there is nobody to report to, so the failed opening emits no signal, yet
    // the link still counts as visited.
    LinkButton button("https://reelmorph.example.org/", nullptr, 7);
    button.SetUrlOpener([](const QUrl&) { return false; });
    QSignalSpy failures(&button, &LinkButton::linkOpenFailed);
    button.click();
    EXPECT_EQ(failures.size(), 0);
    EXPECT_TRUE(button.IsVisited());
}

TEST(LinkButton, EnterPressedAndReleasedOpensSpaceNever)
{
    using Step = std::pair<char, int>; // 'p' press, 'r' release, 'm' mouse move
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int expectOpened;
    };
    // Together the cases show one rule: a press of Enter or Space arms the button, and releasing
    // Enter opens the link if it is armed. Releasing Space neither opens nor disarms, so Space
    // down and Enter up opens once. Another key, a pointer movement or the opening itself disarms,
    // so a second release does nothing.
    const Case cases[] = {
        {"Enter down and up", {{'p', Qt::Key_Return}, {'r', Qt::Key_Return}}, 1},
        {"keypad Enter", {{'p', Qt::Key_Enter}, {'r', Qt::Key_Enter}}, 1},
        {"Space down and up", {{'p', Qt::Key_Space}, {'r', Qt::Key_Space}}, 0},
        {"Space down, Enter up", {{'p', Qt::Key_Space}, {'r', Qt::Key_Return}}, 1},
        {"Space up between Enter down and up",
         {{'p', Qt::Key_Return}, {'r', Qt::Key_Space}, {'r', Qt::Key_Return}},
         1},
        {"Enter up alone", {{'r', Qt::Key_Return}}, 0},
        {"another key in between",
         {{'p', Qt::Key_Return}, {'p', Qt::Key_A}, {'r', Qt::Key_Return}},
         0},
        {"pointer moved in between", {{'p', Qt::Key_Return}, {'m', 0}, {'r', Qt::Key_Return}}, 0},
        {"second release after opening",
         {{'p', Qt::Key_Return}, {'r', Qt::Key_Return}, {'r', Qt::Key_Return}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f;
        f.button->SetUrl("https://reelmorph.example.org/");
        // Each step goes to the same button in order, so state carries over within a case; the key
        // of an 'm' step is unused.
        for (const auto& [kind, key] : c.steps) {
            if (kind == 'p')
                QTest::keyPress(f.button, Qt::Key(key));
            else if (kind == 'r')
                QTest::keyRelease(f.button, Qt::Key(key));
            else
                f.Move();
        }
        EXPECT_EQ(f.opened.size(), c.expectOpened);
        EXPECT_EQ(f.button->IsVisited(), c.expectOpened > 0);
    }
}

TEST(LinkButton, EnterIsConsumedSoTheDialogNeverSeesIt)
{
    LinkFixture f;
    // The event is built by hand so that its accepted flag can be read afterwards. An ignored key
    // press would travel on to the parent widget, where a dialog could react to Enter.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(f.button, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_TRUE(f.button->IsKeyDown());
}

TEST(LinkButton, ToolTipShowsOnlyAfterHoverAndLaterTextReplacesIt)
{
    LinkFixture f;
    f.button->SetToolTipText("first");
    EXPECT_EQ(f.button->toolTip(), QString()) << "inactive until the pointer rests on it";
    f.Enter();
    EXPECT_EQ(f.button->toolTip(), "first");
    // While the pointer is on the button, a new text takes effect at once. Leaving clears only the
    // visible tooltip; the text is kept for the next hover.
    f.button->SetToolTipText("second");
    EXPECT_EQ(f.button->toolTip(), "second");
    f.Leave();
    EXPECT_EQ(f.button->toolTip(), QString());
    f.Enter();
    EXPECT_EQ(f.button->toolTip(), "second");
}

TEST(LinkButton, EmptyToolTipTextStandsForTheLinkTarget)
{
    LinkFixture f("caption as address");
    // An explicitly set empty text means the link's target: the caption as long as there is no
    // address, the address once it is set.
    f.button->SetToolTipText(QString());
    f.Enter();
    EXPECT_EQ(f.button->toolTip(), "caption as address");
    f.button->SetUrl("https://reelmorph.example.org/");
    f.button->SetToolTipText(QString());
    EXPECT_EQ(f.button->toolTip(), "https://reelmorph.example.org/");
}

TEST(LinkButton, WithoutToolTipTextHoverShowsNone)
{
    LinkFixture f;
    // Here SetToolTipText is never called, which differs from calling it with an empty text: no
    // tooltip appears even though there is an address.
    f.button->SetUrl("https://reelmorph.example.org/");
    f.Enter();
    EXPECT_EQ(f.button->toolTip(), QString());
}

} // namespace

namespace {

TEST(LinkButton, PointerMovedByTheWindowSystemHoversAndLeaves)
{
    LinkFixture f;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    f.button->SetToolTipText("tip");
    // The button covers x 10 to 209 and y 10 to 39 of the window, so (250, 70) lies outside and
    // (20, 20) inside. Starting outside gives the pointer a known position, so the next move
    // really enters the button.
    QTest::mouseMove(&f.window, QPoint(250, 70));
    EXPECT_FALSE(f.button->IsHovered());
    QTest::mouseMove(&f.window, QPoint(20, 20));
    EXPECT_TRUE(f.button->IsHovered());
    EXPECT_EQ(f.button->toolTip(), "tip");
    QTest::mouseMove(&f.window, QPoint(250, 70));
    EXPECT_FALSE(f.button->IsHovered());
    EXPECT_EQ(f.button->toolTip(), QString());
}

} // namespace
