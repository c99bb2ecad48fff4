// The main window's shell: start state, layout, idle and busy states, the close/cancel
// button, events from the batch's thread, progress, the about box.
#include "controls/link_button.h"
#include "support/wait.h"
#include "ui/dialog_texts.h"
#include "ui/failure_details.h"
#include "ui/reelmorph_dialog.h"
#include "ui_test_support.h"

#include "platform/paths.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using uitest::Control;

namespace {

// The whole title of an idle window. A state is put in front of it with " - ", as in "50%完了 - "
// followed by this text.
const QString kProduct = QStringLiteral("リールモーフ v1.4");

// Each test gets its own sandbox and a visible, idle window with one format. The sandbox is
// declared before the window, so the window is destroyed first, while the files it was opened on
// still exist.
class DialogTest : public ::testing::Test
{
protected:
    DialogTest()
    {
        // `true` succeeds at once, so a batch with this format ends without a failure and without
        // real work.
        sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Phone>>MP4\nCommand0=true\n"));
        dlg = std::make_unique<ReelmorphDialog>(sandbox.CatalogPath());
        dlg->show();
    }

    // Looked up at each call because a test may replace the window; a stored pointer would then
    // point into the destroyed one.
    QPushButton* OkButton() const { return Control<QPushButton>(*dlg, ui::kIdOk); }

    uitest::Sandbox sandbox;
    std::unique_ptr<ReelmorphDialog> dlg;
};

TEST_F(DialogTest, StartsIdleWithProductTitleEmptyBarsAndZeroCounter)
{
    EXPECT_EQ(dlg->windowTitle(), kProduct);
    EXPECT_EQ(Control<QLabel>(*dlg, ui::kIdStaticCount)->text(), QStringLiteral("0/0"));
    EXPECT_EQ(OkButton()->text(), QStringLiteral("終了"));
    for (int id : {ui::kIdProgressFile, ui::kIdProgressTotal}) {
        auto* bar = Control<QProgressBar>(*dlg, id);
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(bar->minimum(), 0);
        // With a range of 0 to 100 a bar's value is a percentage, which the progress tests rely
        // on.
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_FALSE(bar->isTextVisible());
    }
    // The sizes a window manager is given, each a drawn picture (none scaled from another).
    EXPECT_EQ(dlg->windowIcon().availableSizes(),
              (QList<QSize>{{16, 16}, {32, 32}, {64, 64}, {128, 128}}));
    // The sizes alone would also match for empty pictures; an opaque pixel in the middle shows
    // that something is drawn there.
    EXPECT_EQ(dlg->windowIcon().pixmap(QSize(32, 32)).toImage().pixelColor(16, 16).alpha(), 255);
    EXPECT_FALSE(dlg->dropTarget().IsBusy());
    EXPECT_TRUE(dlg->acceptDrops());
}

TEST_F(DialogTest, InitialisationEndsWithTheLinkButtonsAndOneUpdateCheck)
{
    // The counter is static and the fixture's own window has been opened before this line, so the
    // test compares with the count so far instead of with 1.
    const int before = uitest::Sandbox::s_nUpdateChecks;
    ReelmorphDialog other(sandbox.CatalogPath());
    other.show();
    EXPECT_EQ(uitest::Sandbox::s_nUpdateChecks, before + 1);

    auto* request = Control<LinkButton>(other, ui::kIdLinkRequest);
    auto* companion = Control<LinkButton>(other, ui::kIdLinkCompanion);
    ASSERT_NE(request, nullptr);
    ASSERT_NE(companion, nullptr);
    // The end of the address is compared, not its start, so the host does not matter here.
    EXPECT_TRUE(
        request->LinkTarget().endsWith(QStringLiteral("/2009/06/16/89/?format_14#comments")));
    EXPECT_EQ(request->ControlId(), ui::kIdLinkRequest);
    EXPECT_EQ(companion->ControlId(), ui::kIdLinkCompanion);
    // The two links differ visibly: far apart in at least one channel, and in lightness.
    const QColor first = request->Colours().link;
    const QColor second = companion->Colours().link;
    // The first colour follows the palette's highlight, so it changes with the desktop's theme,
    // and the second has to keep its distance from whatever that gives.
    EXPECT_EQ(first, other.palette().color(QPalette::Active, QPalette::Highlight));
    // The three channel differences are added up: 20 + 20 + 20 reaches the limit just as 60 in one
    // channel does. Lightness is tested apart, since two hues can be far from each other and still
    // equally light.
    EXPECT_GE(std::abs(first.red() - second.red()) + std::abs(first.green() - second.green()) +
                  std::abs(first.blue() - second.blue()),
              60);
    EXPECT_GE(std::abs(first.lightness() - second.lightness()), 30);
    EXPECT_FALSE(companion->Url().isEmpty());
}

// One control as the dialog template places it, in dialog units. A null text means that the text
// is not compared, for instance because the control has none.
struct TemplateControl
{
    // -1 is shared by several controls and cannot identify one, so those rows carry an object name
    // and are found by it. The controlId property must still say -1.
    int id;
    const char* name; // for the static texts without an identifier
    const char* metaClass;
    int x, y, w, h;
    const char* text;
};

// Template 102, in tab order.
const TemplateControl kTemplate[] = {
    {1, nullptr, "QPushButton", 153, 221, 50, 14, "終了"},
    {1002, nullptr, "QProgressBar", 7, 191, 105, 10, nullptr},
    {1003, nullptr, "QProgressBar", 7, 207, 105, 10, nullptr},
    {1006, nullptr, "QListWidget", 15, 45, 71, 79, nullptr},
    {1007, nullptr, "QListWidget", 98, 45, 93, 80, nullptr},
    {1008, nullptr, "QPushButton", 94, 221, 50, 14, "設定保存"},
    {-1, "groupFormat", "QGroupBox", 7, 21, 196, 118, "変換形式"},
    {-1, "staticInstruction", "QLabel", 7, 7, 196, 12,
     "変換形式を選択して、動画ファイルをドラッグ・アンド・ドロップして下さい"},
    {-1, "staticCategory", "QLabel", 16, 36, 24, 8, "カテゴリ："},
    {-1, "staticFormat", "QLabel", 99, 36, 64, 8, "変換後のファイル形式："},
    {-1, "staticProgress", "QLabel", 7, 181, 32, 8, "進行状況："},
    {1011, nullptr, "QLabel", 41, 181, 61, 8, "0/0"},
    {-1, "staticWebAddress", "QLabel", 34, 224, 32, 11, nullptr},
    {-1, "staticDropHere", "QLabel", 120, 187, 83, 8, "ここにドラッグ・アンド・ドロップ！"},
    {-1, "staticArrow", "QLabel", 89, 77, 8, 8, ">>"},
    {1012, nullptr, "QPushButton", 14, 127, 63, 10, "希望の形式がない！！"},
    {1014, nullptr, "QPushButton", 99, 127, 35, 10, nullptr},
    {-1, "groupSaveFolder", "QGroupBox", 7, 141, 196, 34, "保存先フォルダ"},
    {1016, nullptr, "QPushButton", 161, 155, 34, 14, "参照"},
    {1017, nullptr, "QLineEdit", 75, 155, 81, 13, nullptr},
    {1018, nullptr, "QComboBox", 17, 155, 48, 52, nullptr},
};

// Group boxes keep their caption in the title, so one accessor does not serve for all. Other kinds
// give an empty string, which means that a template row for a list or a bar must leave its text
// null.
QString TextOf(QWidget* widget)
{
    if (auto* p = qobject_cast<QPushButton*>(widget))
        return p->text();
    if (auto* p = qobject_cast<QLabel*>(widget))
        return p->text();
    if (auto* p = qobject_cast<QGroupBox*>(widget))
        return p->title();
    return QString();
}

TEST_F(DialogTest, ControlsFollowTheTemplateInDialogUnitsOfTheDialogFont)
{
    // One horizontal unit for the whole window, at least the Latin letters' (the fixed texts
    // may need more; the real-X tests check that they fit), and the font height.
    const QFontMetrics metrics(dlg->font());
    // The average width of the 52 letters, rounded to the nearest pixel by halving after adding
    // one. An advance of 364 gives 364 / 26 = 14, then (14 + 1) / 2 = 7.
    const int latinCx = (metrics.horizontalAdvance(QStringLiteral(
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                             26 +
                         1) /
                        2;
    const int cy = metrics.height();
    int cx = 0;
    // The unit the window chose is worked out from its width. A unit of 7 means 211 * 7 / 4 = 369
    // pixels, and the next one is over 50 pixels wider, so no two candidates share a width. The
    // search stops below four times the Latin unit, and cx stays 0 if nothing fits.
    for (int candidate = latinCx; candidate < 4 * latinCx && cx == 0; ++candidate)
        if (dlg->width() == 211 * candidate / 4)
            cx = candidate;
    ASSERT_GT(cx, 0) << dlg->width();
    // Four horizontal units make one cx, eight vertical ones make one cy. Multiplying before
    // dividing keeps the fraction until the end: with cx = 7, x = 153 becomes 1071 / 4 = 267. The
    // window must cut off in the same way, as the rectangles are compared exactly.
    auto px = [&](int x, int y, int w, int h) {
        return QRect(x * cx / 4, y * cy / 8, w * cx / 4, h * cy / 8);
    };

    EXPECT_EQ(dlg->font().pointSize(), 9);
    EXPECT_EQ(dlg->size(), px(0, 0, 211, 243).size());
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize()); // no resizing
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowMaximizeButtonHint);

    QList<QWidget*> tabOrder;
    for (const TemplateControl& c : kTemplate) {
        QWidget* widget =
            c.name ? dlg->findChild<QWidget*>(QString::fromLatin1(c.name)) : Control(*dlg, c.id);
        ASSERT_NE(widget, nullptr) << c.id << " " << (c.name ? c.name : "");
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->property("controlId").toInt(), c.id);
        EXPECT_TRUE(widget->inherits(c.metaClass));
        // The browse button is the exception because it is hidden in the first folder mode, which
        // is the mode of a first start.
        EXPECT_TRUE(widget->isVisibleTo(dlg.get()) || c.id == ui::kIdBrowseFolder);
        const QRect expected = px(c.x, c.y, c.w, c.h);
        if (c.id == ui::kIdComboSaveFolder) {
            // The template's height is the open list's; the closed box keeps its own.
            EXPECT_EQ(widget->geometry().topLeft(), expected.topLeft());
            EXPECT_EQ(widget->width(), expected.width());
        } else {
            EXPECT_EQ(widget->geometry(), expected);
        }
        if (c.text) {
            EXPECT_EQ(TextOf(widget), QString::fromUtf8(c.text));
        }
        // Gathered in the template's order, but used below just to tell which widgets count; the
        // order under test comes from the focus chain.
        if (widget->focusPolicy() & Qt::TabFocus)
            tabOrder.append(widget);
    }
    // Tab goes the way the screen reads: the lists and their links, the folder row from the
    // left, the buttons. The idle counter is no stop at all.
    QList<int> chain;
    // The focus chain is a ring through the window's widgets, including labels and the inner parts
    // of compound controls. Starting behind the window and stopping on return to it visits each
    // once, and the filter keeps the template's Tab stops, the hidden browse button among them.
    for (QWidget* p = dlg->nextInFocusChain(); p != dlg.get(); p = p->nextInFocusChain())
        if (tabOrder.contains(p))
            chain.append(p->property("controlId").toInt());
    const int first = chain.indexOf(ui::kIdListCategory);
    ASSERT_GE(first, 0);
    // A ring has no first member, so it is turned until the category list leads: C, D, A, B with A
    // as that list becomes A, B, C, D. After this the comparison tests the order and not the place
    // where the walk began.
    std::rotate(chain.begin(), chain.begin() + first, chain.end());
    EXPECT_EQ(chain,
              (QList<int>{ui::kIdListCategory, ui::kIdListFormat, ui::kIdLinkRequest,
                          ui::kIdLinkCompanion, ui::kIdComboSaveFolder, ui::kIdEditSaveFolder,
                          ui::kIdBrowseFolder, ui::kIdSaveSettings, ui::kIdOk}));
    EXPECT_FALSE(Control(*dlg, ui::kIdStaticCount)->focusPolicy() & Qt::TabFocus);
    auto* combo = Control<QComboBox>(*dlg, ui::kIdComboSaveFolder);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("同じフォルダ"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("指定フォルダ"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("デスクトップ"));
}

TEST_F(DialogTest, IdleAndBusyStatesSwitchCaptionListsSaveButtonAndDrops)
{
    struct Row
    {
        bool enable;
        const char* caption;
    };
    // Going busy, idle and busy again covers the change in both directions and leaves the window
    // busy, which the close test below needs.
    const Row rows[] = {{false, "キャンセル"}, {true, "終了"}, {false, "キャンセル"}};
    for (const Row& row : rows) {
        dlg->EnableControls(row.enable);
        EXPECT_EQ(OkButton()->text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(dlg->dropTarget().IsBusy(), !row.enable);
        // These three are locked during a batch. The folder controls in the next loop stay open
        // for changes, and the OK button must stay usable because it is then the cancel button.
        for (int id : {ui::kIdListCategory, ui::kIdListFormat, ui::kIdSaveSettings})
            EXPECT_EQ(Control(*dlg, id)->isEnabled(), row.enable) << id;
        for (int id : {ui::kIdBrowseFolder, ui::kIdEditSaveFolder, ui::kIdComboSaveFolder,
                       ui::kIdLinkRequest, ui::kIdLinkCompanion, ui::kIdOk})
            EXPECT_TRUE(Control(*dlg, id)->isEnabled()) << id;
    }
    // Busy: the window's close button asks first, and いいえ keeps the window.
    {
        // The watcher lives in its own block, so it is gone before the idle close further down.
        uitest::ModalWatcher no([](QWidget* modal) {
            static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
        });
        // close() returns false when the window refuses the close event, which is how the answer
        // いいえ shows up here.
        EXPECT_FALSE(dlg->close());
        ASSERT_EQ(no.records.size(), 1);
        EXPECT_EQ(no.records[0].text, QStringLiteral("変換中です。中止して終了しますか？"));
    }
    EXPECT_TRUE(dlg->isVisible());
    // An idle window closes without a question; no watcher is in place that could answer one.
    dlg->EnableControls(true);
    EXPECT_TRUE(dlg->close());
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(DialogTest, OkButtonCancelsOrClosesByItsCaptionAlone)
{
    // The step sleeps longer than the ten seconds the waits allow, so a batch that ends in time
    // was ended by the cancel and did not simply finish.
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Phone>>MP4\nCommand0=sleep 30\n"));
    // The catalogue was rewritten, so a new window is opened on it. The one from the fixture is
    // destroyed by the assignment, after the new one has been built.
    dlg = std::make_unique<ReelmorphDialog>(sandbox.CatalogPath());
    dlg->show();
    const QString source = sandbox.Path(QStringLiteral("a.avi"));
    uitest::WriteText(source, QStringLiteral("source"));
    dlg->StartBatch({QFile::encodeName(source)});
    // Both conditions are needed: the process belongs to the batch's side, while the caption
    // changes when the UI thread handles an event, and either may come first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return dlg->batchController().RunningStepPid() > 0 &&
                   OkButton()->text() == QStringLiteral("キャンセル");
        },
        10000));
    // Kept from before the click, because the test needs the number after the step has ended.
    const pid_t child = dlg->batchController().RunningStepPid();
    EXPECT_EQ(OkButton()->text(), QStringLiteral("キャンセル"));

    OkButton()->click();
    // Idle at once; the step's process is killed and the batch ends soon after.
    EXPECT_EQ(OkButton()->text(), QStringLiteral("終了"));
    EXPECT_FALSE(dlg->dropTarget().IsBusy());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->IsBatchRunning(); }, 10000));
    // Signal 0 sends nothing and just asks whether the process exists. A killed child that nobody
    // has waited for would still be found, so -1 also proves that it was reaped.
    EXPECT_EQ(::kill(child, 0), -1) << "the step's process is gone and reaped";
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("キャンセルしました - ") + kProduct);

    // The caption decides, not the state behind it: "キャンセル" on an idle window cancels
    // (nothing) and keeps the window.
    OkButton()->setText(QStringLiteral("キャンセル"));
    // This first call acts as a cancel and puts the caption back to 終了, which is why the same call
    // further down closes the window.
    dlg->OnCloseButton();
    EXPECT_TRUE(dlg->isVisible());

    dlg->OnCloseButton();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(DialogTest, AnErrorInsideTheBatchGivesTheWindowBack)
{
    // Something throws on the batch's thread as the first file starts: the window comes back
    // idle, says that nothing was converted, and takes the next drop.
    QStringList sources;
    for (const char* name : {"a.avi", "b.avi"}) {
        sources << sandbox.Path(QString::fromLatin1(name));
        uitest::WriteText(sources.last(), QStringLiteral("source"));
    }
    // The hook runs on the batch's thread, where an exception that nobody catches would end the
    // whole test program. It has to be caught there and reach the window as a failed batch.
    dlg->batchController().SetFileStartedHook(
        [](const FileStartedEvent&) { throw std::runtime_error("no memory left"); });
    dlg->StartBatch({QFile::encodeName(sources[0]), QFile::encodeName(sources[1])});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->IsBatchRunning(); }, 10000));
    EXPECT_EQ(OkButton()->text(), QStringLiteral("終了"));
    EXPECT_FALSE(dlg->IsBusy());
    // Both files count as failed although neither conversion was run, and the link in the
    // counter's place must give the same number as the title.
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("完了! (2件失敗) - ") + kProduct);
    EXPECT_EQ(Control<QLabel>(*dlg, ui::kIdStaticCount)->text(), FailureLinkText(2));
    // The link is a Tab stop while it is there, and only then.
    EXPECT_TRUE(Control(*dlg, ui::kIdStaticCount)->focusPolicy() & Qt::TabFocus);

    // An empty function removes the hook; otherwise the next batch would fail in the same way.
    // That batch uses the same window, to show that nothing of the error is left in it.
    dlg->batchController().SetFileStartedHook({});
    dlg->StartBatch({QFile::encodeName(sources[0])});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->IsBatchRunning(); }, 10000));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("完了! - ") + kProduct);
    EXPECT_FALSE(Control(*dlg, ui::kIdStaticCount)->focusPolicy() & Qt::TabFocus);
}

TEST_F(DialogTest, AScreenReaderHearsEveryControlByName)
{
    // The names are given without the colon that the labels on screen end with: カテゴリ here, カテゴリ：
    // in the template. Bars have no caption of their own that could serve as a name.
    const struct
    {
        int id;
        const char* name;
    } named[] = {
        {ui::kIdListCategory, "カテゴリ"},         {ui::kIdListFormat, "変換後のファイル形式"},
        {ui::kIdEditSaveFolder, "保存先フォルダ"}, {ui::kIdProgressFile, "ファイルの進行状況"},
        {ui::kIdProgressTotal, "全体の進行状況"},
    };
    for (const auto& c : named) {
        // Qt owns the interface it returns, so the test must not delete it.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Control(*dlg, c.id));
        ASSERT_NE(face, nullptr) << c.name;
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
    // Every control that takes the focus has a role and a name.
    for (QWidget* w : dlg->findChildren<QWidget*>()) {
        // The search also returns the inner parts of compound controls. Those that are hidden or
        // that Tab does not reach are left out, as the focus never gets to them that way.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(dlg.get()))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(face, nullptr) << w->objectName().toStdString();
        EXPECT_NE(face->role(), QAccessible::NoRole) << w->objectName().toStdString();
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    }
    // The links' tips are their descriptions, heard without the pointer resting on them.
    for (const int id : {ui::kIdLinkRequest, ui::kIdLinkCompanion}) {
        auto* link = Control<LinkButton>(*dlg, id);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(link);
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Description).isEmpty()) << id;
    }
    // The window's name is its title, which tells the batch's state.
    dlg->SetTitleStatus(QStringLiteral("50%完了"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dlg.get())->text(QAccessible::Name),
              QStringLiteral("50%完了 - ") + kProduct);
}

TEST_F(DialogTest, EventsFromTheBatchThreadArriveAsValuesAndNeverHoldIt)
{
    // The batch's thread sends its events and goes on at once: they are shown when the UI
    // thread gets to them, which here is only after the thread has ended.
    std::thread worker([&] {
        // The calls go through the observer interface, as a batch makes them. The events are
        // temporaries that end with each statement, long before the window shows them, so it must
        // have its own copies by then.
        BatchObserver& batch = dlg->batchController();
        batch.BatchStarted({5, 1});
        batch.FileStarted({1, 2, 5, QByteArrayLiteral("/m/b.avi")});
        batch.Progress({1, 0, 40, 1.5, 12.0});
        batch.Progress({1, 0, 50, 1.5, 10.0});
    });
    // The UI thread handles no events while it waits here. If one of the calls waited for the
    // window, neither thread could go on and the test would hang. The unchanged title on the next
    // line shows that nothing has been handled yet.
    worker.join();
    EXPECT_EQ(dlg->windowTitle(), kProduct);
    // The events are shown in the order they were sent, so the title settles on the last one, 50,
    // and not on the 40 before it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dlg->windowTitle() == QStringLiteral("50%完了 - ") + kProduct; }, 5000));
    EXPECT_EQ(Control<QLabel>(*dlg, ui::kIdStaticCount)->text(), QStringLiteral("2 / 5"));
    EXPECT_EQ(OkButton()->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(Control<QProgressBar>(*dlg, ui::kIdProgressFile)->value(), 50);
    EXPECT_EQ(Control<QProgressBar>(*dlg, ui::kIdProgressTotal)->value(), 30); // (100+50)/5
    // No batch stands behind these events and no end of one was sent, so the test itself makes the
    // window idle again.
    dlg->EnableControls(true);
}

TEST_F(DialogTest, ProgressClampsTheFileBarAndMovesTheBatchBarOnlyForward)
{
    auto* file = Control<QProgressBar>(*dlg, ui::kIdProgressFile);
    auto* total = Control<QProgressBar>(*dlg, ui::kIdProgressTotal);
    struct Step
    {
        int index, count, percent, file, total;
    };
    // Columns: file number, file count, percent, then the two expected bars. The batch bar is
    // ((number - 1) * 100 + percent) / count, cut to a whole number: file 1 of 3 at 50 gives 16.
    // At 10 that would be 3, so it stays at 16. The file bar stops at 100 for 150, but the batch
    // bar counts the raw value: (100 + 150) / 3 = 83. For file 3 at -5 the result, 65, is lower,
    // so 83 stays.
    const Step steps[] = {
        {1, 3, 50, 50, 16}, {1, 3, 10, 10, 16},    {2, 3, 0, 0, 33},      {2, 3, 150, 100, 83},
        {3, 3, -5, 0, 83},  {3, 3, 100, 100, 100}, {1, 250, 40, 40, 100},
    };
    for (const Step& s : steps) {
        dlg->UpdateFileCount(s.index, s.count);
        dlg->UpdateProgress(s.percent);
        EXPECT_EQ(file->value(), s.file) << s.index << "/" << s.count << " " << s.percent;
        EXPECT_EQ(total->value(), s.total) << s.index << "/" << s.count << " " << s.percent;
    }
    // Setting the batch bar directly may move it back, unlike a progress report; without this
    // reset the value 100 from the loop would hide the result below.
    dlg->SetTotalProgress(0);
    EXPECT_EQ(total->value(), 0);
    dlg->UpdateFileCount(1, 250);
    dlg->UpdateProgress(100);
    EXPECT_EQ(total->value(), 0); // (0 * 100 + 100) / 250
}

TEST_F(DialogTest, ProgressWithoutFilesShowsTheErrorBoxAndLeavesTheBars)
{
    auto* file = Control<QProgressBar>(*dlg, ui::kIdProgressFile);
    // 20 is neither the start value nor the reported 70, so a bar that was reset or moved would be
    // noticed.
    file->setValue(20);
    // The number of files is the divisor for the batch bar, so zero files has to be caught before
    // anything is calculated.
    dlg->UpdateFileCount(0, 0);
    uitest::ModalWatcher watcher;
    // The box comes and goes within this call, which is why its record can be read on the next
    // line.
    dlg->UpdateProgress(70);
    ASSERT_EQ(watcher.records.size(), 1);
    const uitest::ModalRecord& box = watcher.records.first();
    EXPECT_EQ(box.text, QStringLiteral("e:0000"));
    EXPECT_EQ(box.title, platform::ExecutableBaseName());
    EXPECT_EQ(box.textFormat, Qt::PlainText);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(file->value(), 20);
}

TEST_F(DialogTest, TheAboutBoxShowsTheProgramAndItsVersion)
{
    QStringList labels;
    // The labels are copied while the box is open, since they may not outlive it. Pressing the
    // button then lets ShowAboutBox return.
    uitest::ModalWatcher watcher([&](QWidget* modal) {
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                labels << label->text();
        if (auto* ok = modal->findChild<QPushButton*>())
            ok->click();
    });
    dlg->ShowAboutBox();
    ASSERT_EQ(watcher.records.size(), 1);
    for (const uitest::ModalRecord& record : watcher.records) {
        EXPECT_EQ(record.className, QStringLiteral("AboutDialog"));
        EXPECT_EQ(record.title, QStringLiteral("バージョン情報 Reelmorph"));
    }
    // One version for one program: the box says the one the title says.
    const QString title = dlg->windowTitle();
    ASSERT_TRUE(title.startsWith(QStringLiteral("リールモーフ v"))) << title.toStdString();
    // What follows the prefix is the version, "1.4" for the title of an idle window. A state in
    // the title would spoil this, which the check on the prefix rules out.
    const QString version = title.mid(QStringLiteral("リールモーフ v").size());
    EXPECT_TRUE(labels.contains(QStringLiteral("Reelmorph Version ") + version))
        << labels.join('|').toStdString();
}

TEST_F(DialogTest, TheWarningBoxNeitherWaitsNorBlocksTheWindow)
{
    // The call returns at once, the box left open.
    dlg->ShowWarning(
        QStringLiteral("ffmpegの起動に失敗しました\nプログラムが見つかりません: ffmpeg"),
        QStringLiteral("確認"));
    // No watcher is used, as the box is not modal. It is found as a child of the window, and the
    // test waits for it because the call may return before the box is up.
    QMessageBox* shown = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        const QList<QMessageBox*> boxes = dlg->findChildren<QMessageBox*>();
        shown = boxes.isEmpty() ? nullptr : boxes.first();
        return shown != nullptr;
    }));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(),
              QStringLiteral("ffmpegの起動に失敗しました\nプログラムが見つかりません: ffmpeg"));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("確認"));
    EXPECT_EQ(shown->icon(), QMessageBox::Warning);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_FALSE(shown->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the cancel button stays usable
    // The click leads to the box's deletion, after which the plain pointer must not be used. A
    // QPointer turns null at that moment, so the wait below can see it.
    QPointer<QMessageBox> box(shown);
    shown->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(testsupport::WaitFor([&] { return box.isNull(); }))
        << "the box is deleted once closed";
}

} // namespace
