// How failures end a file with fake programs: the start failure's one box and its reason, an
// encoder that exits 0 after a failure, the record of every file, and the title after a cancel
// whenever it comes.
#include "engine/batch_runner.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace engine_test;

namespace {

// googletest builds a new fixture for each TEST_F, not for each row of a case table, so the rows
// of one test share m_dir and whatever earlier rows left in it. Sources and the catalogue lie
// directly in the folder, outputs under out/.
class FailureFlowTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Source(const QString& name) const
    {
        WriteFile(Path(name), "source");
        return Path(name);
    }
    // Runs `commands` for `files` into <dir>/out (mode 1) and returns the view's calls.
    void Run(RecordingView& view, const QStringList& commands, const QStringList& files)
    {
        // Made on every run, since two of the tests delete out/ before each case.
        QDir().mkpath(Path("out"));
        view.SetMode(1);
        view.m_folder = Path("out");
        // Must equal the item number given to WriteCatalogue below: the plan reads its commands
        // from the section of the view's format number. RunBatch returns once the batch has ended,
        // so callers check a finished state.
        view.m_formatNo = 3;
        RunBatch(view, WriteCatalogue(m_dir.path(), 3, commands), Argv(files));
    }
    // A log that can't be opened reads as empty, which makes a comparison with a non-empty record
    // fail.
    QByteArray LogBytes() const
    {
        QFile f(QDir::homePath() + "/.local/state/Reelmorph/reelmorph.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(FailureFlowTest, AStartFailureShowsOneBoxWithItsReasonAndTheBatchGoesOn)
{
    const QString missing = Path("bin/ffmpeg-missing");
    const QString notExecutable = Path("ffmpeg-not-executable");
    // A plain write sets no execute bit, so the file exists but starting it gives "Permission
    // denied".
    WriteFile(notExecutable, "x");
    // Leaves a marker such as out/a.post, so its absence shows that the step after the failed one
    // didn't run.
    const QString post = FakeTool() + " \"--touch=<%OutputFile%>.post\"";
    const struct
    {
        const char* name;
        QString command;
        QString reason; // the box's second line and, after "Command0: ", the log's reason
    } cases[] = {
        {"program not found", missing + " -i \"<%InputFile%>\"",
         "プログラムが見つかりません: " + missing},
        {"unbalanced quote", FakeEncoder() + " -i \"<%InputFile%>",
         "コマンドの引用符が閉じていません"},
        {"not executable", notExecutable,
         "起動できません: " + notExecutable + " (Permission denied)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView view;
        const QStringList files = {Source("a.avi"), Source("b.avi"), Source("c.avi")};
        Run(view, {c.command, post}, files);

        // The whole list is compared: three files fail to start, yet the batch may show just one
        // box.
        EXPECT_EQ(view.Calls({"Warning"}),
                  QStringList{"Warning ffmpegの起動に失敗しました\n" + c.reason + "|確認"});
        EXPECT_EQ(view.Calls({"Status"}).last(), "Status 完了! (3件失敗)");
        EXPECT_EQ(view.Record().count("    理由: Command0: " + c.reason + "\n"), 3);
        // Only the end is compared, because the log may hold text from earlier batches.
        EXPECT_TRUE(LogBytes().endsWith(view.Record().toUtf8()));
        for (const QString& name : QStringList{"a", "b", "c"})
            EXPECT_FALSE(QFile::exists(Path("out/" + name + ".post"))) << "post-step ran";
    }
}

TEST_F(FailureFlowTest, AFailedStepEndsItsFileRemovesItsOutputAndSaysWhy)
{
    const QString post = FakeTool() + " \"--touch=<%OutputFile%>.post\"";
    const QString create = " --output \"<%OutputFile%>.mp4\"";
    // In the write failure row the \r ends the progress text, so the reason holds only what
    // follows it, without "frame=1 time=0".
    const struct
    {
        const char* name;
        QString command;
        QString reason;
        QString tailLine; // a line the record's tail must show ("" for none)
    } cases[] = {
        {"exit status", FakeEncoder() + create + " \"--err=Invalid data found\\n\" --exit=1",
         "Command0: 終了コード 1", "    | Invalid data found\n"},
        {"signal", FakeEncoder() + create + " --signal=11", "Command0: シグナル SIGSEGV で終了",
         ""},
        {"write failure with exit 0",
         FakeEncoder() + create +
             " \"--err=frame=1 time=0\\rError writing trailer of x: No space "
             "left on device\\n\" --exit=0",
         "Command0: ffmpegのエラー: Error writing trailer of x: No space left on device",
         "    | Error writing trailer of x: No space left on device\n"},
        {"no output with exit 0", FakeEncoder() + " \"<%OutputFile%>\"",
         "Command0: 出力ファイルが作られていません: " + Path("out/a") + "*", ""},
        {"plain step", FakeTool() + create + " --exit=3", "Command0: 終了コード 3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A leftover a.mp4 or a.post from the row before would upset the checks below, and would
        // pass for output in the row whose encoder writes none.
        QDir(Path("out")).removeRecursively();
        RecordingView view;
        Run(view, {c.command, post}, {Source("a.avi")});

        EXPECT_FALSE(QFile::exists(Path("out/a.mp4"))) << "the partial output stays";
        EXPECT_FALSE(QFile::exists(Path("out/a.post"))) << "the post-step ran";
        EXPECT_EQ(view.Calls({"Status"}).last(), "Status 完了! (1件失敗)");
        // Matches the entire call, so a "Record 1 forgotten 2" would not count.
        EXPECT_EQ(view.Calls().count("Record 1"), 1);
        const QString record = view.Record();
        EXPECT_TRUE(record.contains("[失敗] " + Path("a.avi") + "\n")) << record.toStdString();
        EXPECT_TRUE(record.contains("    理由: " + c.reason + "\n")) << record.toStdString();
        // An empty tailLine means nothing is checked, not that the record has no tail.
        if (!c.tailLine.isEmpty()) {
            EXPECT_TRUE(record.contains(c.tailLine)) << record.toStdString();
        }
    }
}

TEST_F(FailureFlowTest, TheTitleEndsOnCancelledWheneverTheCancelComes)
{
    const QString encode = FakeEncoder() + " --output \"<%OutputFile%>.mp4\"";
    const QString plain = FakeTool() + " --exit=0";
    const struct
    {
        const char* name;
        // Compared with the full text of the recorded call, so it must match exactly.
        QString cancelAfter; // the call after which the user cancels
        QStringList results; // each file's result in the record
    } cases[] = {
        // The file's post-step never runs, so the file counts as cancelled.
        {"right after a successful encode", "Status 変換完了！", {"キャンセル", "キャンセル"}},
        {"right after a plain step", "Title Command1実行完了", {"変換完了", "キャンセル"}},
        {"between two files", "Count 2 / 2", {"変換完了", "キャンセル"}},
        {"before the first file", "Total 0", {"キャンセル", "キャンセル"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Path("out")).removeRecursively();
        RecordingView view;
        // Runs inside the batch, straight after the call is recorded and with the view's lock
        // released, so the cancel lands at the same point on each run. RunBatch sets m_cancel
        // before it starts the runner and clears it afterwards.
        view.m_onCall = [&](const QString& call) {
            if (call == c.cancelAfter)
                view.m_cancel();
        };
        Run(view, {encode, plain}, {Source("a.avi"), Source("b.avi")});

        // Both kinds are listed in call order, so a title set after the cancelled status would
        // become the last entry and fail the check.
        const QStringList statuses = view.Calls({"Status", "Title"});
        EXPECT_EQ(statuses.last(), "Status キャンセルしました")
            << statuses.join(" | ").toStdString();
        EXPECT_FALSE(view.Calls().contains("EnableControls 1"));
        // In every row the cancel comes before the second file's encode; a.mp4 isn't checked, as
        // the first file's result differs between rows.
        EXPECT_FALSE(QFile::exists(Path("out/b.mp4")));
        QStringList results;
        // A file's entry starts with its result in brackets at column 0, while reason and tail
        // lines are indented and so skipped. For "[失敗] /x/a.avi" the bracket closes at index 3,
        // and mid(1, 2) gives "失敗".
        for (const QString& line : view.Record().split('\n'))
            if (line.startsWith('['))
                results.append(line.mid(1, line.indexOf(']') - 1));
        EXPECT_EQ(results, c.results) << view.Record().toStdString();
    }
}

} // namespace
