#pragma once
// The session the window tests on X run in: a private HOME and XDG folders, a private Xvfb,
// Qt's xcb platform, and any daemons a test executable adds before the application starts.
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace x11test {

// A child process that says it is ready with the first line it writes to its standard output
// (Xvfb with -displayfd 1, dbus-daemon with --print-address). Stopped with SIGTERM and reaped
// on Stop and on destruction.
class Daemon
{
public:
    Daemon() = default;
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() { Stop(); }

    // Starts `args` (looked up as execvp does) and returns its first line, or an empty string
    // when it ended or closed its output first. `quiet` sends its error output to /dev/null.
    std::string Start(const std::vector<std::string>& args, bool quiet);
    void Stop();

private:
    pid_t m_pid = -1;
};

// main() of a test executable on X: prepares the private folders and Xvfb, then runs
// `prepare` (which may start daemons and set the environment the application reads when it
// starts; false ends the run), then the tests inside a QApplication.
int RunX11Tests(int argc, char** argv, const std::function<bool()>& prepare = {});

} // namespace x11test
