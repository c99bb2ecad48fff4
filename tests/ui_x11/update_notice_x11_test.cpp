// The update notice over the real window on X: a notice of any length leaves the box and its
// buttons on the screen, and a real click or key answers it while the window's event loop
// runs on.
#include "ui/qt_translation.h"
#include "ui/reelmorph_dialog.h"
#include "ui/ui_test_support.h"
#include "ui/update_notice.h"
#include "x11_support.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include <optional>

using namespace x11test;

namespace {

TEST(UpdateNoticeX11Test, LongNoticeStaysOnTheScreenAndIsAnsweredByMouseAndKeyboard)
{
    ui::InstallQtTranslation(*qApp);
    uitest::Sandbox sandbox;
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Web>>MP4\nCommand0=true\n"));
    auto dlg = std::make_unique<ReelmorphDialog>(sandbox.CatalogPath());
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));

    QString lines;
    while (lines.toUtf8().size() < 64 * 1024)
        lines += QStringLiteral(
            "新しいバージョンでは変換の速度が上がり、新しい形式にも対応しました。\n");
    struct Case
    {
        const char* name;
        QString text;
        bool byMouse; // a click on Yes, else Escape
    };
    const Case cases[] = {
        {"64 KiB of lines, Yes clicked", lines, true},
        {"a word of 64 KiB, Escape", QString(64 * 1024, u'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> answer;
        UpdateNoticeBox notice(dlg.get());
        notice.ShowUpdateNotice(c.text, [&](bool yes) { answer = yes; });
        QPointer<UpdateNoticeDialog> box = dlg->findChild<UpdateNoticeDialog*>();
        ASSERT_TRUE(box);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.data()));
        box->activateWindow();
        ASSERT_TRUE(testsupport::WaitFor([&] { return box->isActiveWindow(); }));

        const QRect screen = box->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box->frameGeometry()));
        QPushButton* yes = box->buttons()->button(QDialogButtonBox::Yes);
        const QRect yesOnScreen(yes->mapToGlobal(QPoint(0, 0)), yes->size());
        EXPECT_TRUE(screen.contains(yesOnScreen));
        EXPECT_EQ(box->textView()->toPlainText().size(), kMaxNoticeChars);
        EXPECT_FALSE(answer.has_value());

        // Sent, not followed by the input marker: the box they answer goes with them, and the
        // marker could reach no window.
        if (c.byMouse) {
            ASSERT_TRUE(SendClick(yes, yes->rect().center()));
        } else {
            ASSERT_TRUE(Xdo({"key", "Escape"}));
        }
        ASSERT_TRUE(testsupport::WaitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.byMouse);
        EXPECT_TRUE(testsupport::WaitFor([&] { return box.isNull(); }));
    }
}

} // namespace
