// The way in without dragging, when the platform theme offers the desktop's own chooser:
// Ctrl+O, or the window's menu item, asks the file chooser portal for several files, and what
// it answers starts a batch as a drop of those files would.
#include "portal_session.h"
#include "ui/dialog_texts.h"
#include "ui/reelmorph_dialog.h"
#include "ui/ui_test_support.h"
#include "ui_x11/x11_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

using testsupport::WaitFor;
using namespace x11test;

namespace {

// Reads one JSON object per log line. A line that does not parse still counts, as an empty object,
// so the size is the number of lines.
QList<QJsonObject> PortalCalls()
{
    QList<QJsonObject> calls;
    const QStringList lines =
        uitest::ReadText(portaltest::LogPath()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        calls << QJsonDocument::fromJson(line.toUtf8()).object();
    return calls;
}

QStringList Files(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    // Sorts by code unit, whatever the locale, so "clip 1.out" comes before "動画.out" as the cases
    // list them.
    names.sort();
    return names;
}

TEST(FileChooserPortalTest, CtrlOAndTheMenuItemAskThePortalAndConvertWhatItHandsBack)
{
    QTemporaryDir work;
    const QString sources = work.filePath(QStringLiteral("sources"));
    const QString chosen = work.filePath(QStringLiteral("out"));
    QDir().mkpath(sources);
    QDir().mkpath(chosen);
    const QString first = sources + QStringLiteral("/clip 1.mp4");
    const QString second = sources + QStringLiteral("/動画.mkv");
    uitest::WriteText(first, QStringLiteral("one"));
    uitest::WriteText(second, QStringLiteral("two"));
    // Portals hand back percent-encoded file URIs.
    const auto uri = [](const QString& path) {
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    };
    // One URI per line; the blank in "clip 1.mp4" travels as %20.
    const QString bothFiles = uri(first) + u'\n' + uri(second);
    struct Case
    {
        const char* name;
        bool menu; // the right-click menu's item, else Ctrl+O
        QString answer;
        QStringList outputs;
    };
    const Case cases[] = {
        {"Ctrl+O", false, bothFiles, {"clip 1.out", "動画.out"}},
        {"the menu item", true, bothFiles, {"clip 1.out", "動画.out"}},
        {"cancelled", false, QStringLiteral("cancel"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share this output folder. Files left from the one before would make the next
        // look converted, since cp -n does not overwrite, and would fail the cancelled case.
        for (const QString& name : Files(chosen))
            QFile::remove(chosen + u'/' + name);
        uitest::Sandbox sandbox;
        sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Copy>>Copy\n"
                                              "Command0=cp -n \"<%InputFile%>\" "
                                              "\"<%OutputFile%>.out\"\n"));
        sandbox.WriteSettings(
            QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\nSaveFolderPath=%1\n")
                .arg(chosen));
        uitest::WriteText(portaltest::AnswerPath(), c.answer);
        // An old log would satisfy the wait below at once and add to the count of one call
        // expected.
        QFile::remove(portaltest::LogPath());

        ReelmorphDialog dlg(sandbox.CatalogPath());
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        // The shortcut goes to whichever window has the keyboard focus, so the dialog must have it
        // before any key is sent.
        ASSERT_TRUE(WaitFor([&] { return dlg.isActiveWindow(); }));
        int batches = 0;
        QObject::connect(&dlg.batchController(), &BatchController::finished, [&] { ++batches; });

        // Qt's own dialog, should it open, is shown on screen: closed at once and counted.
        int qtDialogs = 0;
        QTimer guard;
        guard.setInterval(20);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // With a native chooser Qt keeps its own QFileDialog as the active modal widget but
            // marks it WA_DontShowOnScreen. That one has to be left alone, or reject() would
            // cancel the portal's request.
            if (modal != nullptr && modal->isVisible() &&
                !modal->testAttribute(Qt::WA_DontShowOnScreen)) {
                ++qtDialogs;
                modal->reject();
            }
        });
        guard.start();
        if (c.menu) {
            // The menu runs its own loop; its item is chosen by its accelerator from inside.
            QStringList items;
            // Armed before the click that opens the menu. If no menu is up when it fires, items
            // stays empty and the wait for it below fails.
            QTimer::singleShot(400, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (menu == nullptr)
                    return;
                for (QAction* action : menu->actions())
                    items << action->text();
                Xdo({"key", "o"});
            });
            // Button 3 is the right button in X; the point lies 4 pixels in from the lower left
            // corner.
            ASSERT_TRUE(SendClick(&dlg, QPoint(4, dlg.height() - 4), false, 3));
            ASSERT_TRUE(WaitFor([&] { return !items.isEmpty(); }));
            EXPECT_EQ(items,
                      (QStringList{"同時に変換する数(&J)", "", "ファイルを選択して変換(&O)...",
                                   "バージョン情報(&A)..."}));
        } else {
            // Sent without waiting for the marker key: the chooser it opens is modal.
            ASSERT_TRUE(Xdo({"key", "ctrl+o"}));
        }
        // Either chooser ends the wait, so a wrong one is reported by the count below rather than
        // as a timeout. No modal widget left means that the chooser has closed again.
        ASSERT_TRUE(WaitFor([&] {
            return (qtDialogs > 0 || !PortalCalls().isEmpty()) &&
                   QApplication::activeModalWidget() == nullptr;
        }));
        guard.stop();
        EXPECT_EQ(qtDialogs, 0);

        const QList<QJsonObject> calls = PortalCalls();
        // Fatal, because first() must not be called on an empty list.
        ASSERT_EQ(calls.size(), 1);
        const QJsonObject& call = calls.first();
        const QJsonObject options = call.value(QStringLiteral("options")).toObject();
        EXPECT_EQ(call.value(QStringLiteral("title")).toString(),
                  QStringLiteral("ファイルを選択して変換"));
        EXPECT_TRUE(options.value(QStringLiteral("multiple")).toBool());
        EXPECT_FALSE(options.value(QStringLiteral("directory")).toBool());
        EXPECT_TRUE(options.value(QStringLiteral("modal")).toBool());
        // The portal names an X11 parent by its window id in hexadecimal: id 20971527 is
        // "x11:1400007".
        EXPECT_EQ(call.value(QStringLiteral("parent_window")).toString(),
                  QStringLiteral("x11:") + QString::number(dlg.winId(), 16));
        // The program's video and audio types first, then every file.
        const QJsonArray filters = options.value(QStringLiteral("filters")).toArray();
        ASSERT_EQ(filters.size(), 2);
        EXPECT_TRUE(
            filters[0].toString().startsWith(QStringLiteral("動画・音声ファイル: *.mp4 *.MP4 ")));
        // The leading blank makes this match a whole pattern, not the tail of another one.
        EXPECT_TRUE(filters[0].toString().contains(QStringLiteral(" *.flac *.FLAC ")));
        EXPECT_EQ(filters[1].toString(), QStringLiteral("すべてのファイル: *"));

        if (c.outputs.isEmpty()) {
            // There is no signal to wait for here, so both are checked: no batch has finished and
            // none is under way.
            EXPECT_EQ(batches, 0);
            EXPECT_FALSE(dlg.IsBatchRunning());
        } else {
            // Waits for the end of the batch, since the title and the copied files are compared
            // right after it.
            ASSERT_TRUE(WaitFor([&] { return batches == 1; }));
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("完了! - リールモーフ v1.4"));
        }
        EXPECT_EQ(Files(chosen), c.outputs);
    }
}

} // namespace
