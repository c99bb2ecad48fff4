// Failures with the real ffmpeg on real files: the file ends at the failed encode, nothing
// half-written stays, an existing output is untouched, and the log says why. A full disk is a
// small tmpfs mounted in a mount namespace of the test's own.
#include "engine/batch_runner.h"
#include "engine_test_support.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace engine_test;

namespace {

bool MakeClip(const QString& path, const QString& size, int seconds, const QString& quality)
{
    QProcess p;
    p.start("ffmpeg",
            {"-nostdin",  "-hide_banner",
             "-loglevel", "error",
             "-f",        "lavfi",
             "-i",        QString("testsrc=size=%1:rate=25:duration=%2").arg(size).arg(seconds),
             "-f",        "lavfi",
             "-i",        QString("sine=frequency=440:duration=%1").arg(seconds),
             "-c:v",      "mpeg4",
             "-q:v",      quality,
             "-c:a",      "aac",
             "-shortest", path});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

// Runs `fn` on a thread of its own with a tmpfs of `kib` KiB mounted on `folder` in a private
// mount namespace; the mount ends with the thread. False when the machine does not allow it.
bool RunWithSmallDisk(const QString& folder, qint64 kib, const std::function<void()>& fn)
{
    bool ran = false;
    std::thread thread([&] {
        const QByteArray native = QFile::encodeName(folder);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", native.constData(), "tmpfs", 0, options.constData()) != 0)
            return;
        ran = true;
        fn();
        ::umount(native.constData());
    });
    thread.join();
    return ran;
}

QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class FailureRealFfmpegTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_bOk = MakeClip(s_dir->filePath("small.mp4"), "160x120", 4, "5") &&
                MakeClip(s_dir->filePath("big.mp4"), "320x240", 8, "3");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_bOk) << "ffmpeg could not make the clips"; }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Clip(const QString& clip, const QString& name) const
    {
        QFile::copy(s_dir->filePath(clip), Path(name));
        return Path(name);
    }
    QString Catalogue(const QStringList& commands) const
    {
        return WriteCatalogue(m_dir.path(), 4, commands);
    }
    static void Prepare(RecordingView& view, const QString& outFolder)
    {
        view.m_formatNo = 4;
        view.SetMode(1);
        view.m_folder = outFolder;
    }
    static QByteArray LogBytes()
    {
        QFile f(QDir::homePath() + "/.local/state/Reelmorph/reelmorph.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QTemporaryDir* s_dir;
    static bool s_bOk;
    QTemporaryDir m_dir;
};
QTemporaryDir* FailureRealFfmpegTest::s_dir = nullptr;
bool FailureRealFfmpegTest::s_bOk = false;

TEST_F(FailureRealFfmpegTest, AFailedEncodeEndsItsFileLeavesNothingAndSaysWhy)
{
    const QString post = FakeTool() + " \"--touch=<%OutputFile%>.post\"";
    const QString encode = "ffmpeg -nostdin -hide_banner -n -i \"<%InputFile%>\" %1 "
                           "\"<%OutputFile%>.mp4\"";
    const struct
    {
        const char* name;
        QString clip;       // "" for a source that is not a video
        QString options;    // ffmpeg's output options
        QByteArray already; // an output that exists before the batch ("" for none)
        qint64 diskPercent; // the output folder is a tmpfs this big (% of the source); 0: none
        QString reason;     // what the record's reason starts with, after "Command0: "
        QString tail;       // what the record's tail must hold
    } cases[] = {
        {"broken input", "", "-c:v mpeg4 -c:a aac", "", 0, "終了コード 1",
         "Invalid data found when processing input"},
        {"missing encoder", "small.mp4", "-c:v reelmorph_no_such_encoder", "", 0, "終了コード",
         "Unknown encoder"},
        {"output already there", "small.mp4", "-c copy", "an earlier output", 0, "終了コード 1",
         "already exists"},
        // ffmpeg 5.1 exits 0 here: everything fits but the trailer.
        {"stream copy onto a full disk", "big.mp4", "-c copy", "", 85,
         "ffmpegのエラー: Error writing trailer", "No space left on device"},
        {"re-encode onto a full disk", "big.mp4", "-c:v mpeg4 -q:v 1 -c:a aac", "", 85, "",
         "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = Path(QString("out-%1").arg(&c - cases));
        ASSERT_TRUE(QDir().mkpath(out));
        const QString source =
            c.clip.isEmpty() ? Path("broken.mp4") : Clip(c.clip, QString("%1.mp4").arg(&c - cases));
        if (c.clip.isEmpty())
            WriteFile(source, QByteArray(20000, 'x'));
        const QString output = out + "/" + QFileInfo(source).completeBaseName() + ".mp4";
        if (!c.already.isEmpty())
            WriteFile(output, c.already);
        const QByteArray sourceSum = Checksum(source);

        RecordingView view;
        Prepare(view, out);
        const QString catalogue = Catalogue({encode.arg(c.options), post});
        const auto run = [&] { RunBatch(view, catalogue, Argv({source})); };
        if (c.diskPercent == 0) {
            run();
        } else if (!RunWithSmallDisk(out, QFileInfo(source).size() * c.diskPercent / 100 / 1024,
                                     [&] {
                                         run();
                                         // Checked while the small disk is still mounted.
                                         EXPECT_EQ(FolderEntries(out), QStringList());
                                     })) {
            GTEST_SKIP() << "no private tmpfs mount on this machine";
        }

        EXPECT_EQ(view.Calls({"Status"}).last(2),
                  (QStringList{"Status 変換失敗", "Status 完了! (1件失敗)"}));
        EXPECT_EQ(Checksum(source), sourceSum);
        if (c.already.isEmpty()) {
            EXPECT_EQ(FolderEntries(out), QStringList()) << "a partial output or the post-step";
        } else {
            EXPECT_EQ(FolderEntries(out), QStringList{QFileInfo(output).fileName()});
            QFile f(output);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.already);
        }
        const QString record = view.Record();
        EXPECT_TRUE(record.contains("[失敗] " + source + "\n")) << record.toStdString();
        EXPECT_TRUE(record.contains("    理由: Command0: " + c.reason)) << record.toStdString();
        EXPECT_TRUE(record.contains(c.tail)) << record.toStdString();
        EXPECT_TRUE(LogBytes().endsWith(record.toUtf8()));
    }
}

TEST_F(FailureRealFfmpegTest, ACancelHalfwayLeavesNoPartialOutputAndARedropConverts)
{
    // -re paces the input at its own rate, so the encode takes about the clip's 4 seconds.
    const QString catalogue = Catalogue({"ffmpeg -nostdin -hide_banner -n -re -i \"<%InputFile%>\" "
                                         "-c:v mpeg4 -c:a aac \"<%OutputFile%>.mp4\"",
                                         FakeTool() + " \"--touch=<%OutputFile%>.post\""});
    const QString a = Clip("small.mp4", "a.mp4");
    const QString b = Clip("small.mp4", "b.mp4");
    const QString out = Path("out");
    ASSERT_TRUE(QDir().mkpath(out));

    RecordingView view;
    Prepare(view, out);
    std::atomic<bool> halfway{false};
    view.m_onCall = [&](const QString& call) {
        if (call.startsWith("Status ") && call.endsWith("%完了") &&
            call.mid(7).section('%', 0, 0).toInt() >= 40)
            halfway = true;
    };
    BackgroundBatch batch(view, catalogue, Argv({a, b}));
    ASSERT_TRUE(testsupport::WaitFor([&] { return halfway || batch.Done(); }, 60000));
    ASSERT_TRUE(halfway) << view.Calls({"Status"}).join(" | ").toStdString();
    EXPECT_TRUE(QFile::exists(out + "/a.mp4")) << "ffmpeg writes as it goes";
    batch.Cancel(); // the cancel button
    batch.Wait();

    EXPECT_EQ(view.Calls({"Status", "Title"}).last(), "Status キャンセルしました");
    EXPECT_EQ(FolderEntries(out), QStringList());
    EXPECT_TRUE(view.Record().contains("[キャンセル] " + a + "\n"));
    EXPECT_TRUE(view.Record().contains("[キャンセル] " + b + "\n    出力先: \n    時間: 未実行\n"));
    EXPECT_TRUE(NoChildLeft());

    // The same drop again converts both: no leftover makes -n refuse.
    RecordingView again;
    Prepare(again, out);
    RunBatch(again, catalogue, Argv({a, b}));
    EXPECT_EQ(again.Calls({"Status"}).last(), "Status 完了!");
    EXPECT_EQ(FolderEntries(out), (QStringList{"a.mp4", "a.post", "b.mp4", "b.post"}));
    EXPECT_EQ(again.Record().count("[変換完了]"), 2);
}

} // namespace
