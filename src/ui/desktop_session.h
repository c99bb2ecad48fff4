#pragma once
// What the desktop hears of the batches of one window: a sleep inhibitor while a batch runs
// and a notification when it ends (unless Notify=0 in the settings).
//
// Every exchange with a bus runs on a thread of this object's own, in the order asked, so
// neither the window nor the worker ever waits for a bus, a service that is slow or missing,
// or a time-out. The thread starts with the first batch.
#include "engine/batch_summary.h"
#include "ui/sleep_inhibitor.h"

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class DesktopSession
{
public:
    DesktopSession() = default;
    // Finishes what was asked (bounded by the calls' time-outs) and releases the inhibitor.
    ~DesktopSession();
    Q_DISABLE_COPY_MOVE(DesktopSession)

    // Both may be called from any thread; they return at once.
    void BatchStarted();
    void BatchEnded(const BatchSummary& summary);

    // Returns when everything asked so far has been done.
    void Flush();

private:
    void Post(std::function<void()> job);
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_workChanged;
    std::condition_variable m_idleChanged;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
    SleepInhibitor m_inhibitor; // used on m_thread only
};
