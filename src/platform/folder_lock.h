#pragma once
// A lock that every instance of the program takes on a file's folder around each
// read-modify-write of that file, so that two instances saving at once never lose each
// other's keys.
#include "platform/file_io.h"

#include <QByteArray>

#include <chrono>

namespace platform {

// flock(2) on the folder itself: it works in a read-only folder, needs no file of its own,
// and is released by the kernel when a holder dies. Shared for readers, exclusive for writers.
class FolderLock
{
public:
    enum class Mode { Shared, Exclusive };

    // Waits up to `timeout` for the lock. A folder that cannot be opened, or whose file system
    // has no locks, is not locked (IsHeld false, TimedOut false): the work goes on unlocked.
    FolderLock(const QByteArray& folder, Mode mode, std::chrono::milliseconds timeout);
    ~FolderLock();
    Q_DISABLE_COPY_MOVE(FolderLock)

    bool IsHeld() const { return m_held; }
    // True when another process held the lock for the whole of the wait.
    bool TimedOut() const { return m_timedOut; }

private:
    FileDescriptor m_folder;
    bool m_held = false;
    bool m_timedOut = false;
};

} // namespace platform
