#include "ui/end_signal_watch.h"

#include "platform/child_guard.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

EndSignalWatch::EndSignalWatch(QObject* parent) : QObject(parent)
{
    int fds[2];
    // Non-blocking: the handler's write must never wait.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the handler keeps ending the program at once
    m_readFd = fds[0];
    m_writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignalWatch::Read);
    platform::DeferEndSignals(m_writeFd);
}

EndSignalWatch::~EndSignalWatch()
{
    if (m_writeFd < 0)
        return;
    platform::StopDeferringEndSignals();
    // A signal that came just before is not lost: it ends the program here as it would have.
    unsigned char byte = 0;
    if (::read(m_readFd, &byte, 1) == 1)
        platform::EndBySignal(byte);
    ::close(m_readFd);
    ::close(m_writeFd);
}

void EndSignalWatch::Read()
{
    unsigned char byte = 0;
    ssize_t n;
    do {
        n = ::read(m_readFd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1)
        Q_EMIT endRequested(byte);
}
