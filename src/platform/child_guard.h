#pragma once
// Makes sure that no running step outlives the program, however the program ends.
//
// Every child that ChildProcess starts is the leader of its own process group, and the group
// is recorded here from its start until its leader is reaped. When the program ends:
// - by SIGTERM, SIGHUP, SIGINT or SIGQUIT: the signal handler kills and reaps the recorded
//   groups, then the program dies of the signal as it would have without the handler (the
//   window first cancels its batch: DeferEndSignals);
// - through exit() (Qt calls it when the X connection breaks): an exit handler does the same;
// - by SIGKILL or a crash: a watchdog process, forked at start, holds one end of a socket whose
//   other end only the program holds. The kernel closes the program's end when the program
//   dies, however it dies, and the watchdog then kills the groups it was told about.
// A group is released before its leader is reaped, so nothing ever signals a reused pid.
// Groups get SIGTERM first and SIGKILL a second later: a step runs under the step helper
// (reelmorph-step), which on SIGTERM, or on the program's death (its parent death signal),
// ends its step and everything the step started, even what left the step's group.
// What a step left running after its main process ended normally is not recorded and is left
// alone (a post-step may open a viewer on the result).
#include <QtGlobal>

#include <csignal>
#include <optional>
#include <sys/types.h>

namespace platform {

// Once, from main(), before any thread is started: forks the watchdog and installs the signal
// and exit handlers. Without it (in tests) groups are still recorded but nothing acts on them.
void InstallChildGuard();

// Brackets the start of one child: while it lives, the calling thread takes none of the
// signals above, and a handler running on another thread waits for it, so a child is never
// left unrecorded between its start and Started(). Only a SIGKILL of the program in those few
// microseconds can still miss the child.
class GroupStart
{
public:
    GroupStart();
    ~GroupStart();
    Q_DISABLE_COPY_MOVE(GroupStart)
    // The child started as the leader of group `pgid`: record it.
    void Started(pid_t pgid);

private:
    sigset_t m_oldMask;
};

// Releases a group before its leader is reaped.
void ReleaseProcessGroup(pid_t pgid);

// Ends every recorded group (SIGTERM, SIGKILL a second later), then reaps their leaders.
// Async-signal-safe.
void KillGuardedGroups();

// While set, the first end signal is not acted on in the handler: its number is written, as one
// byte, to `writeFd` (a non-blocking pipe), and the reader ends the program with EndBySignal()
// once it has done what it must first. A second end signal ends the program at once, so a
// reader that cannot act never keeps it alive.
void DeferEndSignals(int writeFd);
void StopDeferringEndSignals();
// Ends the recorded groups, then dies of `sig` with its default action.
[[noreturn]] void EndBySignal(int sig);

// The watchdog's pid; nothing when none runs.
std::optional<pid_t> ChildGuardWatchdog();

} // namespace platform
