/*
 * Starts real children through ChildProcess and checks what they inherit, how a failed start is
 * reported, how their output is read, when a wait returns and how far a kill reaches. The usual
 * path is Start, WaitForEnd, then Reap: an ended child stays a zombie until Reap or the destructor
 * collects it. What only the child can see comes back through files in a temporary directory. The
 * start-failure and kill tests finish by checking that no child is left.
 */
#include "engine/engine_test_support.h"
#include "platform/child_process.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::ChildProcess;
using namespace engine_test;
using testsupport::WaitFor;

namespace {

// A file that does not exist yet reads as empty, which lets a test poll until a child has written
// it.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The state letter of /proc/PID/stat ('R', 'S', 'T' stopped, 'Z' ended and unreaped).
char State(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray stat = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    // The command name stands in parentheses and may itself contain spaces or ')', so the search
    // runs from the end: in "12 (a) b) S 1" the last ')' is followed by a space and then the
    // state, S.
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() ? stat.at(close + 2) : '?';
}

TEST(ChildProcess, InheritsOnlyTheThreeStandardDescriptorsAndGetsItsOwnGroup)
{
    QTemporaryDir dir;
    // A descriptor opened without close-on-exec, as a careless library might: it must not leak.
    const int leaky = ::open("/dev/null", O_RDONLY);
    // Also rejects a failed open (-1). A number from 0 to 2 would be a standard descriptor, and
    // the probe's list could not show a leak.
    ASSERT_GE(leaky, 3);
    // An ignored signal and a blocked one in the parent: the child starts with defaults.
    struct sigaction old
    {
    };
    struct sigaction ign
    {
    };
    // An ignored signal stays ignored across exec and the signal mask is inherited, so the probe
    // sees defaults only if Start resets both.
    ign.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ign, &old);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &oldMask);

    for (ChildProcess::Output output : {ChildProcess::Output::Pipes, ChildProcess::Output::Null}) {
        const QString report = dir.filePath("probe.txt");
        ChildProcess child;
        ASSERT_TRUE(child.Start(Argv({Helper("fd_probe"), report}), output));
        EXPECT_TRUE(child.WaitForEnd(5000));
        const std::optional<int> status = child.Reap();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        const QString text = ReadText(report);
        // The line feed makes the match exact: a leaked descriptor 5 would be listed before it.
        EXPECT_TRUE(text.contains("fds 0 1 2 \n")) << text.toStdString();
        // Equal numbers mean the child leads its own group, which killing the group by the child's
        // pid relies on. The pid also ties the report to this round, as both rounds use one path.
        EXPECT_TRUE(text.contains(QStringLiteral("pgid %1 pid %1").arg(child.Pid())))
            << text.toStdString();
        EXPECT_TRUE(text.contains("masked 0")) << text.toStdString();
        EXPECT_TRUE(text.contains("sigint_ignored 0")) << text.toStdString();
    }

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGINT, &old, nullptr);
    ::close(leaky);
}

TEST(ChildProcess, ReportsWhatCannotBeStarted)
{
    QTemporaryDir dir;
    const QString notExecutable = dir.filePath("plain.txt");
    // Present but without execute permission, so the expected error is EACCES rather than ENOENT.
    WriteFile(notExecutable, "#!/bin/sh\n");
    const struct
    {
        QStringList argv;
        int error;
    } cases[] = {
        {{}, ENOENT},
        {{""}, ENOENT},
        {{"reelmorph-no-such-program-here"}, ENOENT},
        {{dir.filePath("missing")}, ENOENT},
        {{notExecutable}, EACCES},
    };
    for (const auto& c : cases) {
        ChildProcess child;
        const auto started = child.Start(Argv(c.argv), ChildProcess::Output::Pipes);
        ASSERT_FALSE(started) << c.argv.join(' ').toStdString();
        EXPECT_EQ(started.error().value(), c.error) << c.argv.join(' ').toStdString();
        EXPECT_EQ(child.Reap(), std::nullopt);
    }
    EXPECT_TRUE(NoChildLeft());
}

TEST(ChildProcess, FindsTheProgramOnThePathAndReadsWhatIsWaiting)
{
    ChildProcess child;
    ASSERT_TRUE(
        child.Start({"sh", "-c", "printf out; printf 'err\\n' >&2"}, ChildProcess::Output::Pipes));
    // Once the child has ended, all it wrote is waiting in the pipes, so the byte counts below do
    // not race the shell.
    ASSERT_TRUE(child.WaitForEnd(5000));
    EXPECT_EQ(child.BytesAvailable(ChildProcess::Stream::Out), 3);
    EXPECT_EQ(child.Read(ChildProcess::Stream::Out), "out");
    // The limit takes "er" from "err\n" and must leave "r\n" for the next read.
    EXPECT_EQ(child.Read(ChildProcess::Stream::Err, 2), "er");
    EXPECT_EQ(child.Read(ChildProcess::Stream::Err), "r\n");
    EXPECT_EQ(child.BytesAvailable(ChildProcess::Stream::Err), 0);
    EXPECT_EQ(child.Read(ChildProcess::Stream::Err), ""); // nothing waiting: no block
    const std::optional<int> status = child.Reap();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(ChildProcess, WaitReturnsAsSoonAsTheChildEnds)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(Argv({FakeTool(), "--sleep=50"}), ChildProcess::Output::Null));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(child.WaitForEnd(5000));
    EXPECT_LT(timer.elapsed(), 4000);   // far from the time-out, whatever the machine's load
    EXPECT_TRUE(child.WaitForEnd(500)); // ended, unreaped: still reports the end
    child.Reap();

    ChildProcess hanging;
    ASSERT_TRUE(hanging.Start(Argv({FakeTool(), "--hang"}), ChildProcess::Output::Null));
    // Nothing here kills or reaps this child; its destructor does both.
    EXPECT_FALSE(hanging.WaitForEnd(50));
}

TEST(ChildProcess, KillReachesTheWholeGroupAndTheDestructorReaps)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("grandchild");
    // Declared outside the blocks so that the pid can still be checked after the ChildProcess is
    // gone.
    pid_t pid = 0;
    {
        ChildProcess child;
        ASSERT_TRUE(
            child.Start(Argv({FakeEncoder(), "--ignore-term", "--grandchild=" + pidFile, "--hang"}),
                        ChildProcess::Output::Pipes));
        pid = child.Pid();
        ASSERT_TRUE(WaitFor([&] { return !ReadText(pidFile).isEmpty(); }));
        const pid_t grandchild = ReadText(pidFile).toInt();
        ASSERT_GT(grandchild, 0);
        EXPECT_TRUE(ProcessAlive(grandchild));
        // Ignored. The stop sent after it is taken after it (the lower-numbered signal comes
        // first), so a child that SIGTERM ended never shows as stopped.
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGSTOP);
        // Accepting 'Z' too ends the wait at once if SIGTERM did kill the child; the next line
        // then fails with the state it found.
        ASSERT_TRUE(WaitFor([&] { return State(pid) == 'T' || State(pid) == 'Z'; }));
        EXPECT_EQ(State(pid), 'T');

        // SIGKILL also ends a stopped process, so no SIGCONT is needed first.
        platform::KillProcessGroup(pid);
        EXPECT_TRUE(child.WaitForEnd(5000));
        const std::optional<int> status = child.Reap();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
        // The grandchild is not this process's child, so Reap says nothing about it and its end
        // has to be polled for.
        EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(grandchild); }));
    }
    {
        ChildProcess child; // left running: the destructor kills and reaps it
        ASSERT_TRUE(child.Start(Argv({FakeTool(), "--hang"}), ChildProcess::Output::Null));
        pid = child.Pid();
    }
    // Checked without polling: the destructor must have reaped the child before it returned.
    EXPECT_FALSE(ProcessAlive(pid));
    EXPECT_TRUE(NoChildLeft());
}

} // namespace
