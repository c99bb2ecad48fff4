#include "platform/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace platform {

FolderLock::FolderLock(const QByteArray& folder, Mode mode, std::chrono::milliseconds timeout)
    : m_folder(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_folder.get() < 0)
        return;
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polled rather than blocking, so that a holder that hangs (a stalled network file
    // system) costs a bounded wait and an error instead of a frozen window.
    for (;;) {
        if (::flock(m_folder.get(), operation) == 0) {
            m_held = true;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return; // no locks here (ENOLCK, or a network file system that refuses them)
        if (std::chrono::steady_clock::now() >= deadline) {
            m_timedOut = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FolderLock::~FolderLock()
{
    if (m_held)
        ::flock(m_folder.get(), LOCK_UN);
}

} // namespace platform
