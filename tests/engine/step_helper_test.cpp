// Steps run under the step helper: what a step started in a session of its own is ended on
// cancel and on failure and left running after a success, and the step's end (exit status,
// signal, a program that cannot be started) reaches the runner as if there were no helper.
#include "engine/command_step.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace engine_test;

namespace {

// The plain runner takes a command whose text names no encoder; the encoder runner (pipes,
// progress) one that does. Both run `script` with sh.
ExpandedCommand Shell(const QByteArray& script, bool encoderRunner)
{
    ExpandedCommand command;
    command.text = encoderRunner ? QStringLiteral("ffmpeg via sh") : QStringLiteral("sh");
    command.args = {"sh", "-c", script};
    command.splitOk = true;
    return command;
}

bool WaitFor(const std::function<bool()>& done, int msec = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > msec)
            return false;
        ::usleep(2000);
    }
    return true;
}

pid_t ReadPid(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toInt()) : 0;
}

pid_t ParentOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    return pid_t(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toInt());
}

// True once the process behind the pidfd has ended (within `msec`).
bool Ended(int pidfd, int msec)
{
    pollfd pfd{pidfd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&pfd, 1, msec);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

} // namespace

TEST(StepHelper, EndsWhatTheStepStartedInItsOwnSessionUnlessTheStepSucceeded)
{
    enum class End { Cancel, Fail, Succeed };
    struct Case
    {
        const char* name;
        bool encoderRunner;
        End end;
    };
    const Case cases[] = {
        {"plain step, cancelled", false, End::Cancel},
        {"encoder step, cancelled", true, End::Cancel},
        {"plain step, failed", false, End::Fail},
        {"encoder step, failed", true, End::Fail},
        {"plain step, succeeded", false, End::Succeed},
        {"encoder step, succeeded", true, End::Succeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("escaped.pid"));
        // The escaped process writes its pid only after setsid, so the step goes on (and
        // ends) only once it is out of the step's group and session.
        const QByteArray tail = c.end == End::Cancel ? "sleep 300"
                                : c.end == End::Fail ? "exit 3"
                                                     : "exit 0";
        const QByteArray script = "setsid sh -c 'echo $$ > \"$0\"; exec sleep 302' \"$1\" & "
                                  "while [ ! -s \"$1\" ]; do sleep 0.01; done; " +
                                  tail;
        ExpandedCommand command = Shell(script, c.encoderRunner);
        command.args << "sh" << QFile::encodeName(pidFile);

        TestStep step;
        StepOutcome outcome;
        std::thread runner([&] { outcome = RunCommand(command, step.child, {}); });
        ASSERT_TRUE(WaitFor([&] { return ReadPid(pidFile) > 0; })) << "the step never ran";
        const pid_t escaped = ReadPid(pidFile);
        const int pidfd = int(::syscall(SYS_pidfd_open, escaped, 0));
        ASSERT_GE(pidfd, 0);
        if (c.end == End::Cancel)
            step.PressCancel();
        runner.join();

        if (c.end == End::Succeed) {
            EXPECT_EQ(outcome.result, StepResult::Ok);
            EXPECT_FALSE(Ended(pidfd, 0)) << "what a successful step started was ended";
            // Orphaned to init or the session's subreaper, never to the program.
            EXPECT_NE(ParentOf(escaped), ::getpid());
            ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        } else {
            EXPECT_EQ(outcome.result,
                      c.end == End::Cancel ? StepResult::Cancelled : StepResult::Failed);
            if (c.end == End::Fail) {
                EXPECT_EQ(outcome.end, StepOutcome::End::Exited);
                EXPECT_EQ(outcome.exitCode, 3);
            }
            EXPECT_TRUE(Ended(pidfd, 30000)) << "the escaped process survived the step's end";
        }
        ::close(pidfd);
    }
}

TEST(StepHelper, PassesTheStepsEndThroughExactly)
{
    QTemporaryDir dir;
    const QString notExecutable = dir.filePath(QStringLiteral("not-executable"));
    {
        QFile f(notExecutable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
    }
    struct Case
    {
        const char* name;
        QList<QByteArray> args;
        StepOutcome::End end;
        int exitCode;
        int signalNumber;
        int startError;
    };
    const Case cases[] = {
        {"exit status", {"sh", "-c", "exit 7"}, StepOutcome::End::Exited, 7, 0, 0},
        {"exit 127 of its own", {"sh", "-c", "exit 127"}, StepOutcome::End::Exited, 127, 0, 0},
        {"signal", {"sh", "-c", "kill -USR1 $$"}, StepOutcome::End::Signalled, 0, SIGUSR1, 0},
        {"core signal", {"sh", "-c", "kill -QUIT $$"}, StepOutcome::End::Signalled, 0, SIGQUIT, 0},
        {"not found on PATH",
         {"reelmorph-no-such-program"},
         StepOutcome::End::NotStarted,
         0,
         0,
         ENOENT},
        {"no such file", {"/nonexistent/tool"}, StepOutcome::End::NotStarted, 0, 0, ENOENT},
        {"not executable",
         {QFile::encodeName(notExecutable)},
         StepOutcome::End::NotStarted,
         0,
         0,
         EACCES},
    };
    for (bool encoderRunner : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (encoderRunner ? " (encoder)" : " (plain)"));
            ExpandedCommand command = Shell({}, encoderRunner);
            command.args = c.args;
            TestStep step;
            const StepOutcome outcome = RunCommand(command, step.child, {});
            EXPECT_EQ(outcome.end, c.end);
            EXPECT_EQ(outcome.exitCode, c.exitCode);
            EXPECT_EQ(outcome.signalNumber, c.signalNumber);
            EXPECT_EQ(outcome.startError, c.startError);
            EXPECT_EQ(outcome.result, StepResult::Failed);
        }
    }
}
