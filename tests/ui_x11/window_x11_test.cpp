// The window as a person uses it on X during a batch and around it: typing in the folder box
// while files convert, Escape and the close box during a batch, the window's own menu.
#include "platform/paths.h"
#include "support/paths.h"
#include "ui/dialog_texts.h"
#include "ui/qt_translation.h"
#include "ui/reelmorph_dialog.h"
#include "ui/ui_test_support.h"
#include "x11_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>

using testsupport::WaitFor;
using uitest::Control;
using uitest::DropFiles;
using namespace x11test;

namespace {

// Drives the window with real X input while batches run and checks what the user would see and
// what is left on disk. A test writes the catalogue and settings into a sandbox before OpenWindow
// builds the window from them, then starts a batch and polls with WaitFor, since batch steps run
// outside the test's own flow. The fake steps leave files, pids and a record behind, and these
// show which steps ran, where they wrote and whether they still live. Menus and message boxes are
// answered by callbacks that have to be in place before the input that opens them.
QString FakeTool()
{
    return testsupport::HelperPath("fake_tool");
}

// A menu runs a loop of its own: it is answered from a timer that looks for it until it is
// open (however long a loaded machine takes to show it), or gives up after 10 s.
void WhenAMenuOpens(QObject* context, std::function<void(QMenu&)> answer)
{
    // The context owns the timer, so a window destroyed before a menu opens takes the timer and
    // the stored callback with it.
    auto* timer = new QTimer(context);
    timer->setInterval(50);
    // The 10 s count from this call, not from the first tick. The lambda holds a copy of the
    // deadline, so it still works after this function has returned.
    QDeadlineTimer deadline(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, answer = std::move(answer)] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A popup of another kind, such as a drop-down list, casts to null and counts as no menu
        // yet, so the polling goes on. Once the time is up the code falls through with a null
        // menu: the timer goes away and the callback is not called.
        if (menu == nullptr && !deadline.hasExpired())
            return;
        // Stopped before the answer runs, because answering takes longer than the 50 ms interval
        // and a further tick would answer the same menu twice. deleteLater is needed because this
        // lambda belongs to the timer's connection and is still running.
        timer->stop();
        timer->deleteLater();
        if (menu != nullptr) {
            Settle(100);
            answer(*menu);
        }
    });
    timer->start();
}

// Write the catalogue and settings before calling this. The checks are EXPECT and not ASSERT
// because ASSERT needs a function that returns void; the window is therefore returned even when it
// was not exposed or did not become active, with the failure recorded.
std::unique_ptr<ReelmorphDialog> OpenWindow(const uitest::Sandbox& sandbox)
{
    auto dlg = std::make_unique<ReelmorphDialog>(sandbox.CatalogPath());
    dlg->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->activateWindow();
    EXPECT_TRUE(WaitFor([&] { return dlg->isActiveWindow(); }));
    return dlg;
}

// Lists folders as well as files, so a stray sub-folder in an output folder makes an exact
// comparison fail. A missing folder gives an empty list.
QStringList Files(const QString& folder)
{
    QStringList names;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        names << info.fileName();
    return names;
}

// The output folder is settled when the batch starts. Text typed into the folder box afterwards
// has to stay in the box and must not redirect the files still waiting.
TEST(WindowX11Test, TypingInTheFolderBoxDuringABatchChangesNothingForIt)
{
    QTemporaryDir work;
    const QString sources = work.filePath("sources");
    const QString chosen = work.filePath("chosen");
    QDir().mkpath(sources);
    QDir().mkpath(chosen);
    struct Case
    {
        const char* name;
        QString settings;
        QString typed;
        QString outputFolder; // where all three files must land
    };
    // Each typed value names a place that would show a leak. In the first case a leak would create
    // sources/Stray/half, in the second work/half, and both are checked for absence after the
    // batch.
    const Case cases[] = {
        {"sub-folder", "SaveFolderType=0\nSaveFolderCreate=Converted\n", "Stray/half",
         sources + "/Converted"},
        {"chosen folder", "SaveFolderType=1\nSaveFolderPath=" + chosen + "\n",
         work.filePath("half"), chosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::Sandbox sandbox;
        // arg() replaces only numbered places such as %1, so <%OutputFile%> reaches the catalogue
        // unchanged. It stands for the output path without an extension: for a.avi the step
        // creates a.out. With three files and a sleep in each step, the batch is still going while
        // the text is typed.
        sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Slow>>fake\nCommand0=%1 "
                                              "--sleep=500 \"--create=<%OutputFile%>.out\"\n")
                                   .arg(FakeTool()));
        sandbox.WriteSettings("[DEFAULT]\nSelectItemNo=0\n" + c.settings);
        QStringList files;
        for (const char* name : {"a", "b", "c"}) {
            files << sources + "/" + name + ".avi";
            uitest::WriteText(files.last(), QStringLiteral("x"));
        }
        auto dlg = OpenWindow(sandbox);
        auto* edit = Control<QLineEdit>(*dlg, ui::kIdEditSaveFolder);

        DropFiles(*dlg, files);
        ASSERT_TRUE(WaitFor([&] { return dlg->IsBatchRunning(); }));
        ASSERT_TRUE(Click(edit, edit->rect().center()));
        ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(Type(c.typed));
        // Shows that the keys reached the box during the test. Without this check, lost input
        // would leave the output folder right and the test would pass without having tried
        // anything.
        EXPECT_EQ(edit->text(), c.typed);
        ASSERT_TRUE(WaitFor([&] { return !dlg->IsBatchRunning(); }));

        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("完了! - リールモーフ v1.4"));
        // The whole sorted list is compared, so an extra entry fails the test just as a missing
        // one does.
        QStringList outputs = Files(c.outputFolder);
        outputs.sort();
        EXPECT_EQ(outputs, (QStringList{"a.out", "b.out", "c.out"}));
        EXPECT_FALSE(QFileInfo::exists(sources + "/Stray"));
        EXPECT_FALSE(QFileInfo::exists(work.filePath("half")));
        // Clears this case's results so that they can't be taken for those of another. In the
        // second case this removes the chosen folder itself, so it is made again; in the first it
        // still exists and mkpath simply succeeds.
        QDir(c.outputFolder).removeRecursively();
        QDir().mkpath(chosen);
    }
}

TEST(WindowX11Test, EscapeAndTheCloseBoxDuringABatchAskAndOnlyYesStops)
{
    ui::InstallQtTranslation(*qApp);
    QTemporaryDir work;
    const QString clip = work.filePath("clip.avi");
    uitest::WriteText(clip, QStringLiteral("x"));
    struct Case
    {
        const char* name;
        bool escape; // else the close box (the window manager's close request)
        QMessageBox::StandardButton answer;
    };
    // Both ways of asking to close are paired with both answers, and every case gets its own
    // sandbox, window and hanging step.
    const Case cases[] = {
        {"Escape, no", true, QMessageBox::No},
        {"Escape, yes", true, QMessageBox::Yes},
        {"close box, no", false, QMessageBox::No},
        {"close box, yes", false, QMessageBox::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::Sandbox sandbox;
        sandbox.WriteCatalogue(
            QStringLiteral("[Item0]\nTitle=Hang>>fake\nCommand0=%1 --hang\n").arg(FakeTool()));
        sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderCreate=\n"));
        auto dlg = OpenWindow(sandbox);
        DropFiles(*dlg, {clip});
        // The step runs on the batch's thread before the window has taken the batch's start.
        ASSERT_TRUE(
            WaitFor([&] { return dlg->IsBusy() && dlg->batchController().RunningStepPid() > 0; }));
        // Kept from before the question, so that the checks below can tell whether this very
        // process survived or ended.
        const pid_t child = dlg->batchController().RunningStepPid();

        QStringList buttons;
        bool noIsDefault = false;
        // Created before Escape or close(), because the question may be answered before close()
        // returns. The callback copies the captions and the default button into locals while the
        // box exists. A failed ASSERT in it leaves the callback alone, not the test.
        uitest::ModalWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // Without the mnemonic: "はい(&Y)" reads はい.
            for (QAbstractButton* button : box->buttons())
                buttons << button->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            box->button(c.answer)->click();
        });
        if (c.escape) {
            // Sent without waiting for it to be taken: it opens a modal box, and after はい the
            // window is gone before a marker key could reach it.
            ASSERT_TRUE(Xdo({"key", "Escape"}));
        } else {
            dlg->close();
        }
        ASSERT_TRUE(WaitFor([&] { return !watcher.records.isEmpty(); }));

        const uitest::ModalRecord& box = watcher.records.first();
        EXPECT_EQ(box.text, QStringLiteral("変換中です。中止して終了しますか？"));
        EXPECT_EQ(box.title, platform::ExecutableBaseName());
        EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
        // The order of the buttons depends on the platform's style, so they are sorted by code
        // point: い (U+3044) comes before は (U+306F), which puts いいえ first.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"いいえ", "はい"}));
        EXPECT_TRUE(noIsDefault);
        if (c.answer == QMessageBox::No) {
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(Control<QPushButton>(*dlg, ui::kIdOk)->text(), QStringLiteral("キャンセル"));
            // The same pid means that the step went on undisturbed and was not stopped and started
            // again.
            EXPECT_EQ(dlg->batchController().RunningStepPid(), child);
            // Signal 0 delivers nothing and only asks whether the process exists. A child that has
            // died but not been reaped still counts as existing, which is why the opposite check
            // in the other branch also proves the reaping.
            EXPECT_EQ(::kill(child, 0), 0);
            dlg->OnCloseButton(); // cancel for the next case
        } else {
            // The window closes when the batch's end reaches it.
            EXPECT_TRUE(WaitFor([&] { return !dlg->isVisible(); }));
            EXPECT_FALSE(dlg->IsBatchRunning());
            EXPECT_NE(::kill(child, 0), 0); // killed and reaped
        }
        // After No, the cancel above is still under way here. The batch has to be over before the
        // window and the sandbox of this case are destroyed.
        ASSERT_TRUE(WaitFor([&] { return !dlg->IsBatchRunning(); }));
    }
}

// The pids the fake steps wrote into <out>/<title>.pid.
QList<pid_t> StepPids(const QString& out)
{
    // The result grows as steps write their files, and a folder without any gives an empty list,
    // so a caller can poll until the expected number is there.
    QList<pid_t> pids;
    for (const QFileInfo& info : QDir(out).entryInfoList({QStringLiteral("*.pid")}, QDir::Files)) {
        QFile f(info.filePath());
        if (f.open(QIODevice::ReadOnly))
            pids << pid_t(f.readAll().trimmed().toInt());
    }
    return pids;
}

TEST(WindowX11Test, TwoFilesAtOnceChosenFromTheMenuOverlapAndCancelEndsBoth)
{
    ui::InstallQtTranslation(*qApp);
    QTemporaryDir work;
    const QString out = work.filePath("out");
    QDir().mkpath(out);
    const QString record = work.filePath("record");
    uitest::Sandbox sandbox;
    // The .started file appears before the sleep and the .out file after it. The time between them
    // is what lets the test see two steps overlap. The record is shared by all the steps and takes
    // in their input paths.
    const QString slow = FakeTool() + " --record=" + record +
                         " \"--touch=<%OutputFile%>.started\" --sleep=1500"
                         " \"--create=<%OutputFile%>.out\" \"<%InputFile%>\"";
    const QString hang =
        FakeTool() + " \"--pid=<%OutputFile%>.pid\" \"--touch=<%OutputFile%>.started\" --hang";
    // The two-argument arg() fills %1 and %2 in one pass, so nothing inside the first command can
    // be mistaken for a place to fill.
    sandbox.WriteCatalogue(
        QStringLiteral("[Item0]\nTitle=Slow>>fake\nCommand0=%1\n[Item1]\nTitle=Slow>>hang\n"
                       "Command0=%2\n")
            .arg(slow, hang));
    sandbox.WriteSettings("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\nSaveFolderPath=" + out +
                          "\n");
    QStringList files;
    for (const char* name : {"a", "b", "c", "d"}) {
        files << work.filePath(QString::fromLatin1(name) + ".avi");
        uitest::WriteText(files.last(), QStringLiteral("x"));
    }
    auto dlg = OpenWindow(sandbox);
    // The settings above name no count, so this is the default, and the later change to 2 must
    // come from the menu.
    EXPECT_EQ(dlg->JobsSetting(), 1);

    // 同時に変換する数 → 2, by keyboard in the window's own menu.
    WhenAMenuOpens(dlg.get(), [](QMenu&) {
        // Down highlights the first entry, Right opens its submenu at the first choice, 1, and the
        // second Down moves to 2, which Return takes. The pauses give each menu time to follow
        // before the next key arrives.
        Xdo({"key", "Down"});
        Settle(150);
        Xdo({"key", "Right"});
        Settle(300);
        Xdo({"key", "Down"});
        Settle(150);
        Xdo({"key", "Return"});
    });
    // Button 3 is the right button in X. The point lies 4 pixels in from the lower left corner, on
    // blank window space, so the window's own menu opens and not that of a control.
    ASSERT_TRUE(SendClick(dlg.get(), QPoint(4, dlg->height() - 4), false, 3));
    ASSERT_TRUE(WaitFor([&] { return dlg->JobsSetting() == 2; }));

    DropFiles(*dlg, files);
    // Both first files run at once: each has started while neither has finished.
    ASSERT_TRUE(WaitFor([&] {
        return QFile::exists(out + "/a.started") && QFile::exists(out + "/b.started") &&
               !QFile::exists(out + "/a.out") && !QFile::exists(out + "/b.out");
    }));
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBatchRunning(); }));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("完了! - リールモーフ v1.4"));
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_TRUE(QFile::exists(out + "/" + name + ".out")) << name;
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QByteArray runs = recorded.readAll();
    // Exactly one occurrence means that no file was skipped or converted twice. The output paths
    // lie under out/ and so do not contain an input path such as work/a.avi.
    for (const QString& file : files)
        EXPECT_EQ(runs.count(QFile::encodeName(file)), 1) << file.toStdString();

    // キャンセル ends both running steps, and the third file never starts.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    auto* formats = Control<QListWidget>(*dlg, ui::kIdListFormat);
    ASSERT_TRUE(Click(formats, RowPoint(*formats, 1)));
    DropFiles(*dlg, files.mid(0, 3));
    // Two pids mean that both places are taken by steps that hang. The third file can then start
    // only if cancelling wrongly lets the queue move on.
    ASSERT_TRUE(WaitFor([&] { return StepPids(out).size() == 2; }));
    const QList<pid_t> pids = StepPids(out);
    auto* button = Control<QPushButton>(*dlg, ui::kIdOk);
    ASSERT_TRUE(Click(button, button->rect().center()));
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBatchRunning(); }));
    for (const pid_t pid : pids)
        EXPECT_NE(::kill(pid, 0), 0) << pid;
    EXPECT_FALSE(QFile::exists(out + "/c.started"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("キャンセルしました - リールモーフ v1.4"));
}

// Return must reach nothing but the control that has the keyboard: a warning box closes, the
// folder box keeps its text, and the window neither closes nor saves.
TEST(WindowX11Test, ReturnClosesOnlyTheBoxAndTheFolderBoxKeepsItsText)
{
    uitest::Sandbox sandbox;
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Slow>>sleep\nCommand0=sleep 30\n"));
    sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\n"
                                         "SaveFolderCreate=Converted\nCheckUpdate=0\n"));
    QTemporaryDir work;
    const QString clip = work.filePath(QStringLiteral("a.avi"));
    uitest::WriteText(clip, QStringLiteral("x"));
    auto dlg = OpenWindow(sandbox);
    ASSERT_TRUE(WaitFor([&] { return dlg->isActiveWindow(); })) << "the window is not active";

    // The box that a failed encoder start shows, idle and during a batch: Return answers it
    // and nothing else, the window stays, and a running batch goes on.
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "during a batch" : "idle");
        if (busy) {
            dlg->StartBatch({QFile::encodeName(clip)});
            ASSERT_TRUE(WaitFor([&] { return dlg->IsBatchRunning(); }));
        }
        // Has to return while the box is still open, because the code below finds the box and
        // sends it the key.
        dlg->ShowWarning(QStringLiteral("ffmpegの起動に失敗しました\nno ffmpeg"),
                         QStringLiteral("確認"));
        QPointer<QMessageBox> box;
        // Looks the box up again in each poll and waits until it is active, since a key sent
        // earlier would go to the window behind it. The QPointer turns null when the box is
        // deleted, so the wait after Return asks for its destruction, not just for it to be
        // hidden.
        ASSERT_TRUE(WaitFor([&] {
            const QList<QMessageBox*> boxes = dlg->findChildren<QMessageBox*>();
            box = boxes.isEmpty() ? nullptr : boxes.first();
            return box && box->isActiveWindow();
        })) << "the box did not take the keyboard";
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_TRUE(WaitFor([&] { return box.isNull(); })) << "Return did not close the box";
        ASSERT_TRUE(InputHandled());
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->IsBatchRunning(), busy);
    }
    dlg->OnCloseButton(); // キャンセル
    ASSERT_TRUE(WaitFor([&] { return !dlg->IsBatchRunning(); }));

    // Return in the folder box keeps what was typed and writes nothing.
    const QByteArray settingsBefore = [&] {
        QFile f(sandbox.SettingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    auto* edit = qobject_cast<QLineEdit*>(Control(*dlg, ui::kIdEditSaveFolder));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(Click(edit, edit->rect().center()));
    ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); })) << "the folder box has no focus";
    ASSERT_TRUE(Key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(Type(QStringLiteral("Typed")));
    ASSERT_TRUE(Key(QStringLiteral("Return")));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("Typed"));
    QFile settings(sandbox.SettingsPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), settingsBefore);

    // Escape while idle still closes the window.
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    EXPECT_TRUE(WaitFor([&] { return !dlg->isVisible(); }));
}

TEST(WindowX11Test, TabFollowsTheScreenAndTheIdleCounterIsNoStop)
{
    uitest::Sandbox sandbox;
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Web>>MP4\nCommand0=true\n"));
    // 指定フォルダ: the browse button is shown too.
    sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\n"
                                         "SaveFolderPath=/tmp\nCheckUpdate=0\n"));
    auto dlg = OpenWindow(sandbox);
    QWidget* category = Control(*dlg, ui::kIdListCategory);
    ASSERT_TRUE(Click(category, category->rect().center()));
    ASSERT_TRUE(WaitFor([&] { return category->hasFocus(); }));
    QList<int> visited;
    // Nine steps from the category list visit the eight other stops and come back to the start,
    // which proves that the ring is closed. An additional stop, such as the idle counter, would
    // shift the list and fail the comparison.
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(Key(QStringLiteral("Tab")));
        visited << QApplication::focusWidget()->property("controlId").toInt();
    }
    EXPECT_EQ(visited,
              (QList<int>{ui::kIdListFormat, ui::kIdLinkRequest, ui::kIdLinkCompanion,
                          ui::kIdComboSaveFolder, ui::kIdEditSaveFolder, ui::kIdBrowseFolder,
                          ui::kIdSaveSettings, ui::kIdOk, ui::kIdListCategory}));
}

TEST(WindowX11Test, ARightClickOnTheWindowOffersTheFileChooserAndTheAboutBox)
{
    ui::InstallQtTranslation(*qApp);
    uitest::Sandbox sandbox;
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Web>>MP4\nCommand0=true\n"));
    auto dlg = OpenWindow(sandbox);
    struct Case
    {
        const char* name;
        QWidget* widget;
        bool about;    // the window's menu, else the control's own
        bool keyboard; // Shift+F10 on the control in focus, else a right click
    };
    // The category list has no menu of its own and passes the request on to the window, while the
    // folder box answers with its own editing menu. Mouse and keyboard must agree on this.
    const Case cases[] = {
        {"blank window space", dlg.get(), true, false},
        {"a static text", dlg->findChild<QWidget*>(QStringLiteral("staticProgress")), true, false},
        {"the category list", Control(*dlg, ui::kIdListCategory), true, false},
        {"the folder box", Control(*dlg, ui::kIdEditSaveFolder), false, false},
        {"Shift+F10 on the category list", Control(*dlg, ui::kIdListCategory), true, true},
        {"Shift+F10 in the folder box", Control(*dlg, ui::kIdEditSaveFolder), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.widget, nullptr);
        const QPoint at =
            c.widget == dlg.get() ? QPoint(4, dlg->height() - 4) : c.widget->rect().center();
        QStringList items;
        // The menu runs its own loop; it is read and answered from a timer inside it.
        WhenAMenuOpens(dlg.get(), [&](QMenu& menu) {
            // Read while the menu is open, before the answer below closes it.
            for (QAction* action : menu.actions())
                items << action->text();
            // The letter is the mnemonic of the about entry, (&A), and no other entry of this menu
            // uses it, so one key both picks the entry and closes the menu.
            if (c.about)
                Xdo({"key", "a"});
            else
                menu.close();
        });
        uitest::ModalWatcher watcher;
        if (c.keyboard) {
            // An ordinary click first gives the control the focus, because Shift+F10 opens the
            // menu of whichever control has the keyboard.
            ASSERT_TRUE(Click(c.widget, at));
            ASSERT_TRUE(WaitFor([&] { return c.widget->hasFocus(); }));
            ASSERT_TRUE(Xdo({"key", "shift+F10"}));
        } else {
            ASSERT_TRUE(SendClick(c.widget, at, false, 3));
        }
        // For the window's menu it is not enough that the entries were read: the about box opens
        // only after the menu has been answered, so its record is awaited too.
        ASSERT_TRUE(
            WaitFor([&] { return !items.isEmpty() && (!c.about || !watcher.records.isEmpty()); }));
        if (c.about) {
            EXPECT_EQ(items,
                      (QStringList{"同時に変換する数(&J)", "", "ファイルを選択して変換(&O)...",
                                   "バージョン情報(&A)..."}));
            ASSERT_EQ(watcher.records.size(), 1);
            EXPECT_EQ(watcher.records[0].className, QStringLiteral("AboutDialog"));
            EXPECT_EQ(watcher.records[0].title, QStringLiteral("バージョン情報 Reelmorph"));
        } else {
            // The entries of the box's own menu are not compared one by one; it is enough that
            // there are some and that the window's about entry is not among them.
            EXPECT_FALSE(items.isEmpty());
            EXPECT_FALSE(items.contains(QStringLiteral("バージョン情報(&A)...")));
            EXPECT_TRUE(watcher.records.isEmpty());
        }
    }
}

} // namespace
