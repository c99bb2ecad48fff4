#pragma once
// Makes sure that no running step outlives the program, however the program ends.
//
// Every child that ChildProcess starts is the leader of its own process group, and the group
// is recorded here from its start until its leader is reaped. When the program ends:
// - by SIGTERM, SIGHUP or SIGINT: the signal handler kills and reaps the recorded groups, then
//   the program dies of the signal as it would have without the handler;
// - through exit() (Qt calls it when the X connection breaks): an exit handler does the same;
// - by SIGKILL or a crash: a watchdog process, forked at start, holds one end of a socket whose
//   other end only the program holds. The kernel closes the program's end when the program
//   dies, however it dies, and the watchdog then kills the groups it was told about.
// A group is released before its leader is reaped, so nothing ever signals a reused pid.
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

// SIGKILL to every recorded group, then reaps their leaders. Async-signal-safe.
void KillGuardedGroups();

// The watchdog's pid; nothing when none runs.
std::optional<pid_t> ChildGuardWatchdog();

} // namespace platform
