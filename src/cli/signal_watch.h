#pragma once
// Ctrl-C, Ctrl-\ (SIGQUIT), SIGTERM and SIGHUP for the headless batch: they are blocked in
// every thread and taken by one thread of their own with sigtimedwait, so the reaction
// (killing children, stopping the batch) runs as ordinary code instead of inside a signal handler.
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <thread>

class SignalWatch
{
public:
    // Blocks the signals in the calling thread, and so in every thread it starts later. Call it
    // before any other thread exists.
    static void BlockTerminationSignals();

    // Starts the watching thread; `onSignal` runs on it for every signal that arrives.
    explicit SignalWatch(std::function<void(int)> onSignal);
    ~SignalWatch(); // stops and joins the thread
    Q_DISABLE_COPY_MOVE(SignalWatch)

    // The first signal taken, 0 for none.
    int FirstSignal() const { return m_first.load(); }

private:
    std::function<void(int)> m_onSignal;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_first{0};
    std::thread m_thread;
};
