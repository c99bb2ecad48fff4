#pragma once
// One child process started from an argument list, without a shell.
//
// The program is looked up as execvp looks it up. The child gets /dev/null as stdin, either two
// pipes or /dev/null for stdout and stderr, its own process group, default signal dispositions
// and an empty signal mask, and no descriptor but 0, 1 and 2. The owner waits for it in slices,
// reads what is waiting without ever blocking, and reaps it; the destructor kills and reaps a
// child that is still there, so no path leaves a zombie or a descriptor behind. From its start
// to its reaping the child's process group is recorded with the child guard, which kills it if
// the program ends meanwhile.
#include "platform/expected.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <sys/types.h>
#include <system_error>

namespace platform {

class ChildProcess
{
public:
    enum class Output { Pipes, Null };
    enum class Stream { Out = 1, Err = 2 };

    ChildProcess() = default;
    ~ChildProcess();
    Q_DISABLE_COPY_MOVE(ChildProcess)

    // Starts argv[0] with the arguments argv[1..], each passed byte for byte (file names need
    // not be UTF-8). Fails with the system's error when it cannot be started: ENOENT for an
    // empty list or a program not found, EACCES for one that is not executable, EBUSY when this
    // object has started a child already, or a lack of resources.
    Expected<void, std::error_code> Start(const QList<QByteArray>& argv, Output output);

    pid_t Pid() const { return m_pid; }

    // Waits at most `msec` milliseconds; returns as soon as the child has ended. True when it
    // has ended. The child is not reaped, so its pid and process group stay valid until Reap().
    bool WaitForEnd(int msec);
    // Waits at most `msec` milliseconds for output on a pipe, the end of a pipe or the end of
    // the child, whichever comes first. True when the child has ended.
    bool WaitForEvent(int msec);
    // Bytes waiting in one of the pipes (0 without pipes or on error).
    int BytesAvailable(Stream stream) const;
    // Reads at most `maxBytes` of what is waiting; never blocks.
    QByteArray Read(Stream stream, int maxBytes = 8191);
    // Appends what is waiting in a pipe to `out`, up to `maxBytes`, without blocking; closes the
    // pipe at its end. Returns the number of bytes read.
    qsizetype ReadAvailable(Stream stream, QByteArray& out, qsizetype maxBytes);
    // After the child's end: appends what the pipe holds at this moment. A process the child
    // left behind may keep the pipe open and go on writing; that is not waited for.
    void ReadRemaining(Stream stream, QByteArray& out);
    // True when the ended child exited with status 0. Does not reap it.
    bool ExitedWithZero() const;
    // Reaps the ended child (blocking until it has ended) and closes the pipes. The wait status
    // as waitpid reports it; nothing when there was no child, or when it was reaped elsewhere
    // (by the child guard while the program ends).
    std::optional<int> Reap();
    // Closes the read ends of the pipes.
    void ClosePipes();

private:
    pid_t m_pid = 0;
    int m_pidfd = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    bool m_reaped = false;
    bool m_ended = false;
};

// SIGKILL to the process group `pgid` (the child's pid). Safe to call on an ended, unreaped child.
void KillProcessGroup(pid_t pgid);

} // namespace platform
