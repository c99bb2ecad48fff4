// Each test process on X starts a private Xvfb and runs the window on Qt's xcb platform,
// whatever QT_QPA_PLATFORM says, because the offscreen platform hides layout, scroll-bar and
// focus faults. Input comes from xdotool, through the X server, as a person's would. HOME and
// the XDG folders are private as in every other test.
#include "x11_session.h"

#include "support/private_home.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace x11test {

std::string Daemon::Start(const std::vector<std::string>& args, bool quiet)
{
    Stop();
    int fds[2];
    if (args.empty() || ::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        // Ends with the test process even when that is killed (a time-out) or crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(fds[1], STDOUT_FILENO);
        if (quiet)
            ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    m_pid = pid;
    std::string line;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    // Only the first line is read: the daemons used here write nothing more.
    ::close(fds[0]);
    if (line.empty())
        Stop();
    return line;
}

void Daemon::Stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

int RunX11Tests(int argc, char** argv, const std::function<bool()>& prepare)
{
    // The private session of every test process (XDG_STATE_HOME too: the window's batches
    // append to the log there).
    testsupport::UsePrivateHome(QStringLiteral("reelmorph-x11-test-home"));

    // Listing the tests (CTest does it at build time) needs no X server.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) {
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }

    // Static, so that an exit() from inside a test still stops it.
    static Daemon xvfb;
    const std::string display = xvfb.Start({"Xvfb", "-displayfd", "1", "-screen", "0",
                                            "1280x1024x24", "-dpi", "96", "-nolisten", "tcp"},
                                           true);
    if (display.empty()) {
        std::fprintf(stderr, "x11 tests: Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    if (prepare && !prepare())
        return 1;

    int result = 1;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    xvfb.Stop();
    return result;
}

} // namespace x11test
