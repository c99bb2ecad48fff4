// A step's child killed from outside (another program, the out-of-memory killer): the step
// fails, the file counts as failed, and the batch goes on with the next command and file.
#include "engine/batch_runner.h"
#include "engine_test_support.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

using namespace engine_test;
using testsupport::WaitFor;

namespace {

TEST(KilledChild, SigkillFromOutsideFailsTheFileAndTheBatchGoesOn)
{
    // Each case: the commands (the one to kill touches "<title>.started" and hangs; a later
    // step would leave "<title>.next", but a failed step ends its file) and the titles and
    // statuses of one file.
    const QString hangingEncoder =
        FakeEncoder() + " \"--err=Duration: 00:00:10.00\\n\" \"--pid=<%OutputFile%>.pid\""
                        " \"--touch=<%OutputFile%>.started\" --hang";
    const QString hangingTool =
        FakeTool() + " \"--pid=<%OutputFile%>.pid\" \"--touch=<%OutputFile%>.started\" --hang";
    const QString nextTool = FakeTool() + " \"--touch=<%OutputFile%>.next\"";
    struct Case
    {
        const char* name;
        QStringList commands;
        QStringList perFile;
    };
    const Case cases[] = {
        {"encoder step", {hangingEncoder, nextTool}, {"Status 変換失敗"}},
        {"plain step",
         {FakeEncoder(), hangingTool, nextTool},
         {"Status 変換完了！", "Title Command1実行中", "Title Command1実行失敗"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        RecordingView view;
        view.SetMode(1);
        view.m_folder = dir.path();
        view.m_formatNo = 2;
        const int fdsBefore = OpenDescriptorCount();
        const QStringList files = {dir.filePath("a.avi"), dir.filePath("b.avi")};
        for (const QString& file : files)
            WriteFile(file, "source");
        const QString catalogue = WriteCatalogue(dir.path(), 2, c.commands);

        BackgroundBatch batch(view, catalogue, Argv(files));
        for (const QString title : {"a", "b"}) {
            SCOPED_TRACE(title.toStdString());
            const QString started = dir.filePath(title + ".started");
            ASSERT_TRUE(WaitFor([&] { return QFile::exists(started); }));
            QFile pidFile(dir.filePath(title + ".pid"));
            ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
            const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
            ASSERT_GT(pid, 0);
            // Someone else's kill: the child alone, not its group, and no cancel.
            ASSERT_EQ(::kill(pid, SIGKILL), 0);
        }
        batch.Wait();
        EXPECT_FALSE(QFile::exists(dir.filePath("a.next")));
        EXPECT_FALSE(QFile::exists(dir.filePath("b.next")));

        EXPECT_EQ(view.Calls({"Status", "Title"}),
                  c.perFile + c.perFile + QStringList{"Status 完了! (2件失敗)"});
        EXPECT_EQ(view.Calls().last(2), (QStringList{"EnableControls 1", "BringToFront"}));
        EXPECT_EQ(batch.Observer().Ended().summary.end, BatchSummary::End::Finished);
        EXPECT_TRUE(NoChildLeft());
        EXPECT_EQ(OpenDescriptorCount(), fdsBefore);
    }
}

} // namespace
