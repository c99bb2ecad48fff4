#include "platform/child_process.h"

#include "platform/child_environment.h"
#include "platform/child_guard.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace platform {

namespace {

void CloseFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Owns the attribute and file-action objects of one posix_spawnp call.
struct SpawnSetup
{
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    Q_DISABLE_COPY_MOVE(SpawnSetup)
};

// True once the child has ended (without reaping it).
bool HasEnded(pid_t pid)
{
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid;
        if (errno != EINTR)
            return true; // no such child: nothing left to wait for
    }
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_reaped) {
        KillProcessGroup(m_pid);
        Reap();
    }
    ClosePipes();
}

Expected<void, std::error_code> ChildProcess::Start(const QList<QByteArray>& argv, Output output)
{
    const auto failure = [](int error) {
        return Unexpected(std::error_code(error, std::generic_category()));
    };
    if (argv.isEmpty() || argv.first().isEmpty())
        return failure(ENOENT);
    if (m_pid > 0)
        return failure(EBUSY);

    // argv for the child points into `argv`'s own buffers, which outlive the spawn call. An
    // argument cannot hold a NUL byte; the child sees it cut there, as execve would.
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const QByteArray& arg : argv)
        cargv.push_back(const_cast<char*>(arg.constData()));
    cargv.push_back(nullptr);

    // Close-on-exec from the start, so a child spawned by another thread at the same moment
    // never inherits our pipe ends.
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (output == Output::Pipes) {
        if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
            const int error = errno;
            CloseFd(outPipe[0]);
            CloseFd(outPipe[1]);
            return failure(error);
        }
    }

    SpawnSetup setup;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&setup.attr, 0); // its own group, so a kill reaches its children
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setsigmask(&setup.attr, &none);

    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (output == Output::Pipes) {
        posix_spawn_file_actions_adddup2(&setup.actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&setup.actions, errPipe[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
    }
    // Descriptors that other parts of the process opened without close-on-exec stay ours.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    pid_t pid = 0;
    const ChildEnvironment env; // as the program received it
    GroupStart guard;
    const int rc =
        ::posix_spawnp(&pid, cargv[0], &setup.actions, &setup.attr, cargv.data(), env.Block());
    if (rc == 0)
        guard.Started(pid);
    CloseFd(outPipe[1]);
    CloseFd(errPipe[1]);
    if (rc != 0) {
        CloseFd(outPipe[0]);
        CloseFd(errPipe[0]);
        return failure(rc);
    }

    m_pid = pid;
    m_reaped = false;
    m_ended = false;
    m_outFd = outPipe[0];
    m_errFd = errPipe[0];
    // Reads happen only when bytes are waiting; non-blocking ends make sure a read can never
    // hang even if a grandchild took the data in between.
    if (m_outFd >= 0)
        ::fcntl(m_outFd, F_SETFL, ::fcntl(m_outFd, F_GETFL) | O_NONBLOCK);
    if (m_errFd >= 0)
        ::fcntl(m_errFd, F_SETFL, ::fcntl(m_errFd, F_GETFL) | O_NONBLOCK);
    m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (m_pidfd >= 0)
        ::fcntl(m_pidfd, F_SETFD, FD_CLOEXEC);
    return {};
}

bool ChildProcess::WaitForEnd(int msec)
{
    if (m_pid <= 0 || m_reaped)
        return true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(msec);
    if (m_pidfd >= 0) {
        // The pidfd becomes readable the moment the child ends, so the wait never outlasts it.
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd pfd{m_pidfd, POLLIN, 0};
            const int n = ::poll(&pfd, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (n > 0)
                return true;
            if (n == 0)
                return HasEnded(m_pid);
            if (errno != EINTR)
                break; // fall back to polling the state below
        }
    }
    // Kernels without pidfd_open: look at the child's state in short steps.
    for (;;) {
        if (HasEnded(m_pid))
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool ChildProcess::WaitForEvent(int msec)
{
    if (m_pid <= 0 || m_reaped || m_ended)
        return true;
    pollfd pfds[3];
    int n = 0;
    const bool pidfd = m_pidfd >= 0;
    if (pidfd)
        pfds[n++] = {m_pidfd, POLLIN, 0};
    for (int fd : {m_outFd, m_errFd})
        if (fd >= 0)
            pfds[n++] = {fd, POLLIN, 0};
    if (n == 0)
        return m_ended = WaitForEnd(msec);
    // Without a pidfd the end is only seen by looking, so the wait is kept short.
    const int timeout = pidfd ? msec : std::min(msec, 10);
    int r;
    do {
        r = ::poll(pfds, nfds_t(n), timeout);
    } while (r < 0 && errno == EINTR);
    if (pidfd)
        m_ended = r > 0 && (pfds[0].revents & POLLIN) != 0;
    else
        m_ended = HasEnded(m_pid);
    return m_ended;
}

int ChildProcess::BytesAvailable(Stream stream) const
{
    const int fd = stream == Stream::Out ? m_outFd : m_errFd;
    if (fd < 0)
        return 0;
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

QByteArray ChildProcess::Read(Stream stream, int maxBytes)
{
    const int fd = stream == Stream::Out ? m_outFd : m_errFd;
    if (fd < 0 || maxBytes <= 0)
        return QByteArray();
    QByteArray buffer(maxBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), static_cast<size_t>(maxBytes));
        if (n >= 0) {
            buffer.truncate(static_cast<int>(n));
            return buffer;
        }
        if (errno != EINTR)
            return QByteArray();
    }
}

qsizetype ChildProcess::ReadAvailable(Stream stream, QByteArray& out, qsizetype maxBytes)
{
    int& fd = stream == Stream::Out ? m_outFd : m_errFd;
    qsizetype total = 0;
    while (fd >= 0 && total < maxBytes) {
        const qsizetype want = std::min<qsizetype>(maxBytes - total, 65536);
        const qsizetype old = out.size();
        out.resize(old + want);
        const ssize_t n = ::read(fd, out.data() + old, size_t(want));
        out.resize(old + std::max<qsizetype>(n, 0));
        if (n > 0) {
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN)
            CloseFd(fd); // the end of the pipe: every writer has closed it
        break;
    }
    return total;
}

void ChildProcess::ReadRemaining(Stream stream, QByteArray& out)
{
    const int waiting = BytesAvailable(stream);
    if (waiting > 0)
        ReadAvailable(stream, out, waiting);
}

bool ChildProcess::ExitedWithZero() const
{
    if (m_pid <= 0 || m_reaped)
        return false;
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    return r == 0 && info.si_pid == m_pid && info.si_code == CLD_EXITED && info.si_status == 0;
}

std::optional<int> ChildProcess::Reap()
{
    ClosePipes();
    if (m_pid <= 0 || m_reaped)
        return std::nullopt;
    // Released first: once the leader is reaped its pid may be reused.
    ReleaseProcessGroup(m_pid);
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    m_reaped = true;
    CloseFd(m_pidfd);
    if (r != m_pid)
        return std::nullopt;
    return status;
}

void ChildProcess::ClosePipes()
{
    CloseFd(m_outFd);
    CloseFd(m_errFd);
}

void KillProcessGroup(pid_t pgid)
{
    if (pgid > 0)
        ::kill(-pgid, SIGKILL);
}

} // namespace platform
