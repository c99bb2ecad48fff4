#include "cli/signal_watch.h"

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

sigset_t TerminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    return set;
}

// How long the watching thread sleeps between looks at its stop flag.
constexpr long kWakeNsec = 50 * 1000 * 1000;

} // namespace

void SignalWatch::BlockTerminationSignals()
{
    const sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A closed standard error must not end the batch halfway; its writes just fail.
    std::signal(SIGPIPE, SIG_IGN);
}

SignalWatch::SignalWatch(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal))
{
    m_thread = std::thread([this] {
        const sigset_t set = TerminationSignals();
        const timespec wake{0, kWakeNsec};
        while (!m_stop.load()) {
            const int signalNumber = sigtimedwait(&set, nullptr, &wake);
            if (signalNumber <= 0)
                continue; // time-out or EINTR
            int none = 0;
            m_first.compare_exchange_strong(none, signalNumber);
            if (m_onSignal)
                m_onSignal(signalNumber);
        }
    });
}

SignalWatch::~SignalWatch()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}
