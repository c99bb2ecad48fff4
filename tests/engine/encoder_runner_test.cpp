// The encoder and plain steps with fake programs: progress, failures, cancel, leaks.
#include "engine/command_step.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <thread>
#include <unistd.h>

using namespace engine_test;

namespace {

CExpandedCommand Command(const QStringList& args)
{
    CExpandedCommand c;
    c.args = Argv(args);
    c.strText = args.join(u' ');
    c.bSplitOk = true;
    return c;
}

// Polls until `path` exists (a fake's "started" marker).
bool WaitForFile(const QString& path, int msec = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path)) {
        if (t.elapsed() > msec)
            return false;
        ::usleep(5000);
    }
    return true;
}

TEST(RunEncoder, ShowsProgressFromTheEncoderOutput)
{
    const struct
    {
        const char* name;
        QStringList actions;
        QStringList expected;
    } cases[] = {
        {"seconds and clock forms, carriage-return records",
         {"--err=  Duration: 00:00:10.00, start: 0.0\\n", "--drained",
          "--err=frame=1 size=1kB time=2.5 x\\r", "--drained",
          "--err=frame=2 size=1kB time=00:00:04.00 x\\rframe=3 size=1kB time=00:00:06.00 x\\r",
          "--drained"},
         {"Progress 0", "Status 25%完了", "Progress 25", "Status 60%完了", "Progress 60",
          "Status 変換完了！", "Progress 100"}},
        {"no duration",
         {"--err=frame=1 size=1kB time=00:00:04.00 x\\r", "--drained",
          "--err=frame=1 size=1kB time=00:00:05.00 x\\r"},
         {"Progress 0", "Status 0%完了", "Progress 0", "Status 0%完了", "Progress 0",
          "Status 変換完了！", "Progress 100"}},
        {"duration in a later chunk",
         {"--err=banner\\n", "--drained", "--err=Duration: 00:00:08.00\\n", "--drained",
          "--err=size=1 time=00:00:02.00 \\n"},
         {"Progress 0", "Status 25%完了", "Progress 25", "Status 変換完了！", "Progress 100"}},
        {"non-zero exit",
         {"--err=Duration: 00:00:08.00\\n", "--exit=1"},
         {"Progress 0", "Status 変換失敗", "Progress 100"}},
        {"killed by a signal", {"--signal=11"}, {"Progress 0", "Status 変換失敗", "Progress 100"}},
    };
    for (const auto& c : cases) {
        CBatchState state;
        CRecordingView view(state);
        const StepResult r =
            RunCommand(Command(QStringList{FakeEncoder()} + c.actions), view, state, 0).result;
        EXPECT_EQ(view.Calls(), c.expected) << c.name;
        EXPECT_EQ(r, c.expected.at(c.expected.size() - 2) == "Status 変換完了！"
                         ? StepResult::Ok
                         : StepResult::Failed)
            << c.name;
        EXPECT_EQ(state.Process(), 0);
    }
}

TEST(RunEncoder, SaysWhyTheEncoderCouldNotStart)
{
    QTemporaryDir dir;
    const QString notExecutable = dir.filePath("ffmpeg-not-executable");
    WriteFile(notExecutable, "x");
    CExpandedCommand unterminated;
    unterminated.strText = "ffmpeg -i 'x";
    const struct
    {
        CExpandedCommand command;
        int nStartError;
    } cases[] = {{Command({dir.filePath("ffmpeg-missing"), "-i", "x"}), ENOENT},
                 {Command({notExecutable}), EACCES},
                 {unterminated, 0}};
    for (const auto& c : cases) {
        CBatchState state;
        CRecordingView view(state);
        const CStepOutcome outcome = RunCommand(c.command, view, state, 0);
        EXPECT_EQ(outcome.result, StepResult::Failed);
        EXPECT_EQ(outcome.end, CStepOutcome::End::NotStarted);
        EXPECT_EQ(outcome.nStartError, c.nStartError);
        // The batch shows the box, once, with the reason.
        EXPECT_EQ(view.Calls(), QStringList{"Progress 0"}) << c.command.strText.toStdString();
    }
}

TEST(RunCommand, PlainAndRegistrationStepsShowTheirOwnTexts)
{
    QTemporaryDir dir;
    const struct
    {
        CExpandedCommand command;
        int k;
        StepResult result;
        QStringList expected;
    } cases[] = {
        {Command({FakeTool(), "--sleep=20"}),
         2,
         StepResult::Ok,
         {"Progress 0", "Title Command2実行中", "Progress 100", "Title Command2実行完了"}},
        {Command({FakeTool(), "AddiTunes"}),
         1,
         StepResult::Ok,
         {"Progress 0", "Title iTunesに登録中", "Progress 100", "Title iTunesに登録完了"}},
        {Command({FakeTool(), "addiTunes"}),
         0,
         StepResult::Ok, // other letter case: plain
         {"Progress 0", "Title Command0実行中", "Progress 100", "Title Command0実行完了"}},
        {Command({FakeTool(), "--exit=3"}),
         1,
         StepResult::Failed,
         {"Progress 0", "Title Command1実行中", "Progress 100", "Title Command1実行失敗"}},
        {Command({dir.filePath("missing-tool")}),
         4,
         StepResult::Failed,
         {"Progress 0", "Title Command4実行中", "Progress 100", "Title Command4実行失敗"}},
        {Command({FakeTool(), "AddiTunes", "--signal=9"}),
         0,
         StepResult::Failed,
         {"Progress 0", "Title iTunesに登録中", "Progress 100", "Title iTunesに登録失敗"}},
        // Both words: an encoder step.
        {Command({FakeEncoder(), "AddiTunes"}),
         0,
         StepResult::Ok,
         {"Progress 0", "Status 変換完了！", "Progress 100"}},
    };
    for (const auto& c : cases) {
        CBatchState state;
        CRecordingView view(state);
        EXPECT_EQ(RunCommand(c.command, view, state, c.k).result, c.result)
            << c.command.strText.toStdString();
        EXPECT_EQ(view.Calls(), c.expected) << c.command.strText.toStdString();
    }
}

// The cancel button as the window does it: kill the child's group, then set the flag.
void PressCancel(CBatchState& state)
{
    state.KillProcess();
    state.m_lCancel.store(1);
}

TEST(RunCommand, CancelEndsStubbornChildrenAndTheirGrandchildren)
{
    QTemporaryDir dir;
    const QString started = dir.filePath("started");
    const QString pidFile = dir.filePath("grandchild");
    const struct
    {
        const char* name;
        QStringList args;
    } cases[] = {
        {"encoder ignoring SIGTERM",
         {FakeEncoder(), "--ignore-term", "--touch=" + started, "--hang"}},
        {"encoder flooding both pipes",
         {FakeEncoder(), "--touch=" + started, "--out-bytes=8000000", "--err-bytes=8000000"}},
        {"encoder with a grandchild holding the pipes",
         {FakeEncoder(), "--grandchild=" + pidFile, "--touch=" + started, "--hang"}},
        {"plain step with a grandchild",
         {FakeTool(), "--grandchild=" + pidFile, "--touch=" + started, "--hang"}},
    };
    for (const auto& c : cases) {
        QFile::remove(started);
        QFile::remove(pidFile);
        CBatchState state;
        CRecordingView view(state);
        StepResult result = StepResult::Ok;
        std::thread worker([&] { result = RunCommand(Command(c.args), view, state, 0).result; });
        ASSERT_TRUE(WaitForFile(started)) << c.name;
        const pid_t grandchild = QFile::exists(pidFile) ? [&] {
            QFile f(pidFile);
            f.open(QIODevice::ReadOnly);
            return pid_t(f.readAll().toInt());
        }() : 0;
        ::usleep(100000);
        PressCancel(state);
        worker.join();
        EXPECT_EQ(result, StepResult::Cancelled) << c.name;
        EXPECT_TRUE(view.Calls().contains("Status キャンセルしました")) << c.name;
        EXPECT_FALSE(view.Calls().contains("Status 変換完了！")) << c.name;
        if (grandchild > 0) {
            for (int i = 0; i < 500 && ProcessAlive(grandchild); ++i)
                ::usleep(10000);
            EXPECT_FALSE(ProcessAlive(grandchild)) << c.name;
        }
        EXPECT_EQ(state.Process(), 0);
    }
    EXPECT_TRUE(NoChildLeft());
}

TEST(RunCommand, AStepStartedAfterTheCancelEndsAtOnce)
{
    CBatchState state;
    CRecordingView view(state);
    state.m_lCancel.store(1); // pressed between two steps, with no child to kill
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(RunCommand(Command({FakeTool(), "--hang"}), view, state, 1).result,
              StepResult::Cancelled);
    EXPECT_EQ(RunCommand(Command({FakeEncoder(), "--hang"}), view, state, 1).result,
              StepResult::Cancelled);
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(RunCommand, ACancelFlagWhoseKillMissedTheChildStillEndsIt)
{
    QTemporaryDir dir;
    for (const QString& program : {FakeTool(), FakeEncoder()}) {
        const QString started = dir.filePath("started");
        QFile::remove(started);
        CBatchState state;
        CRecordingView view(state);
        StepResult result = StepResult::Ok;
        std::thread worker([&] {
            result = RunCommand(Command({program, "--touch=" + started, "--hang"}), view, state, 0)
                         .result;
        });
        ASSERT_TRUE(WaitForFile(started));
        state.m_lCancel.store(1); // the kill came before the child was recorded
        worker.join();
        EXPECT_EQ(result, StepResult::Cancelled) << program.toStdString();
    }
    EXPECT_TRUE(NoChildLeft());
}

TEST(RunCommand, LeavesNoChildAndNoDescriptorAfterManyRuns)
{
    QTemporaryDir dir;
    CBatchState state;
    CRecordingView warmup(state);
    RunCommand(Command({FakeEncoder(), "--err=x"}), warmup, state, 0);
    const int before = OpenDescriptorCount();
    for (int i = 0; i < 200; ++i) {
        CRecordingView view(state);
        switch (i % 5) {
        case 0:
            RunCommand(Command({FakeEncoder(), "--err=Duration: 0:0:1.0\\n", "--out-bytes=20000"}),
                       view, state, 0);
            break;
        case 1:
            RunCommand(Command({FakeEncoder(), "--exit=2"}), view, state, 0);
            break;
        case 2:
            RunCommand(Command({FakeTool(), "--err-bytes=100000"}), view, state, 0);
            break;
        case 3:
            RunCommand(Command({dir.filePath("ffmpeg-missing")}), view, state, 0);
            break;
        case 4: {
            std::thread cancel([&] {
                while (state.Process() == 0)
                    ::usleep(1000);
                state.KillProcess();
            });
            RunCommand(Command({FakeTool(), "--hang"}), view, state, 0);
            cancel.join();
            break;
        }
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
    EXPECT_TRUE(NoChildLeft());
}

} // namespace
