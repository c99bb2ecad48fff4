#include "platform/child_guard.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// The window runs one step at a time, the headless batch one per job (--jobs); tests may run a
// few side by side. The watchdog keeps as many.
constexpr int kSlots = 256;
std::atomic<pid_t> g_groups[kSlots];
std::atomic<int> g_starting{0};
std::atomic<int> g_watchdogFd{-1};
std::atomic<pid_t> g_watchdogPid{0};

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

sigset_t EndSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndSignals)
        sigaddset(&set, sig);
    return set;
}

void Sleep(long nsec)
{
    timespec ts{0, nsec};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// One message per change: +pgid recorded, -pgid released. A datagram socket keeps them apart
// when two threads send at once; MSG_NOSIGNAL keeps a dead watchdog from raising SIGPIPE here.
void TellWatchdog(std::int32_t message)
{
    const int fd = g_watchdogFd.load();
    if (fd < 0)
        return;
    while (::send(fd, &message, sizeof message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void RunWatchdog(int fd)
{
    ::prctl(PR_SET_NAME, "reelmorph-guard");
    // Its own session: a kill of the program's process group, or a hang-up of its terminal,
    // must not take the watchdog along before it has done its work.
    ::setsid();
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(sig, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Nothing of the program's but the socket: whoever waits for the end of the program's
    // output must not wait for the watchdog too.
    const int null = ::open("/dev/null", O_RDWR);
    for (int std = 0; std <= 2; ++std)
        ::dup2(null, std);
    ::dup2(fd, 3);
    ::close_range(4, ~0U, 0);

    pid_t groups[kSlots] = {};
    for (;;) {
        std::int32_t message = 0;
        const ssize_t n = ::recv(3, &message, sizeof message, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != sizeof message)
            break; // 0: the program has ended, however it ended
        if (message > 0) {
            for (pid_t& g : groups)
                if (g == 0) {
                    g = message;
                    break;
                }
        } else {
            for (pid_t& g : groups)
                if (g == -message)
                    g = 0;
        }
    }
    for (pid_t g : groups)
        if (g > 0)
            ::kill(-g, SIGKILL);
    ::_exit(0);
}

void OnEndSignal(int sig)
{
    const int savedErrno = errno;
    KillGuardedGroups();
    // Die of the signal as without the handler: it is blocked while the handler runs, so the
    // raised one is delivered with the default action as soon as the handler returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = savedErrno;
}

void OnExit()
{
    KillGuardedGroups();
}

} // namespace

void InstallChildGuard()
{
    static bool s_installed = false;
    if (s_installed)
        return;
    s_installed = true;

    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            RunWatchdog(fds[1]);
        }
        ::close(fds[1]);
        if (pid > 0) {
            g_watchdogFd.store(fds[0]);
            g_watchdogPid.store(pid);
        } else {
            ::close(fds[0]);
        }
    }

    const sigset_t mask = EndSignalSet();
    for (int sig : kEndSignals) {
        struct sigaction old = {};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue; // started under nohup or the like: keep ignoring it
        struct sigaction act = {};
        act.sa_handler = OnEndSignal;
        act.sa_mask = mask;
        act.sa_flags = SA_RESTART;
        ::sigaction(sig, &act, nullptr);
    }
    std::atexit(OnExit);
}

GroupStart::GroupStart()
{
    const sigset_t mask = EndSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &mask, &m_oldMask);
    g_starting.fetch_add(1);
}

GroupStart::~GroupStart()
{
    g_starting.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}

void GroupStart::Started(pid_t pgid)
{
    if (pgid <= 0)
        return;
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, pgid))
            break;
    }
    TellWatchdog(pgid);
}

void ReleaseProcessGroup(pid_t pgid)
{
    if (pgid <= 0)
        return;
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t expected = pgid;
        slot.compare_exchange_strong(expected, 0);
    }
    TellWatchdog(-pgid);
}

void KillGuardedGroups()
{
    // A child being started on another thread is recorded within microseconds; wait for it,
    // but never for long (a handler that interrupted that very thread would wait forever).
    for (int i = 0; i < 200 && g_starting.load() > 0; ++i)
        Sleep(1000000);
    for (std::atomic<pid_t>& slot : g_groups) {
        const pid_t g = slot.load();
        if (g > 0)
            ::kill(-g, SIGKILL);
    }
    for (std::atomic<pid_t>& slot : g_groups) {
        const pid_t g = slot.exchange(0);
        if (g <= 0)
            continue;
        TellWatchdog(-g);
        // Reap the leader, which SIGKILL ends at once; its parent may be reaping it right now
        // on the worker thread (then this one sees ECHILD). A process stuck in the kernel is
        // not waited for longer than a second.
        for (int i = 0; i < 1000; ++i) {
            const pid_t r = ::waitpid(g, nullptr, WNOHANG);
            if (r != 0 && !(r < 0 && errno == EINTR))
                break;
            Sleep(1000000);
        }
    }
}

std::optional<pid_t> ChildGuardWatchdog()
{
    const pid_t pid = g_watchdogPid.load();
    if (pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace platform
