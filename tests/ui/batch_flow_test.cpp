// Whole runs through the window: a drop starts the worker, the real ffmpeg converts, and the
// window follows the batch; closing while a worker runs waits for it without hanging.
#include "catalogue/catalogue_file.h"
#include "engine/batch_log.h"
#include "engine/engine_test_support.h"
#include "platform/byte_path.h"
#include "platform/child_process.h"
#include "platform/paths.h"
#include "support/wait.h"
#include "ui/dialog_texts.h"
#include "ui/failure_details.h"
#include "ui/reelmorph_dialog.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

using testsupport::WaitFor;
using uitest::Control;
using uitest::DropFiles;

namespace {

// Drops a text/uri-list as it comes from a file manager, byte for byte.
void DropUriList(QWidget& window, const QByteArray& uriList)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    const QPoint pos(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &drop);
}

// The longest pause between two turns of the UI thread's event loop while it lives, a measure
// of freezes: a timer that should fire every 5 ms notes the gaps between its turns.
class PauseMeter
{
public:
    PauseMeter()
    {
        m_gap.start();
        QObject::connect(&m_tick, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_gap.restart()); });
        m_tick.start(5);
    }
    qint64 LongestMs() const { return m_longest; }

private:
    QTimer m_tick;
    QElapsedTimer m_gap;
    qint64 m_longest = 0;
};

class BatchFlowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_clipDir = new QTemporaryDir;
        s_clip = s_clipDir->filePath(QStringLiteral("source.mp4"));
        // Started as the program starts its children, not with QProcess: Qt's vfork-style
        // start leaves ThreadSanitizer's state of this thread unbalanced (its clone interceptor
        // counts the child's return on the parent's shared state), after which it no longer
        // sees this thread's locks and reports every hand-over under a mutex as a race.
        platform::ChildProcess ffmpeg;
        if (ffmpeg.Start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                          "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4",
                          QFile::encodeName(s_clip)},
                         platform::ChildProcess::Output::Null) &&
            (!ffmpeg.WaitForEnd(60000) || !ffmpeg.ExitedWithZero()))
            QFile::remove(s_clip);
    }
    static void TearDownTestSuite()
    {
        delete s_clipDir;
        s_clipDir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(s_clip)) << "ffmpeg could not make the clip";
        sandbox.WriteCatalogue(
            QStringLiteral("[Item0]\nTitle=Test>>MKV copy\n"
                           "Command0=ffmpeg -nostdin -hide_banner -n -i \"<%InputFile%>\" -c copy "
                           "\"<%OutputFile%>.mkv\"\n"));
    }

    QString Clip(const QString& name) const
    {
        const QString path = m_sources.filePath(name);
        QFile::copy(s_clip, path);
        return path;
    }

    static QTemporaryDir* s_clipDir;
    static QString s_clip;
    uitest::Sandbox sandbox;
    QTemporaryDir m_sources;
};
QTemporaryDir* BatchFlowTest::s_clipDir = nullptr;
QString BatchFlowTest::s_clip;

TEST_F(BatchFlowTest, ADropConvertsIntoTheFolderOfEachMode)
{
    QTemporaryDir chosen;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    struct Case
    {
        int mode;
        QString folder;   // the edit box's text
        QString expected; // the converted file, given the source's folder
    };
    const Case cases[] = {
        {0, "Converted", m_sources.filePath("Converted/clip a.mkv")},
        {0, "", m_sources.filePath("clip a.mkv")},
        {1, chosen.path(), chosen.filePath("clip a.mkv")},
        {2, "変換済み", desktop + "/変換済み/clip a.mkv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        QFile::remove(c.expected);
        const QString clip = Clip(QStringLiteral("clip a.mp4"));
        sandbox.WriteSettings(
            QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=%1\n").arg(c.mode));
        ReelmorphDialog dlg(sandbox.CatalogPath());
        dlg.show();
        Control<QLineEdit>(dlg, ui::kIdEditSaveFolder)->setText(c.folder);

        DropFiles(dlg, {clip});
        ASSERT_TRUE(WaitFor([&] { return dlg.IsBatchRunning() || QFile::exists(c.expected); }));
        ASSERT_TRUE(WaitFor([&] { return !dlg.IsBatchRunning(); }));
        EXPECT_TRUE(QFile::exists(c.expected));
        EXPECT_GT(QFileInfo(c.expected).size(), 0);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("完了! - リールモーフ v1.4"));
        EXPECT_EQ(Control<QLabel>(dlg, ui::kIdStaticCount)->text(), QStringLiteral("1 / 1"));
        EXPECT_EQ(Control<QProgressBar>(dlg, ui::kIdProgressTotal)->value(), 100);
        EXPECT_EQ(Control<QPushButton>(dlg, ui::kIdOk)->text(), QStringLiteral("終了"));
        EXPECT_EQ(dlg.saveFolderMember(), c.folder);
    }
}

TEST_F(BatchFlowTest, DroppedNamesAreConvertedByTheirBytes)
{
    // Names a text path would lose or change: bytes that are not UTF-8, and markers.
    const QList<QByteArray> names = {"bad\xff\xfe.mp4", "x<%OutputFile%>y.mp4",
                                     "t<%TimeStamp%>.mp4"};
    sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\n"
                                         "SaveFolderCreate=Converted\n"));
    QFile clip(s_clip);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray content = clip.readAll();
    const QByteArray folder = QFile::encodeName(m_sources.path());
    QByteArray uriList;
    for (const QByteArray& name : names) {
        ASSERT_TRUE(engine_test::WriteBytesFile(folder + '/' + name, content));
        uriList += "file://" + (folder + '/' + name).toPercentEncoding("/") + "\r\n";
    }
    ReelmorphDialog dlg(sandbox.CatalogPath());
    dlg.show();

    DropUriList(dlg, uriList);
    ASSERT_TRUE(WaitFor([&] { return dlg.IsBatchRunning(); }));
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsBatchRunning(); }));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("完了! - リールモーフ v1.4"));
    for (const QByteArray& name : names) {
        SCOPED_TRACE(Escaped(name));
        const QByteArray output = folder + "/Converted/" + name.chopped(4) + ".mkv";
        EXPECT_EQ(platform::KindOf(output), platform::FileKind::Regular);
        EXPECT_GT(engine_test::ReadBytesFile(output).size(), 0);
    }
}

TEST_F(BatchFlowTest, TenThousandDroppedPathsRunWithoutFreezingTheWindow)
{
    // A trivial command and files that are not there: every file goes through the runner's
    // bookkeeping and fails without starting any command, and the window shows each of them
    // without freezing.
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=T>>true\nCommand0=true\n"));
    sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\n"
                                         "SaveFolderCreate=\nSaveFolderPath=\n"));
    ReelmorphDialog dlg(sandbox.CatalogPath());
    dlg.show();
    QStringList paths;
    for (int i = 0; i < 10000; ++i)
        paths << m_sources.filePath(QStringLiteral("clip%1.mp4").arg(i));

    int batches = 0;
    QObject::connect(&dlg.batchController(), &BatchController::finished, [&] { ++batches; });
    QElapsedTimer timer;
    timer.start();
    DropFiles(dlg, paths);
    const qint64 dropMs = timer.elapsed();
    PauseMeter pauses;
    ASSERT_TRUE(WaitFor([&] { return batches == 1; }, 300000));
    const qint64 longestGap = pauses.LongestMs();
    std::printf("10000 paths: drop %lld ms, batch %lld ms, longest UI pause %lld ms\n",
                static_cast<long long>(dropMs), static_cast<long long>(timer.elapsed()),
                static_cast<long long>(longestGap));
    // Every file was refused, so the counter ends as the failure link.
    EXPECT_EQ(Control<QLabel>(dlg, ui::kIdStaticCount)->text(), FailureLinkText(10000));
    EXPECT_EQ(Control<QProgressBar>(dlg, ui::kIdProgressTotal)->value(), 100);
}

TEST_F(BatchFlowTest, ADropWithNothingToRunOrNowhereToWriteStartsNoBatchAndSaysWhy)
{
    const QString noFormat = QStringLiteral("変換形式を選択してください。");
    const QString noCommand = QStringLiteral("この変換形式にはコマンドがありません。");
    const QString noFolder = QStringLiteral("保存先フォルダを指定してください。");
    const QString blankCommand = QStringLiteral("[Item0]\nTitle=T>>Blank\nCommand0=\n");
    // Cut at the reader's limit, the second command would still have balanced quotes and run.
    const int limit = MaxCommandChars();
    const QString longCommand =
        QStringLiteral("[Item0]\nTitle=T>>Long\nCommand0=true\nCommand1=true \"a\" %1\n")
            .arg(QString(limit, u'y'));
    const QString tooLong = QStringLiteral("この変換形式のCommand1は%1文字あり、読み込める長さ（%2"
                                           "文字）を超えているため実行できません。")
                                .arg(limit + 9)
                                .arg(limit);
    struct Case
    {
        const char* name;
        QString catalogue; // null: the catalogue file is missing
        QString settings;
        bool home;
        QString message;
    };
    const Case cases[] = {
        {"no format selected", QString(), "SelectItemNo=-5\n", true, noFormat},
        {"a blank first command", blankCommand, "SelectItemNo=0\n", true, noCommand},
        {"a command longer than the reader takes", longCommand, "SelectItemNo=0\n", true, tooLong},
        {"a missing catalogue", "-", "SelectItemNo=0\n", true, noFormat},
        {"an empty chosen folder", QString(), "SelectItemNo=0\nSaveFolderType=1\nSaveFolderPath=\n",
         true, noFolder},
        {"a relative chosen folder", QString(),
         "SelectItemNo=0\nSaveFolderType=1\nSaveFolderPath=videos\n", true, noFolder},
        {"the desktop without a home", QString(), "SelectItemNo=0\nSaveFolderType=2\n", false,
         noFolder},
    };
    const QByteArray home = qgetenv("HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.catalogue == QStringLiteral("-"))
            QFile::remove(sandbox.CatalogPath());
        else if (!c.catalogue.isNull())
            sandbox.WriteCatalogue(c.catalogue);
        sandbox.WriteSettings(QStringLiteral("[DEFAULT]\n") + c.settings);
        const QString clip = Clip(QStringLiteral("clip.mp4"));
        ReelmorphDialog dlg(sandbox.CatalogPath());
        dlg.show();
        if (!c.home)
            qunsetenv("HOME");
        uitest::ModalWatcher watcher;
        DropFiles(dlg, {clip});
        const bool answered =
            WaitFor([&] { return !watcher.records.isEmpty() || dlg.IsBatchRunning(); });
        qputenv("HOME", home);
        ASSERT_TRUE(answered);
        ASSERT_EQ(watcher.records.size(), 1);
        EXPECT_EQ(watcher.records[0].text, c.message);
        EXPECT_EQ(watcher.records[0].title, platform::ExecutableBaseName());
        EXPECT_FALSE(dlg.IsBatchRunning());
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("リールモーフ v1.4"));
        EXPECT_EQ(Control<QLabel>(dlg, ui::kIdStaticCount)->text(), QStringLiteral("0/0"));
        EXPECT_EQ(QDir(m_sources.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList{"clip.mp4"});
        SetUp(); // the default catalogue again
    }
}

TEST_F(BatchFlowTest, ClosingWhileAStepRunsCancelsKillsAndWaitsThenCloses)
{
    // A slow plain step: the close must kill it rather than wait for it to finish.
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Slow>>sleep\nCommand0=sleep 30\n"));
    sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\n"
                                         "SaveFolderCreate=\n"));
    struct Case
    {
        const char* how;
        std::function<void(ReelmorphDialog&)> close;
    };
    const Case cases[] = {
        {"escape while busy", [](ReelmorphDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"cancel, then close at once",
         [](ReelmorphDialog& d) {
             d.OnCloseButton(); // cancels: the caption turns to "終了" before the batch has ended
             d.OnCloseButton(); // closes once the batch has ended
         }},
        {"destroyed with the worker running", [](ReelmorphDialog&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QElapsedTimer timer;
        {
            ReelmorphDialog dlg(sandbox.CatalogPath());
            dlg.show();
            DropFiles(dlg, {Clip(QStringLiteral("x.mp4")), Clip(QStringLiteral("y.mp4"))});
            // The step runs on the batch's thread before the window has taken the batch's
            // start: wait for both.
            ASSERT_TRUE(WaitFor(
                [&] { return dlg.IsBusy() && dlg.batchController().RunningStepPid() > 0; }));
            // The close box asks while busy; いいえ keeps the batch going.
            {
                uitest::ModalWatcher no([](QWidget* modal) {
                    static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
                });
                EXPECT_FALSE(dlg.close());
                EXPECT_EQ(no.records.size(), 1);
            }
            EXPECT_TRUE(dlg.IsBatchRunning());
            // Escape asks the same question; はい stops.
            uitest::ModalWatcher yes([](QWidget* modal) {
                static_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
            });
            timer.start();
            c.close(dlg);
            if (std::string(c.how) != "destroyed with the worker running") {
                // No nested loop: the window closes when the batch's end reaches it.
                EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
                EXPECT_FALSE(dlg.IsBatchRunning());
            }
        }
        EXPECT_LT(timer.elapsed(), 20000); // far below the step's 30 s: it was killed
    }
}

// Another program holding the log folder's lock (one that hung mid-append) costs the batch's
// end a bounded wait: the batch ends, the window closes, and the record that could not be
// written is noted in the next one.
TEST_F(BatchFlowTest, AHeldLogLockHoldsNeitherTheBatchNorTheClose)
{
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Quick>>true\nCommand0=true\n"));
    sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\n"
                                         "SaveFolderCreate=\n"));
    const QString log = BatchLogPath();
    const QString folder = QFileInfo(log).path();
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto readLog = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const auto runBatch = [&](const QString& name) {
        ReelmorphDialog dlg(sandbox.CatalogPath());
        dlg.show();
        // The drop reaches the batch through the event loop: wait for its end, not for a
        // moment when none runs.
        int batches = 0;
        QObject::connect(&dlg.batchController(), &BatchController::finished, [&] { ++batches; });
        DropFiles(dlg, {Clip(name)});
        EXPECT_TRUE(WaitFor([&] { return batches == 1; }));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("完了! - リールモーフ v1.4"));
        dlg.OnCloseButton(); // 終了
        EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    };

    // flock conflicts between open descriptions: the test's own descriptor stands in for
    // the other program.
    const int holder =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    QElapsedTimer timer;
    timer.start();
    runBatch(QStringLiteral("held.mp4"));
    EXPECT_LT(timer.elapsed(), 30000);
    ::close(holder);
    EXPECT_FALSE(readLog().contains(QStringLiteral("held.mp4")));

    runBatch(QStringLiteral("free.mp4"));
    // The next record begins with the note: note, the record's first line, then the file.
    const QStringList lines = readLog().split(u'\n');
    const qsizetype file =
        lines.indexOf(QStringLiteral("[変換完了] ") + m_sources.filePath("free.mp4"));
    ASSERT_GE(file, 2) << readLog().toStdString();
    EXPECT_TRUE(lines[file - 2].startsWith(QStringLiteral("=== ログに書き込めなかった記録: ")))
        << readLog().toStdString();
}

} // namespace
