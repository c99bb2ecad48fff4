// The folder picker when the platform theme offers the desktop's own chooser: 参照 clicked on
// X asks the file chooser portal for a folder, with the prompt in the chooser's title, and
// what the portal answers lands in the folder box.
#include "portal_session.h"
#include "ui/dialog_texts.h"
#include "ui/reelmorph_dialog.h"
#include "ui/ui_test_support.h"
#include "ui_x11/x11_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using testsupport::WaitFor;
using uitest::Control;
using namespace x11test;

static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

QList<QJsonObject> PortalCalls()
{
    QList<QJsonObject> calls;
    const QStringList lines =
        uitest::ReadText(portaltest::LogPath()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        calls << QJsonDocument::fromJson(line.toUtf8()).object();
    return calls;
}

TEST(FolderPickerPortalTest, BrowseAsksThePortalForAFolderAndTakesItsAnswer)
{
    QTemporaryDir work;
    const QString initial = work.filePath(QStringLiteral("start"));
    const QString chosen = work.filePath(QStringLiteral("選んだ フォルダ"));
    const QString gone = work.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(initial));
    ASSERT_TRUE(QDir().mkpath(chosen));
    // Portals hand back percent-encoded file URIs.
    const auto uri = [](const QString& path) {
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    };
    struct Case
    {
        const char* name;
        QString answer; // what the person chose in the portal's chooser
        QString folderBox;
    };
    const Case cases[] = {
        {"a folder chosen", uri(chosen), chosen},
        {"cancelled", QStringLiteral("cancel"), initial},
        {"a folder that is no longer there", uri(gone), initial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::Sandbox sandbox;
        sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Web>>MP4\nCommand0=true\n"));
        sandbox.WriteSettings(
            QStringLiteral("[DEFAULT]\nSaveFolderType=1\nSaveFolderPath=%1\n").arg(initial));
        uitest::WriteText(portaltest::AnswerPath(), c.answer);
        QFile::remove(portaltest::LogPath());

        ReelmorphDialog dlg(sandbox.CatalogPath());
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        ASSERT_TRUE(WaitFor([&] { return dlg.isActiveWindow(); }));
        auto* browse = Control<QPushButton>(dlg, ui::kIdBrowseFolder);
        auto* edit = Control<QLineEdit>(dlg, ui::kIdEditSaveFolder);
        ASSERT_TRUE(browse != nullptr && edit != nullptr);
        ASSERT_EQ(edit->text(), initial);

        // Qt's own dialog, should it open, is shown on screen: closed at once and counted.
        int qtDialogs = 0;
        QTimer guard;
        guard.setInterval(20);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (modal != nullptr && modal->isVisible() &&
                !modal->testAttribute(Qt::WA_DontShowOnScreen)) {
                ++qtDialogs;
                modal->reject();
            }
        });
        guard.start();
        // The chooser is modal: the click is only sent, and the wait is for its answer.
        ASSERT_TRUE(SendClick(browse, browse->rect().center()));
        ASSERT_TRUE(WaitFor([&] {
            return (qtDialogs > 0 || !PortalCalls().isEmpty()) &&
                   QApplication::activeModalWidget() == nullptr;
        }));
        guard.stop();
        EXPECT_EQ(qtDialogs, 0);

        const QList<QJsonObject> calls = PortalCalls();
        ASSERT_EQ(calls.size(), 1);
        const QJsonObject& call = calls.first();
        const QJsonObject options = call.value(QStringLiteral("options")).toObject();
        EXPECT_EQ(call.value(QStringLiteral("title")).toString(),
                  QStringLiteral("フォルダの参照 - フォルダを選択してください"));
        EXPECT_TRUE(options.value(QStringLiteral("directory")).toBool());
        EXPECT_FALSE(options.value(QStringLiteral("multiple")).toBool());
        // Modal to the Reelmorph window, which the chooser is placed over.
        EXPECT_TRUE(options.value(QStringLiteral("modal")).toBool());
        EXPECT_EQ(call.value(QStringLiteral("parent_window")).toString(),
                  QStringLiteral("x11:") + QString::number(dlg.winId(), 16));
        // Qt 6.4's portal helper sends the folder to open in only with a save request; later
        // versions send it with every request, and it must then be the current folder.
        if (options.contains(QStringLiteral("current_folder"))) {
            EXPECT_EQ(options.value(QStringLiteral("current_folder")).toString(), initial);
        }

        EXPECT_EQ(edit->text(), c.folderBox);
        EXPECT_EQ(dlg.saveFolderMember(), c.folderBox);
    }
}

} // namespace
