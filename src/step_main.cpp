// reelmorph-step: runs one catalogue step and answers for everything that step starts.
//
//   reelmorph-step PARENT-PID PROGRAM [ARGUMENT...]
//
// A step may leave its process group or its session (setsid, a double fork); a kill of its
// group then misses what it started. This helper stands between the program and the step: it
// is the child subreaper of the step, so whatever the step leaves orphaned becomes the
// helper's child, and so it can always find and end every descendant of the step. The program
// itself never becomes a subreaper: what it opens for the user (xdg-open, a browser) is never
// its to end.
//
// - The step runs as the leader of a process group of its own, with the helper's standard
//   streams and the program's environment; the helper then sets its own streams to /dev/null,
//   so the end of the step's output pipes is the step's and its children's alone.
// - Descriptor 3, from the program, is written only when the program cannot be started: the
//   errno of the failed exec (ENOENT: not found), so the program reports it as before. Closed
//   on exec otherwise, so the program reads its end on a successful start.
// - The step exits with 0: the helper exits with 0 at once and leaves what the step started
//   running (a post-step may open a viewer on the result).
// - The step fails (another status, a signal), or the helper gets SIGTERM, SIGHUP, SIGINT or
//   SIGQUIT (the program's cancel, or its end: the helper's parent death signal is SIGTERM):
//   every descendant of the step is killed, then the helper ends as the step ended, with the
//   same exit status or dying of the same signal.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int kStatusFd = 3;
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void WriteErrno(int error)
{
    while (::write(kStatusFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// execvp without its fall-back to /bin/sh for a file that is not an executable format: the
// same lookup and the same errors that posix_spawnp reports, which the program ran steps with.
int ExecLikeSpawn(char** argv)
{
    const char* name = argv[0];
    if (std::strchr(name, '/') != nullptr) {
        ::execv(name, argv);
        return errno;
    }
    const char* pathEnv = std::getenv("PATH");
    const std::string path = pathEnv != nullptr ? pathEnv : "/bin:/usr/bin";
    int error = ENOENT;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = path.find(':', begin);
        std::string dir = path.substr(begin, end == std::string::npos ? end : end - begin);
        if (dir.empty())
            dir.assign(1, '.'); // not = ".": GCC 12 warns falsely (-Wrestrict) on that
        const std::string file = dir + '/' + name;
        ::execv(file.c_str(), argv);
        if (errno == EACCES)
            error = EACCES; // kept unless a later folder holds a runnable one
        else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP && errno != ENAMETOOLONG)
            return errno;
        if (end == std::string::npos)
            return error;
        begin = end + 1;
    }
}

// The pids of this process's children, read from /proc (a kernel without the children file
// in /proc/<pid>/task is common).
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return children;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char statPath[64];
        std::snprintf(statPath, sizeof statPath, "/proc/%ld/stat", pid);
        const int fd = ::open(statPath, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buffer[n] = '\0';
        // "pid (name) state ppid ...": the name may hold anything, so look after its last ')'.
        const char* close = std::strrchr(buffer, ')');
        char state = 0;
        long ppid = 0;
        if (close != nullptr && std::sscanf(close + 1, " %c %ld", &state, &ppid) == 2 &&
            ppid == self)
            children.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return children;
}

// SIGKILL through a pidfd. The pid is an unreaped child of ours, so it cannot name another
// process; the pidfd says so to the reader too.
void KillChild(pid_t pid)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        ::close(pidfd);
    } else {
        ::kill(pid, SIGKILL);
    }
}

// Ends the step (if it still runs) and every descendant of it, and reaps them all. The step's
// wait status. A killed process's children are handed to this subreaper before it can be
// reaped, so killing the children of each round and reaping them reaches the whole tree.
int EndEverything(pid_t step, bool stepEnded)
{
    // The step's pid names its group only until it is reaped.
    ::kill(-step, SIGKILL);
    if (!stepEnded)
        KillChild(step);
    int stepStatus = 0;
    while (::waitpid(step, &stepStatus, 0) < 0 && errno == EINTR) {
    }
    // A child handed over after a listing is only seen by the next one, so the wait is never
    // a blocking one.
    for (;;) {
        for (pid_t child : Children())
            KillChild(child);
        bool reapedAny = false;
        for (;;) {
            const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
            if (reaped < 0 && errno == ECHILD)
                return stepStatus;
            if (reaped <= 0)
                break;
            reapedAny = true;
        }
        if (!reapedAny) {
            timespec pause{0, 2 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
}

[[noreturn]] void EndAs(int status)
{
    if (WIFEXITED(status))
        ::_exit(WEXITSTATUS(status));
    const int sig = WTERMSIG(status);
    // Die of the step's signal, without a core file of the helper's own.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("reelmorph-step: runs one step for Reelmorph; not for use by hand\n", stderr);
        return 2;
    }
    const pid_t parent = pid_t(std::atol(argv[1]));

    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    for (int sig : kEndSignals)
        sigaddset(&watched, sig);
    sigset_t original;
    ::sigprocmask(SIG_BLOCK, &watched, &original);

    // The program's end, however it ends, reaches the helper as SIGTERM. If it has ended
    // already, the parent is someone else by now: start nothing.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 128 + SIGTERM;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::fcntl(kStatusFd, F_SETFD, FD_CLOEXEC);

    const pid_t step = ::fork();
    if (step < 0) {
        WriteErrno(errno);
        return 127;
    }
    if (step == 0) {
        ::setpgid(0, 0);
        // Should the helper itself be killed outright, the step at least does not stay.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::sigprocmask(SIG_SETMASK, &original, nullptr);
        WriteErrno(ExecLikeSpawn(argv + 2));
        ::_exit(127);
    }
    ::setpgid(step, step); // also here, so the group exists before anyone signals it
    ::close(kStatusFd);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd)
        ::dup3(null, fd, 0);
    ::close(null);

    for (;;) {
        siginfo_t info{};
        const int sig = ::sigwaitinfo(&watched, &info);
        if (sig < 0)
            continue; // EINTR
        if (sig != SIGCHLD)
            EndAs(EndEverything(step, false));
        // Reap what came to the subreaper meanwhile; look at the step without reaping it, so
        // its pid keeps naming its group.
        for (;;) {
            siginfo_t ended{};
            if (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0)
                break;
            if (ended.si_pid == step) {
                const bool success = ended.si_code == CLD_EXITED && ended.si_status == 0;
                if (success)
                    ::_exit(0);
                EndAs(EndEverything(step, true));
            }
            ::waitpid(ended.si_pid, nullptr, 0);
        }
    }
}
