// The batch log: what one record says, how bytes that are not UTF-8 are shown, where the log
// goes, its rotation, and that a log that cannot be written is only skipped.
#include "engine/batch_log.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine_test;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(BatchLog, ShowsBytesThatAreNotUtf8AsEscapes)
{
    const struct
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"/m/動画 1.mp4", "/m/動画 1.mp4"},
        {"bad\xff\xfe.mp4", "bad\\xFF\\xFE.mp4"},
        {"overlong\xc0\xaf", "overlong\\xC0\\xAF"},
        {"surrogate\xed\xa0\x80", "surrogate\\xED\\xA0\\x80"},
        {"cut \xe5\x8b", "cut \\xE5\\x8B"},
        {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xF4\\x90\\x80\\x80"},
        {"line\nbreak\r\x7f", "line\\x0Abreak\\x0D\\x7F"},
        {"\xf0\x9f\x8e\xac ok", "\U0001F3AC ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogText(c.bytes), c.text) << c.bytes.toStdString();
}

TEST(BatchLog, RecordSaysWhatCameOfEveryFileAndWhy)
{
    const QDateTime start(QDate(2025, 3, 5), QTime(7, 8, 9));
    BatchRecord record{start, QStringLiteral("動画 >> 携帯"), {}, {}};
    record.files.append(
        {"/m/a.mp4", "/m/Converted/a", FileResult::Converted, start, 2500, {}, {}, {}});
    record.files.append({"/m/b\xff.avi",
                         "/m/Converted/b\xff",
                         FileResult::Failed,
                         start.addSecs(3),
                         1000,
                         QStringLiteral("Command0 (ffmpeg): 終了コード 1"),
                         "frame=1 time=0\rframe=2 time=1\r/m/b\xff.avi: Invalid data\n\n"
                         "Conversion failed!\n",
                         {}});
    record.files.append(
        {"/m/c.mp4", "/m/Converted/c", FileResult::Cancelled, start.addSecs(5), 400, {}, {}, {}});
    record.files.append({"/m/d.mp4", "/m/Converted/d", FileResult::Cancelled, {}, 0, {}, {}, {}});
    // What was made is named whole, with its extension.
    record.files[0].outputs = {"/m/Converted/a.mp4", "/m/Converted/a.jpg"};

    EXPECT_EQ(FormatBatchRecord(record),
              QStringLiteral("=== 2025-03-05 07:08:09  変換形式: 動画 >> 携帯  (4件)\n"
                             "[変換完了] /m/a.mp4\n"
                             "    出力先: /m/Converted/a.mp4\n"
                             "    出力先: /m/Converted/a.jpg\n"
                             "    時間: 07:08:09 - 07:08:11 (2.5秒)\n"
                             "[失敗] /m/b\\xFF.avi\n"
                             "    出力先: /m/Converted/b\\xFF\n"
                             "    時間: 07:08:12 - 07:08:13 (1.0秒)\n"
                             "    理由: Command0 (ffmpeg): 終了コード 1\n"
                             "    | frame=1 time=0\n"
                             "    | frame=2 time=1\n"
                             "    | /m/b\\xFF.avi: Invalid data\n"
                             "    | Conversion failed!\n"
                             "[キャンセル] /m/c.mp4\n"
                             "    出力先: /m/Converted/c\n"
                             "    時間: 07:08:14 - 07:08:14 (0.4秒)\n"
                             "[キャンセル] /m/d.mp4\n"
                             "    出力先: /m/Converted/d\n"
                             "    時間: 未実行\n"
                             "=== 結果: 変換完了 1件, 失敗 1件, キャンセル 2件\n\n"));
}

TEST(BatchLog, LivesInTheStateFolder)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const struct
    {
        QByteArray xdg;
        QString path;
    } cases[] = {
        {"/s/state", "/s/state/Reelmorph/reelmorph.log"},
        {"", QDir::homePath() + "/.local/state/Reelmorph/reelmorph.log"},
        {"relative/state", QDir::homePath() + "/.local/state/Reelmorph/reelmorph.log"},
    };
    for (const auto& c : cases) {
        qputenv("XDG_STATE_HOME", c.xdg);
        EXPECT_EQ(BatchLogPath(), c.path) << c.xdg.toStdString();
    }
    qputenv("XDG_STATE_HOME", saved);
}

TEST(BatchLog, AppendsAndRotatesPastOneMebibyte)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("state/Reelmorph/reelmorph.log");
    EXPECT_TRUE(AppendBatchLog(log, "first\n"));
    EXPECT_TRUE(AppendBatchLog(log, "二つ目\n"));
    EXPECT_EQ(ReadAll(log), "first\n二つ目\n");

    const QByteArray big(1024 * 1024, 'x');
    WriteFile(log, big); // exactly 1 MiB: not past it yet
    EXPECT_TRUE(AppendBatchLog(log, "a\n"));
    EXPECT_EQ(ReadAll(log).size(), big.size() + 2);
    EXPECT_FALSE(QFile::exists(log + ".1"));
    WriteFile(log + ".1", "older");
    EXPECT_TRUE(AppendBatchLog(log, "b\n"));
    EXPECT_EQ(ReadAll(log), "b\n");
    EXPECT_EQ(ReadAll(log + ".1"), big + "a\n");
}

TEST(BatchLog, ALogThatCannotBeWrittenIsSkippedAtOnce)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        std::function<void(const QString& log)> prepare;
    } cases[] = {
        {"folder is a file",
         [](const QString& log) {
             const QString folder = QFileInfo(log).path();
             QDir().mkpath(QFileInfo(folder).path());
             WriteFile(folder, "x");
         }},
        {"log is a folder", [](const QString& log) { QDir().mkpath(log); }},
        {"log is a FIFO",
         [](const QString& log) {
             QDir().mkpath(QFileInfo(log).path());
             ::mkfifo(QFile::encodeName(log).constData(), 0644);
         }},
        // A link planted at the log's path must not have the record appended where it points.
        {"log is a link to a file",
         [&](const QString& log) {
             QDir().mkpath(QFileInfo(log).path());
             WriteFile(dir.filePath("target"), "kept\n");
             QFile::link(dir.filePath("target"), log);
         }},
        {"log is a dangling link",
         [&](const QString& log) {
             QDir().mkpath(QFileInfo(log).path());
             QFile::link(dir.filePath("made-by-the-link"), log);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = dir.filePath(QStringLiteral("%1/Reelmorph/reelmorph.log").arg(++n));
        c.prepare(log);
        // A FIFO without a reader must fail at once, not wait for one.
        EXPECT_FALSE(AppendBatchLog(log, "record\n"));
    }
    EXPECT_FALSE(AppendBatchLog(QString(), "record\n"));
    EXPECT_EQ(ReadAll(dir.filePath("target")), "kept\n");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("made-by-the-link")));
}

// Another program holding the log folder's lock (one that hung mid-append) costs a bounded
// wait; the record is dropped, and the next one written says so.
TEST(BatchLog, AHeldLockDropsTheRecordInBoundedTimeAndTheNextRecordSaysSo)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("Reelmorph/reelmorph.log");
    // Written first, so that records dropped by earlier tests of this process are accounted.
    ASSERT_TRUE(AppendBatchLog(log, "before\n"));
    const QByteArray before = ReadAll(log);

    // flock conflicts between open descriptions, so a descriptor of the test's own stands in
    // for the other program.
    const int holder =
        ::open(QFile::encodeName(QFileInfo(log).path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(AppendBatchLog(log, "held\n"));
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_FALSE(AppendBatchLog(log, "held again\n"));
    ::close(holder);

    EXPECT_TRUE(AppendBatchLog(log, "after\n"));
    EXPECT_EQ(ReadAll(log), before + "=== ログに書き込めなかった記録: 2件\nafter\n");
    // Said once: the record after it is plain again.
    EXPECT_TRUE(AppendBatchLog(log, "later\n"));
    EXPECT_EQ(ReadAll(log), before + "=== ログに書き込めなかった記録: 2件\nafter\nlater\n");
}

} // namespace
