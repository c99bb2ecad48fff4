// The real program ended in every way while a step runs: the step's whole process group (the
// encoder and a grandchild it started) is gone within 2 s, and so is everything else the
// program started, also what the step started in a session of its own. Told to end (or
// losing its X display), the program first cancels the batch as キャンセル does: the
// half-written output is removed and the batch's record is in the log; then it dies of the
// signal it got. The test is the subreaper of everything it starts, so what the program
// leaves behind comes to it and is reaped here, and a group counts as gone only when none of
// its processes is left, zombies included.
#include "engine/engine_test_support.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace engine_test;

namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int extraFd = -1)
{
    std::vector<char*> cargv;
    for (const std::string& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    std::vector<char*> cenv;
    for (const std::string& e : env)
        cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Reaps whatever has ended among the processes that came to this test. Returns the status of
// `watched` once it has been reaped (-1 before).
void ReapEnded(pid_t watched, int& watchedStatus)
{
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(-1, &status, WNOHANG);
        if (r <= 0)
            return;
        if (r == watched)
            watchedStatus = status;
    }
}

bool GroupGone(pid_t pgid)
{
    return ::kill(-pgid, 0) != 0 && errno == ESRCH;
}

QString ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An X server of the test's own; it picks a free display number itself.
pid_t StartXvfb(QString& display)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid =
        Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
              {"PATH=/usr/bin:/bin"}, fds[1]);
    ::close(fds[1]);
    QByteArray number;
    char c = 0;
    while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    display = QStringLiteral(":") + QString::fromLatin1(number);
    return number.isEmpty() ? -1 : pid;
}

TEST(ProgramEnd, NoStepOutlivesTheProgramHoweverItEnds)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // SIGQUIT's default action dumps core: not into the build folder.
    const rlimit noCore{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    const struct
    {
        const char* name;
        int signalNumber; // sent to the program; 0: its X server is killed instead
        int endSignal;    // the signal the program dies of; 0: it exits by itself
    } ends[] = {
        {"SIGTERM", SIGTERM, SIGTERM}, {"SIGHUP", SIGHUP, SIGHUP},    {"SIGINT", SIGINT, SIGINT},
        {"SIGQUIT", SIGQUIT, SIGQUIT}, {"SIGKILL", SIGKILL, SIGKILL}, {"lost X connection", 0, 0},
    };
    for (const bool encoderStep : {true, false})
        for (const auto& c : ends) {
            SCOPED_TRACE(std::string(c.name) + (encoderStep ? ", encoder step" : ", plain step"));
            QTemporaryDir dir;
            ASSERT_TRUE(QDir(dir.path()).mkpath("app"));
            ASSERT_TRUE(QDir(dir.path()).mkpath("home"));
            const QString app = dir.filePath("app/reelmorph");
            ASSERT_TRUE(QFile::copy(testsupport::ProgramPath(), app));
            // The step helper stands beside the program, as installed.
            ASSERT_TRUE(QFile::copy(QFileInfo(testsupport::ProgramPath())
                                        .dir()
                                        .filePath(QStringLiteral("reelmorph-step")),
                                    dir.filePath("app/reelmorph-step")));
            // The step writes its output, records its pid (the group) and starts a grandchild in
            // its group. The plain step also starts a process in a session of its own first.
            const QString output = dir.filePath("clip.mkv");
            const QString escapedFile = dir.filePath("escaped.pid");
            if (encoderStep) {
                WriteCatalogue(
                    dir.filePath("app"), 0,
                    {QStringLiteral("\"%1\" --output \"<%OutputFile%>.mkv\" "
                                    "\"--pid=%2\" \"--grandchild=%3\" --hang")
                         .arg(FakeEncoder(), dir.filePath("step.pid"), dir.filePath("grand.pid"))});
            } else {
                const QString script = dir.filePath("plain-step");
                WriteFile(script, "#!/bin/sh\n"
                                  ": > \"$1\"\n"
                                  "setsid sh -c 'echo $$ > \"$0\"; exec sleep 302' \"$2\" &\n"
                                  "while [ ! -s \"$2\" ]; do sleep 0.01; done\n"
                                  "exec \"$3\" \"--pid=$4\" \"--grandchild=$5\" --hang\n");
                ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
                WriteCatalogue(dir.filePath("app"), 0,
                               {QStringLiteral("\"%1\" \"<%OutputFile%>.mkv\" \"%2\" \"%3\" "
                                               "\"%4\" \"%5\"")
                                    .arg(script, escapedFile, FakeTool(), dir.filePath("step.pid"),
                                         dir.filePath("grand.pid"))});
            }
            WriteFile(dir.filePath("app/setting.ini"),
                      "[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\nSaveFolderPath=" +
                          dir.path().toUtf8() + "\nCheckUpdate=0\n");
            WriteFile(dir.filePath("clip.mp4"), "not a clip");

            QString display;
            pid_t xvfb = 0;
            if (c.signalNumber == 0) {
                xvfb = StartXvfb(display);
                ASSERT_GT(xvfb, 0) << "Xvfb did not start";
            }
            const std::string home = dir.filePath("home").toStdString();
            // A sanitized program: the probe is preloaded ahead of the sanitizer's runtime, the
            // X libraries' start-up trips the strict string check (see scripts/sanitize), and a
            // program that is killed on purpose leaks on purpose.
            const char* asan = std::getenv("ASAN_OPTIONS");
            std::vector<std::string> env = {
                "PATH=/usr/bin:/bin",
                "HOME=" + home,
                "XDG_CONFIG_HOME=" + home + "/.config",
                "XDG_DATA_HOME=" + home + "/.local/share",
                "XDG_CACHE_HOME=" + home + "/.cache",
                "XDG_STATE_HOME=" + home + "/.local/state",
                "LANG=C.UTF-8",
                "LD_PRELOAD=" + testsupport::ProbePath().toStdString(),
                "REELMORPH_PROBE_DROP=" + dir.filePath("clip.mp4").toStdString(),
                "REELMORPH_PROBE_OUT=" + dir.filePath("probe.txt").toStdString(),
                std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                    ":verify_asan_link_order=0:strict_string_checks=0:detect_leaks=0",
                c.signalNumber == 0 ? "QT_QPA_PLATFORM=xcb" : "QT_QPA_PLATFORM=offscreen",
                "DISPLAY=" + display.toStdString(),
            };
            const pid_t program = Spawn({app.toStdString()}, env);
            ASSERT_GT(program, 0);

            // Wait for the step and its grandchild.
            int programStatus = -1;
            QElapsedTimer clock;
            clock.start();
            while (!QFile::exists(dir.filePath("grand.pid")) && programStatus == -1 &&
                   clock.elapsed() < 60000) {
                ReapEnded(program, programStatus);
                ::usleep(20000);
            }
            ASSERT_TRUE(QFile::exists(dir.filePath("grand.pid")))
                << "no step started; program status " << programStatus;
            const pid_t group = pid_t(ReadFile(dir.filePath("step.pid")).toInt());
            const pid_t grandchild = pid_t(ReadFile(dir.filePath("grand.pid")).toInt());
            ASSERT_GT(group, 0);
            ASSERT_EQ(::getpgid(grandchild), group);
            ASSERT_TRUE(QFile::exists(output));
            const pid_t escaped = encoderStep ? 0 : pid_t(ReadFile(escapedFile).toInt());
            ASSERT_TRUE(encoderStep || ::getsid(escaped) == escaped);

            ASSERT_EQ(::kill(c.signalNumber == 0 ? xvfb : program,
                             c.signalNumber == 0 ? SIGKILL : c.signalNumber),
                      0);
            clock.restart();
            while (!(GroupGone(group) && programStatus != -1) && clock.elapsed() < 2000) {
                ReapEnded(program, programStatus);
                ::usleep(5000);
            }
            EXPECT_TRUE(GroupGone(group)) << "the step's group outlived the program by 2 s";
            if (escaped > 0) {
                while (!GroupGone(escaped) && clock.elapsed() < 2000) {
                    ReapEnded(program, programStatus);
                    ::usleep(5000);
                }
                EXPECT_TRUE(GroupGone(escaped)) << "what the step started with setsid outlived it";
            }
            if (c.signalNumber != SIGKILL) {
                // Cancelled before the end: a SIGKILL leaves this to the next start's recovery.
                EXPECT_FALSE(QFile::exists(output)) << "the half-written output was left";
                const QString log =
                    ReadFile(dir.filePath("home/.local/state/Reelmorph/reelmorph.log"));
                EXPECT_TRUE(log.contains(QStringLiteral("キャンセル 1件"))) << log.toStdString();
            }
            if (programStatus == -1) {
                ::kill(program, SIGKILL);
                ::waitpid(program, &programStatus, 0);
                ADD_FAILURE() << "the program did not end";
            } else if (c.endSignal != 0) {
                EXPECT_TRUE(WIFSIGNALED(programStatus) && WTERMSIG(programStatus) == c.endSignal)
                    << "program status " << programStatus;
            } else {
                EXPECT_TRUE(WIFEXITED(programStatus)) << "program status " << programStatus;
            }
            // The watchdog ends with the program (and the X server was reaped above).
            clock.restart();
            while (!NoChildLeft() && clock.elapsed() < 2000) {
                ReapEnded(program, programStatus);
                ::usleep(5000);
            }
            EXPECT_TRUE(NoChildLeft()) << "a process the program started is still there";
            ::kill(-group, SIGKILL); // nothing, unless the checks above failed
            if (escaped > 0)
                ::kill(escaped, SIGKILL);
        }
}

} // namespace
