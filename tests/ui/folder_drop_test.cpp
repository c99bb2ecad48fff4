// Folders whole, through the window: a dropped or handed-over folder converts its media files
// into the mirrored tree, a folder with nothing to convert is named in a box, Qt's own file
// chooser (when the desktop offers none) starts a batch as a drop would, and the user's cancel
// also drops the files waiting to follow the batch, naming them in its record.
#include "engine/batch_log.h"
#include "engine/engine_test_support.h"
#include "platform/paths.h"
#include "ui/dialog_texts.h"
#include "ui/failure_details.h"
#include "ui/file_queue.h"
#include "ui/reelmorph_dialog.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <functional>

#include <unistd.h>

using uitest::Control;
using uitest::DropFiles;

namespace {

// Every file below `folder`, hidden ones too, as paths relative to it; links are not followed.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

class FolderDropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Copy>>Copy\n"
                                              "Command0=cp -n \"<%InputFile%>\" "
                                              "\"<%OutputFile%>.out\"\n"));
    }

    // A folder of clips with sub-folders, hidden entries, a symbolic link loop, files that are
    // not media and the output of an earlier run in its Converted.
    QString MakeTree(const QString& parent)
    {
        const QString clips = parent + QStringLiteral("/Clips");
        for (const char* file :
             {"clip2.mp4", "clip10.MP4", "notes.txt", ".hidden.mp4", "Sub/a.mkv", "Sub/Deep/b.wav",
              "Sub/cover.jpg", ".private/c.mp4", "Converted/earlier.mp4"}) {
            const QString path = clips + u'/' + QString::fromUtf8(file);
            QDir().mkpath(QFileInfo(path).path());
            uitest::WriteText(path, QString::fromUtf8(file));
        }
        EXPECT_EQ(
            ::symlink(".", QFile::encodeName(clips + QStringLiteral("/Sub/loop")).constData()), 0);
        return clips;
    }

    uitest::Sandbox sandbox;
};

TEST_F(FolderDropTest, ADroppedFolderConvertsIntoTheMirroredTreeInEachMode)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QStringList mirrored = {"Clips/Converted/earlier.out", "Clips/Sub/Deep/b.out",
                                  "Clips/Sub/a.out", "Clips/clip10.out", "Clips/clip2.out"};
    struct Case
    {
        const char* name;
        int mode;
        QString folder;      // the folder text; "<chosen>" stands for a temporary folder
        bool handedOver;     // from the command line or a second start, else dropped
        QStringList outputs; // new files, below the source folder or the output folder
    };
    const Case cases[] = {
        {"same folder, dropped",
         0,
         "Converted",
         false,
         {"Clips/Converted/clip10.out", "Clips/Converted/clip2.out", "Clips/Sub/Converted/a.out",
          "Clips/Sub/Deep/Converted/b.out"}},
        {"chosen folder, dropped", 1, "<chosen>", false, mirrored},
        {"chosen folder, handed over", 1, "<chosen>", true, mirrored},
        {"desktop, dropped", 2, "変換済み", false, mirrored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir sources, chosen;
        const QString clips = MakeTree(sources.path());
        const QStringList before = FilesBelow(sources.path());
        const QString folder = c.folder == QStringLiteral("<chosen>") ? chosen.path() : c.folder;
        const QString outputRoot = c.mode == 0   ? sources.path()
                                   : c.mode == 1 ? chosen.path()
                                                 : desktop + u'/' + c.folder;
        QDir(desktop + u'/' + c.folder).removeRecursively();
        sandbox.WriteSettings(
            QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=%1\n%2=%3\n")
                .arg(c.mode)
                .arg(c.mode == 1 ? "SaveFolderPath" : "SaveFolderCreate", folder));
        ReelmorphDialog dlg(sandbox.CatalogPath());
        FileQueue queue(dlg);
        dlg.show();
        int batches = 0;
        int fileCount = 0;
        QObject::connect(&dlg.batchController(), &BatchController::finished, [&] { ++batches; });
        QObject::connect(&dlg.batchController(), &BatchController::batchStarted,
                         [&](const BatchStartedEvent& e) { fileCount = e.fileCount; });

        if (c.handedOver)
            queue.Add({QFile::encodeName(clips)});
        else
            DropFiles(dlg, {clips});
        ASSERT_TRUE(QTest::qWaitFor([&] { return batches == 1; }, 30000));

        EXPECT_EQ(fileCount, c.outputs.size());
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("完了! - リールモーフ v1.4"));
        QStringList added = FilesBelow(sources.path());
        for (const QString& file : before)
            added.removeOne(file);
        if (c.mode == 0) {
            EXPECT_EQ(added, Sorted(c.outputs));
        } else {
            // Nothing lands in the sources' tree; the outputs repeat it.
            EXPECT_EQ(added, QStringList());
            EXPECT_EQ(FilesBelow(outputRoot), Sorted(c.outputs));
        }
        QDir(desktop + u'/' + c.folder).removeRecursively();
    }
}

TEST_F(FolderDropTest, FoldersWithNothingToConvertAreNamedInABoxAndLeftOut)
{
    QTemporaryDir sources;
    const QString empty = sources.filePath(QStringLiteral("empty"));
    const QString texts = sources.filePath(QStringLiteral("texts"));
    const QString clip = sources.filePath(QStringLiteral("clip.mp4"));
    QDir().mkpath(empty);
    QDir().mkpath(texts);
    uitest::WriteText(texts + QStringLiteral("/notes.txt"), QStringLiteral("notes"));
    uitest::WriteText(texts + QStringLiteral("/.hidden.mp4"), QStringLiteral("hidden"));
    uitest::WriteText(clip, QStringLiteral("clip"));
    sandbox.WriteSettings(
        QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\nSaveFolderCreate=out\n"));
    struct Case
    {
        const char* name;
        QStringList dropped;
        int batches; // with the clip, a batch of it runs behind the box
    };
    const Case cases[] = {
        {"with a file", {empty, clip, texts}, 1},
        {"alone", {empty, texts}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(sources.filePath(QStringLiteral("out"))).removeRecursively();
        ReelmorphDialog dlg(sandbox.CatalogPath());
        dlg.show();
        int batches = 0;
        QObject::connect(&dlg.batchController(), &BatchController::finished, [&] { ++batches; });
        DropFiles(dlg, c.dropped);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (box = dlg.findChild<QMessageBox*>()) != nullptr && box->isVisible(); },
            10000));
        EXPECT_EQ(box->text(),
                  QString::fromUtf8(ui::kTextNoMediaInFolders) + u'\n' + empty + u'\n' + texts);
        EXPECT_EQ(box->windowTitle(), platform::ExecutableBaseName());
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // It does not wait for the user: the batch, if any, has started already.
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(dlg.IsBatchRunning() || batches > 0, c.batches > 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return batches == c.batches; }, 30000));
        EXPECT_EQ(QFileInfo::exists(sources.filePath(QStringLiteral("out/clip.out"))),
                  c.batches > 0);
        box->close();
    }
}

TEST_F(FolderDropTest, CtrlOWithoutADesktopChooserOpensQtsOwnAndItsFilesStartABatch)
{
    QTemporaryDir sources;
    const QString clips = MakeTree(sources.path());
    sandbox.WriteSettings(
        QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\nSaveFolderCreate=out\n"));
    ReelmorphDialog dlg(sandbox.CatalogPath());
    dlg.show();
    int batches = 0;
    int fileCount = 0;
    QObject::connect(&dlg.batchController(), &BatchController::finished, [&] { ++batches; });
    QObject::connect(&dlg.batchController(), &BatchController::batchStarted,
                     [&](const BatchStartedEvent& e) { fileCount = e.fileCount; });

    // A window shortcut: the window must be the active one.
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            chooser = dlg.findChild<QFileDialog*>(QStringLiteral("mediaFilesDialog"));
            return chooser != nullptr && chooser->isVisible();
        },
        10000));
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("ファイルを選択して変換"));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFiles);
    // The type box names the types without their patterns, which would not fit it.
    auto* types = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->itemText(0), QStringLiteral("動画・音声ファイル"));
    EXPECT_EQ(types->itemText(1), QStringLiteral("すべてのファイル"));

    // Two files typed into the name box, as a keyboard user would choose them.
    chooser->setDirectory(clips);
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("\"clip2.mp4\" \"notes.txt\""));
    static_cast<QDialog*>(chooser)->accept();
    // the 開く button
    ASSERT_TRUE(QTest::qWaitFor([&] { return batches == 1; }, 30000));
    // Files chosen one by one are taken as they are, as a drop of them would be.
    EXPECT_EQ(fileCount, 2);
    EXPECT_TRUE(QFileInfo::exists(clips + QStringLiteral("/out/clip2.out")));
    EXPECT_TRUE(QFileInfo::exists(clips + QStringLiteral("/out/notes.out")));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("完了! - リールモーフ v1.4"));
}

TEST_F(FolderDropTest, CancelDropsTheWaitingFilesAndTheRecordNamesThemAsNotStarted)
{
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Slow>>sleep\nCommand0=sleep 30\n"));
    sandbox.WriteSettings(
        QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\nSaveFolderCreate=\n"));
    QTemporaryDir sources;
    QList<QByteArray> files;
    for (const char* name : {"running.mp4", "waiting 1.mp4", "waiting 2.mp4", "later.mp4"}) {
        const QString path = sources.filePath(QString::fromUtf8(name));
        uitest::WriteText(path, QStringLiteral("clip"));
        files << QFile::encodeName(path);
    }
    struct Case
    {
        const char* name;
        std::function<void(ReelmorphDialog&)> cancel;
        bool closes;
        bool dropped = false; // the waiting files dropped on the window, else a second start
    };
    const Case cases[] = {
        {"キャンセル", [](ReelmorphDialog& d) { d.OnCloseButton(); }, false},
        {"キャンセル, the waiting files dropped during the batch",
         [](ReelmorphDialog& d) { d.OnCloseButton(); }, false, true},
        {"はい to Escape's question",
         [](ReelmorphDialog& d) {
             uitest::ModalWatcher yes([](QWidget* modal) {
                 static_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
             });
             QTest::keyClick(&d, Qt::Key_Escape);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReelmorphDialog dlg(sandbox.CatalogPath());
        FileQueue queue(dlg);
        dlg.show();
        QList<BatchEndedEvent> ended;
        QList<QByteArray> started;
        QObject::connect(&dlg.batchController(), &BatchController::batchEnded,
                         [&](const BatchEndedEvent& e) { ended << e; });
        QObject::connect(&dlg.batchController(), &BatchController::fileStarted,
                         [&](const FileStartedEvent& e) { started << e.source; });

        queue.Add({files[0]});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return dlg.batchController().RunningStepPid() > 0; }, 10000));
        // A second start or a drop while the batch runs: its files wait for it.
        if (c.dropped)
            DropFiles(dlg, {QFile::decodeName(files[1]), QFile::decodeName(files[2])});
        else
            queue.Add({files[1], files[2]});
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue.Waiting() == 2; }, 10000));
        EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("staticWaiting"))->text(),
                  QStringLiteral("待機中 2件"));

        c.cancel(dlg);
        // Forgotten at once: nothing is left to start after the batch.
        EXPECT_EQ(queue.Waiting(), 0);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !ended.isEmpty() && !dlg.IsBatchRunning(); }, 20000));
        const BatchEndedEvent& end = ended.first();
        EXPECT_EQ(end.summary.end, BatchSummary::End::Cancelled);
        EXPECT_EQ(end.summary.files, 1);
        EXPECT_EQ(end.summary.cancelled, 3);
        EXPECT_EQ(end.summary.forgotten, 2);
        for (int i = 1; i <= 2; ++i)
            EXPECT_TRUE(end.recordText.contains(QStringLiteral("[キャンセル] %1\n    出力先: \n"
                                                               "    時間: 未実行\n")
                                                    .arg(LogText(files[i]))))
                << end.recordText.toStdString();
        EXPECT_TRUE(uitest::ReadText(BatchLogPath()).endsWith(end.recordText));
        if (c.closes) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 10000));
            continue;
        }
        // The record is behind the counter's link.
        EXPECT_EQ(Control<QLabel>(dlg, ui::kIdStaticCount)->text(), NotStartedLinkText(2));

        // A start after the cancel queues and runs as usual, without the forgotten files.
        queue.Add({files[3]});
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() == 2; }, 10000));
        EXPECT_EQ(started, (QList<QByteArray>{files[0], files[3]}));
        dlg.OnCloseButton();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ended.size() == 2 && !dlg.IsBatchRunning(); }, 20000));
        EXPECT_EQ(ended[1].summary.forgotten, 0);
        EXPECT_EQ(ended[1].record.files.size(), 1);
    }
}

TEST_F(FolderDropTest, FilesForAnIdleWindowStartAtOnceNotATickLater)
{
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Slow>>sleep\nCommand0=sleep 30\n"));
    sandbox.WriteSettings(
        QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\nSaveFolderCreate=\n"));
    QTemporaryDir sources;
    const QString clip = sources.filePath(QStringLiteral("clip.mp4"));
    uitest::WriteText(clip, QStringLiteral("clip"));
    ReelmorphDialog dlg(sandbox.CatalogPath());
    FileQueue queue(dlg);
    dlg.show();

    QElapsedTimer since;
    since.start();
    queue.Add({QFile::encodeName(clip)});
    // One pass of the event loop and no wait: the queue's tick (100 ms) has not come yet.
    QCoreApplication::processEvents();
    const bool running = dlg.IsBatchRunning();
    if (since.elapsed() >= 100)
        GTEST_SKIP() << "the machine took a whole tick for one pass of the event loop";
    EXPECT_TRUE(running);

    dlg.OnCloseButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsBatchRunning(); }, 20000));
}

} // namespace
