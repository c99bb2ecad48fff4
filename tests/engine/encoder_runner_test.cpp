// The encoder and plain steps with fake programs: progress, failures, cancel, leaks.
#include "engine/command_step.h"
#include "engine_test_support.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <csignal>
#include <thread>
#include <unistd.h>

using namespace engine_test;
using testsupport::WaitFor;

namespace {

// Builds a command from ready arguments, past the splitter. The text is a plain join without
// quoting, so it cannot be split back into the same arguments when one holds a space; the
// arguments are what the fake program gets.
ExpandedCommand Command(const QStringList& args)
{
    ExpandedCommand c;
    c.args = Argv(args);
    c.text = args.join(u' ');
    c.splitOk = true;
    return c;
}

// Until `path` exists (a fake's "started" marker).
bool WaitForFile(const QString& path)
{
    return WaitFor([&] { return QFile::exists(path); });
}

// Encoder commands that cannot start: a missing program, a file that is not executable, and a
// command line with an unbalanced quote.
struct StartFailures
{
    // Keeps only paths, so the directory must outlive every run of these commands. If it were
    // gone, the file that is not executable would give ENOENT in place of EACCES.
    explicit StartFailures(const QTemporaryDir& dir)
    {
        WriteFile(dir.filePath("ffmpeg-not-executable"), "x");
        // The names contain ffmpeg, and the expected results are those of an encoder step. A
        // missing program without that word is run as a plain step in a later test and ends with
        // other texts.
        missing = Command({dir.filePath("ffmpeg-missing"), "-i", "x"});
        notExecutable = Command({dir.filePath("ffmpeg-not-executable")});
        // Only the text is set; there are no arguments to run, as after a split that failed.
        unterminated.text = "ffmpeg -i 'x";
    }
    ExpandedCommand missing;
    ExpandedCommand notExecutable;
    ExpandedCommand unterminated;
};

TEST(RunEncoder, ShowsProgressFromTheEncoderOutput)
{
    // The window shows the newest report at most every 500 ms: a case whose second report
    // must show keeps the child running past that.
    const struct
    {
        const char* name;
        // Arguments for the fake program, which acts them out as its output, pauses and way of
        // ending.
        QStringList actions;
        // The percentage is time over duration: 2.5 s of 10 s gives 25, and 2 s of 8 s gives 25.
        // In the first row 4 s and 6 s arrive together, so only 60 shows and 40 is passed over.
        // Without a duration it stays 0, and 37 s of 10 s is held at 100.
        QStringList expected;
    } cases[] = {
        {"seconds and clock forms, carriage-return records",
         {"--err=  Duration: 00:00:10.00, start: 0.0\\n", "--drained",
          "--err=frame=1 size=1kB time=2.5 x\\r", "--drained",
          "--err=frame=2 size=1kB time=00:00:04.00 x\\rframe=3 size=1kB time=00:00:06.00 x\\r",
          "--drained", "--sleep=800"},
         {"Progress 0", "Status 25%完了", "Progress 25", "Status 60%完了", "Progress 60",
          "Status 変換完了！", "Progress 100"}},
        {"no duration",
         {"--err=frame=1 size=1kB time=00:00:04.00 x\\r", "--drained",
          "--err=frame=1 size=1kB time=00:00:05.00 x\\r", "--sleep=800"},
         {"Progress 0", "Status 0%完了", "Progress 0", "Status 0%完了", "Progress 0",
          "Status 変換完了！", "Progress 100"}},
        {"duration in a later chunk",
         {"--err=banner\\n", "--drained", "--err=Duration: 00:00:08.00\\n", "--drained",
          "--err=size=1 time=00:00:02.00 \\n"},
         {"Progress 0", "Status 25%完了", "Progress 25", "Status 変換完了！", "Progress 100"}},
        {"a flood of warnings before the duration does not hide it",
         {"--err-bytes=300000", "--err=Duration: 00:00:10.00, start\\n",
          "--err=size=1 time=00:00:05.00 \\r", "--sleep=200"},
         {"Progress 0", "Status 50%完了", "Progress 50", "Status 変換完了！", "Progress 100"}},
        {"a time past the duration shows 100",
         {"--err=Duration: 00:00:10.00\\n", "--drained", "--err=size=1 time=00:00:37.00 \\r",
          "--drained", "--err=size=1 time=99999999999 \\r", "--sleep=800"},
         {"Progress 0", "Status 100%完了", "Progress 100", "Status 100%完了", "Progress 100",
          "Status 変換完了！", "Progress 100"}},
        {"non-zero exit",
         {"--err=Duration: 00:00:08.00\\n", "--exit=1"},
         {"Progress 0", "Status 変換失敗", "Progress 100"}},
        {"killed by a signal", {"--signal=11"}, {"Progress 0", "Status 変換失敗", "Progress 100"}},
    };
    for (const auto& c : cases) {
        TestStep state;
        RecordingView view;
        const StepResult r =
            RunStep(Command(QStringList{FakeEncoder()} + c.actions), view, state.child, 0).result;
        EXPECT_EQ(view.Calls(), c.expected) << c.name;
        // Each row ends with its closing status and then Progress 100, on failure too, so the call
        // before the last tells which result to expect.
        EXPECT_EQ(r, c.expected.at(c.expected.size() - 2) == "Status 変換完了！"
                         ? StepResult::Ok
                         : StepResult::Failed)
            << c.name;
        // Zero means no child is recorded. A pid left behind after the child was reaped could be
        // reused by the system, and a later kill would hit a stranger.
        EXPECT_EQ(state.child.Pid(), 0);
    }
}

TEST(RunEncoder, ShowsOnlyTheNewestReportOfABurst)
{
    // 200 reports in a burst, then a pause: the window gets the first and, once the 500 ms
    // have passed, the last one, not the 198 between.
    QStringList args{FakeEncoder(), "--err=Duration: 00:03:20.00\\n", "--drained"};
    // The duration is 200 s and report i is at i seconds, so report 1 is under 1% and report 200
    // is exactly 100%. The single arg call fills both places marked %1.
    for (int i = 1; i <= 200; ++i)
        args.append(QStringLiteral("--err=frame=%1 size=1kB time=%1.00 x\\r").arg(i));
    // Keeps the child alive past the 500 ms, so that the last report is shown while the encoder
    // still runs.
    args.append("--sleep=900");
    TestStep state;
    RecordingView view;
    EXPECT_EQ(RunStep(Command(args), view, state.child, 0).result, StepResult::Ok);
    // At most three: the first report, the newest one and the closing text. If the whole burst
    // comes in one read, the first two are the same call.
    const QStringList statuses = view.Calls({"Status"});
    ASSERT_GE(statuses.size(), 2);
    EXPECT_LE(statuses.size(), 3); // the first report may come in one read or two
    // 100% can only come from report 200, so this proves that the newest report was kept and not
    // an older one.
    EXPECT_EQ(statuses.at(statuses.size() - 2), "Status 100%完了");
    EXPECT_EQ(statuses.last(), "Status 変換完了！");
}

TEST(RunEncoder, KeepsHowTheStepEndedAndTheEndOfItsOutput)
{
    QStringList manyLines{FakeEncoder()};
    for (int i = 1; i <= 30; ++i)
        manyLines.append(QStringLiteral("--err=line %1\\n").arg(i));
    QByteArray last20;
    for (int i = 11; i <= 30; ++i)
        last20 += "line " + QByteArray::number(i) + "\n";
    // Longer than 4096 bytes and without a line end, so the byte limit has to cut inside the line.
    const QByteArray longLine(6000, 'w');
    using End = StepOutcome::End;
    const struct
    {
        const char* name;
        ExpandedCommand command;
        StepResult result;
        End end;
        int code; // exit code, signal or start error by `end`
        // What is kept of the error output, at most 20 lines and 4096 bytes. After the flood that
        // is 4076 filler bytes, the flood's closing line end and the 19 bytes of the reason: 4076
        // + 1 + 19 = 4096.
        QByteArray tail;
    } cases[] = {
        {"success", Command({FakeEncoder(), "--err=done\\n"}), StepResult::Ok, End::Exited, 0,
         "done\n"},
        // 1 MiB of warnings, then the reason, then the exit: every byte was read, or the
        // child would still be blocked on a full pipe and the reason would be missing.
        {"reason after a flood",
         Command({FakeEncoder(), "--err-bytes=1048576", "--err=Conversion failed!\\n", "--exit=1"}),
         StepResult::Failed, End::Exited, 1,
         QByteArray(4095 - 19, 'x').append('\n').append("Conversion failed!\n")},
        {"the last 20 lines", Command(manyLines + QStringList{"--exit=2"}), StepResult::Failed,
         End::Exited, 2, last20},
        {"a long line: its last 4 KiB",
         Command({FakeEncoder(), "--err=" + QString::fromLatin1(longLine), "--signal=15"}),
         StepResult::Failed, End::Signalled, 15, QByteArray(4096, 'w')},
    };
    for (const auto& c : cases) {
        TestStep state;
        RecordingView view;
        const StepOutcome o = RunStep(c.command, view, state.child, 0);
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.end, c.end) << c.name;
        // Picks the field that belongs to the way the step ended, as an exit code says nothing
        // about a child killed by a signal.
        EXPECT_EQ(c.end == End::Exited      ? o.exitCode
                  : c.end == End::Signalled ? o.signalNumber
                                            : o.startError,
                  c.code)
            << c.name;
        EXPECT_EQ(o.errTail, c.tail) << c.name;
    }
}

TEST(RunEncoder, SaysWhyTheEncoderCouldNotStart)
{
    // Declared before the commands and alive through the loop, since the file without execute
    // permission must still be there when it is tried.
    QTemporaryDir dir;
    const StartFailures fail(dir);
    const struct
    {
        ExpandedCommand command;
        // The errno of the failed start. It is 0 for the open quote, where there was no program to
        // start and so no system error.
        int startError;
    } cases[] = {{fail.missing, ENOENT}, {fail.notExecutable, EACCES}, {fail.unterminated, 0}};
    for (const auto& c : cases) {
        TestStep state;
        RecordingView view;
        const StepOutcome outcome = RunStep(c.command, view, state.child, 0);
        EXPECT_EQ(outcome.result, StepResult::Failed);
        EXPECT_EQ(outcome.end, StepOutcome::End::NotStarted);
        EXPECT_EQ(outcome.startError, c.startError);
        // No title of its own: the window shows the start failure's box, with the reason.
        const QStringList calls = view.Calls();
        // Exactly two calls: unlike an encoder that ran and failed, one that never started shows
        // neither a failure status nor Progress 100.
        ASSERT_EQ(calls.size(), 2) << c.command.text.toStdString();
        EXPECT_EQ(calls.first(), "Progress 0");
        // Only the first line is fixed; the reason follows it and differs from row to row.
        EXPECT_TRUE(calls.last().startsWith("Warning ffmpegの起動に失敗しました\n"));
        EXPECT_TRUE(calls.last().endsWith("|確認"));
    }
}

TEST(RunCommand, PlainAndRegistrationStepsShowTheirOwnTexts)
{
    QTemporaryDir dir;
    const struct
    {
        ExpandedCommand command;
        // The step's number, which a plain step shows in its title, as in Command2. Registration
        // and encoder steps show no number.
        int k;
        StepResult result;
        // Progress 100 comes before the closing title, also when the step failed; an encoder step
        // has them the other way round. A plain program that is missing gives only the failure
        // title and no warning box.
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
        TestStep state;
        RecordingView view;
        EXPECT_EQ(RunStep(c.command, view, state.child, c.k).result, c.result)
            << c.command.text.toStdString();
        EXPECT_EQ(view.Calls(), c.expected) << c.command.text.toStdString();
    }
}

TEST(RunCommand, AFailedStepLeavesNothingRunningASuccessfulOneItsHelpers)
{
    QTemporaryDir dir;
    // The fake program's own child is reached through this file, which holds its pid as text.
    const QString pidFile = dir.filePath("grandchild");
    const struct
    {
        const char* name;
        QStringList args;
        // Whether the helper must outlive the step. Success leaves it running, while a failing
        // exit code or a signal has to take it down with the step.
        bool helperAlive;
    } cases[] = {
        // A post-step may leave a viewer open on the result.
        {"plain step that succeeds", {FakeTool(), "--grandchild=" + pidFile}, true},
        {"plain step that fails", {FakeTool(), "--grandchild=" + pidFile, "--exit=1"}, false},
        {"plain step killed", {FakeTool(), "--grandchild=" + pidFile, "--signal=15"}, false},
        {"encoder step that fails", {FakeEncoder(), "--grandchild=" + pidFile, "--exit=1"}, false},
    };
    for (const auto& c : cases) {
        // Without this a row could read the pid left by the row before and judge the wrong
        // process.
        QFile::remove(pidFile);
        TestStep state;
        RecordingView view;
        RunStep(Command(c.args), view, state.child, 0);
        QFile f(pidFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        const pid_t helper = pid_t(f.readAll().toInt());
        // An unreadable number parses as 0, and kill with pid 0 signals the caller's whole process
        // group, which would end the test program itself.
        ASSERT_GT(helper, 0) << c.name;
        if (c.helperAlive) {
            // This helper is meant to survive the step, so the kill at the end of the loop is what
            // keeps it from outliving the test.
            EXPECT_TRUE(ProcessAlive(helper)) << c.name;
        } else {
            // Polled, because a killed process does not vanish at the moment the signal is sent.
            EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(helper); })) << c.name;
        }
        ::kill(helper, SIGKILL);
    }
    EXPECT_TRUE(NoChildLeft());
}

TEST(RunCommand, CancelEndsStubbornChildrenAndTheirGrandchildren)
{
    QTemporaryDir dir;
    const QString started = dir.filePath("started");
    const QString pidFile = dir.filePath("grandchild");
    // Where a row has a grandchild, its action comes before the touch, since the pid is read as
    // soon as the started file appears.
    const struct
    {
        const char* name;
        QStringList args;
    } cases[] = {
        {"encoder ignoring SIGTERM",
         {FakeEncoder(), "--ignore-term", "--touch=" + started, "--hang"}},
        {"encoder flooding both pipes",
         {FakeEncoder(), "--touch=" + started, "--out-bytes=8000000", "--err-bytes=8000000",
          "--hang"}},
        {"encoder with a grandchild holding the pipes",
         {FakeEncoder(), "--grandchild=" + pidFile, "--touch=" + started, "--hang"}},
        {"plain step with a grandchild",
         {FakeTool(), "--grandchild=" + pidFile, "--touch=" + started, "--hang"}},
    };
    for (const auto& c : cases) {
        // Both files are removed first: an old started file would let the cancel come before the
        // new child is ready, and an old pid file would give a grandchild to a row that has none.
        QFile::remove(started);
        QFile::remove(pidFile);
        TestStep state;
        RecordingView view;
        StepResult result = StepResult::Ok;
        // RunStep returns only when the step is over, so it needs a thread of its own while this
        // one presses cancel. The thread uses result, view and state by reference; result is read
        // only after the join.
        std::thread worker([&] { result = RunStep(Command(c.args), view, state.child, 0).result; });
        ASSERT_TRUE(WaitForFile(started)) << c.name;
        // Stays 0 for the rows without a grandchild, which skips the check for it below.
        const pid_t grandchild = QFile::exists(pidFile) ? [&] {
            QFile f(pidFile);
            f.open(QIODevice::ReadOnly);
            return pid_t(f.readAll().toInt());
        }() : 0;
        ::usleep(100000);
        // By now the child has had a further 100 ms to get into its flood or hang, so the cancel
        // meets it in the state the row is named after.
        state.PressCancel();
        worker.join();
        // The variable began as Ok, so Cancelled must have come from the step itself.
        EXPECT_EQ(result, StepResult::Cancelled) << c.name;
        EXPECT_TRUE(view.Calls().contains("Status キャンセルしました")) << c.name;
        EXPECT_FALSE(view.Calls().contains("Status 変換完了！")) << c.name;
        if (grandchild > 0) {
            EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(grandchild); })) << c.name;
        }
        EXPECT_EQ(state.child.Pid(), 0);
    }
    EXPECT_TRUE(NoChildLeft());
}

TEST(RunCommand, AStepStartedAfterTheCancelEndsAtOnce)
{
    TestStep state;
    RecordingView view;
    // Only the flag can stop these steps, so each has to look at it by itself.
    state.cancelled.store(true); // pressed between two steps, with no child to kill
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(RunStep(Command({FakeTool(), "--hang"}), view, state.child, 1).result,
              StepResult::Cancelled);
    EXPECT_EQ(RunStep(Command({FakeEncoder(), "--hang"}), view, state.child, 1).result,
              StepResult::Cancelled);
    // Neither fake ends on its own, so a missed flag would block here. The limit covers both runs
    // together.
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(RunCommand, ACancelFlagWhoseKillMissedTheChildStillEndsIt)
{
    QTemporaryDir dir;
    for (const QString& program : {FakeTool(), FakeEncoder()}) {
        const QString started = dir.filePath("started");
        // Both programs use the same marker path; the file of the first run would otherwise end
        // the wait for the second at once.
        QFile::remove(started);
        TestStep state;
        RecordingView view;
        StepResult result = StepResult::Ok;
        std::thread worker([&] {
            result =
                RunStep(Command({program, "--touch=" + started, "--hang"}), view, state.child, 0)
                    .result;
        });
        ASSERT_TRUE(WaitForFile(started));
        // Only the flag is set and nothing is killed here, so the step must notice the flag while
        // it waits for a child that is already running. If it did not, the join would never
        // return.
        state.cancelled.store(true); // the kill came before the child was recorded
        worker.join();
        EXPECT_EQ(result, StepResult::Cancelled) << program.toStdString();
    }
    EXPECT_TRUE(NoChildLeft());
}

TEST(RunCommand, LeavesNoChildAndNoDescriptorAfterManyRuns)
{
    QTemporaryDir dir;
    // One state serves all the runs, so each step must leave the child record ready for the next.
    TestStep state;
    RecordingView warmup;
    // Run once before counting, so descriptors that are opened on first use and then kept belong
    // to the starting count.
    RunStep(Command({FakeEncoder(), "--err=x"}), warmup, state.child, 0);
    const int before = OpenDescriptorCount();
    // Each of the five endings comes 40 times, so a single descriptor lost in just one of them
    // shows as 40 too many.
    for (int i = 0; i < 200; ++i) {
        RecordingView view;
        switch (i % 5) {
        case 0:
            RunStep(Command({FakeEncoder(), "--err=Duration: 0:0:1.0\\n", "--out-bytes=20000"}),
                    view, state.child, 0);
            break;
        case 1:
            RunStep(Command({FakeEncoder(), "--exit=2"}), view, state.child, 0);
            break;
        case 2:
            RunStep(Command({FakeTool(), "--err-bytes=100000"}), view, state.child, 0);
            break;
        case 3:
            // A start that fails has pipes to close as well, though no child ever ran.
            RunStep(Command({dir.filePath("ffmpeg-missing")}), view, state.child, 0);
            break;
        case 4: {
            std::thread cancel([&] {
                // Relies on the pid being 0 again after the run before; a stale one would let the
                // kill go out before the new child exists.
                while (state.child.Pid() == 0)
                    ::usleep(1000);
                state.child.Kill();
            });
            RunStep(Command({FakeTool(), "--hang"}), view, state.child, 0);
            // Joined before the case ends, because destroying a thread that is still joinable
            // terminates the program.
            cancel.join();
            break;
        }
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
    EXPECT_TRUE(NoChildLeft());
}

} // namespace
