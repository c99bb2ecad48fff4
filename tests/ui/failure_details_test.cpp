// After a batch with failures the counter is a link to that batch's record; nothing pops up
// by itself, the view is read-only, its button opens the whole log, and the next drop clears it.
#include "support/wait.h"
#include "ui/dialog_texts.h"
#include "ui/failure_details.h"
#include "ui/reelmorph_dialog.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using uitest::Control;
using uitest::DropFiles;

namespace {

// Takes the addresses QDesktopServices would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> m_urls;
public Q_SLOTS:
    // setUrlHandler() finds this by its name through the meta-object, which is why the class needs
    // Q_OBJECT, the slot section and the .moc include at the end.
    void Open(const QUrl& url) { m_urls.append(url); }
};

// Until the batch a drop started has ended: the window idle again, with the counter it shows
// at the end. (Idle alone holds before the dropped files have even been taken.)
bool WaitBatchEnd(ReelmorphDialog& dlg, const QString& counter)
{
    return testsupport::WaitFor([&] {
        return !dlg.IsBatchRunning() &&
               Control<QPushButton>(dlg, ui::kIdOk)->text() == QString::fromUtf8(ui::kTextClose) &&
               Control<QLabel>(dlg, ui::kIdStaticCount)->text() == counter;
    });
}

TEST(FailureDetails, TheCounterLinksToTheRecordOfABatchWithFailures)
{
    uitest::Sandbox sandbox;
    // Command0 fails for every file whose name holds "bad"; the good ones succeed.
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Test>>Fail\nCommand0=sh -c 'case "
                                          "\"$0\" in *bad*) exit 4;; esac' \"<%InputFile%>\"\n"));
    sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\n"));
    ReelmorphDialog dlg(sandbox.CatalogPath());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* counter = Control<QLabel>(dlg, ui::kIdStaticCount);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Open");

    const QString bad1 = sandbox.Path("bad1.avi"), bad2 = sandbox.Path("bad2.avi");
    const QString good = sandbox.Path("good.avi");
    for (const QString& path : {bad1, bad2, good})
        uitest::WriteText(path, "source");
    DropFiles(dlg, {bad1, good, bad2});
    ASSERT_TRUE(WaitBatchEnd(dlg, FailureLinkText(2))) << counter->text().toStdString();
    EXPECT_EQ(counter->textFormat(), Qt::RichText);
    EXPECT_EQ(counter->text(), FailureLinkText(2));
    EXPECT_TRUE(counter->text().contains(QStringLiteral(">2件失敗 (詳細)</a>")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "something popped up by itself";
    EXPECT_TRUE(dlg.findChildren<FailureDetailsDialog*>().isEmpty());

    Q_EMIT counter->linkActivated(QStringLiteral("details"));
    const QList<FailureDetailsDialog*> views = dlg.findChildren<FailureDetailsDialog*>();
    ASSERT_EQ(views.size(), 1);
    FailureDetailsDialog* view = views.first();
    EXPECT_TRUE(view->isVisible());
    auto* text = view->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    const QString record = text->toPlainText();
    EXPECT_TRUE(record.contains("[失敗] " + bad1 + "\n")) << record.toStdString();
    EXPECT_TRUE(record.contains("[失敗] " + bad2 + "\n")) << record.toStdString();
    EXPECT_TRUE(record.contains("[変換完了] " + good + "\n")) << record.toStdString();
    EXPECT_EQ(record.count("理由: Command0: 終了コード 4"), 2) << record.toStdString();

    QPushButton* openLog = nullptr;
    for (QPushButton* button : view->findChildren<QPushButton*>())
        if (button->text() == QString::fromUtf8(ui::kTextOpenLog))
            openLog = button;
    ASSERT_NE(openLog, nullptr);
    ASSERT_TRUE(openLog->isEnabled());
    QTest::mouseClick(openLog, Qt::LeftButton);
    ASSERT_EQ(catcher.m_urls.size(), 1);
    const QString log = catcher.m_urls.first().toLocalFile();
    EXPECT_EQ(log, QDir::homePath() + "/.local/state/Reelmorph/reelmorph.log");
    EXPECT_TRUE(uitest::ReadText(log).endsWith(record));
    view->close();

    // The next drop clears the link; a batch without failures leaves the plain counter.
    DropFiles(dlg, {good});
    ASSERT_TRUE(WaitBatchEnd(dlg, QStringLiteral("1 / 1"))) << counter->text().toStdString();
    EXPECT_EQ(counter->textFormat(), Qt::PlainText);
    EXPECT_EQ(counter->text(), QStringLiteral("1 / 1"));
    Q_EMIT counter->linkActivated(QStringLiteral("details"));
    EXPECT_TRUE(dlg.findChildren<FailureDetailsDialog*>().isEmpty());
    QDesktopServices::unsetUrlHandler("file");
}

} // namespace

#include "failure_details_test.moc"
