#pragma once
// What the desktop hears of the batches of one window: a sleep inhibitor while a batch runs
// and a notification when it ends (unless Notify=0 in the settings).
//
// Each bus has a thread of its own that makes its exchanges in the order asked, so neither the
// window nor the worker ever waits for a bus, and a bus that does not answer holds back nothing
// on the other one. Every exchange is bounded (2 s by default), and closing waits at most 2 s
// more for anything still asked. The threads start with the first batch.
#include "engine/batch_summary.h"
#include "ui/sleep_inhibitor.h"

#include <QtGlobal>

#include <chrono>
#include <memory>

class DesktopSession
{
public:
    // `exchangeBound`: the longest one exchange with a bus may take, connection included.
    explicit DesktopSession(std::chrono::milliseconds exchangeBound = std::chrono::seconds(2));
    // Lets what was asked finish for at most 2 s, cuts every wait on a bus there, and releases
    // the inhibitor.
    ~DesktopSession();
    Q_DISABLE_COPY_MOVE(DesktopSession)

    // Both may be called from any thread; they return at once.
    void BatchStarted();
    void BatchEnded(const BatchSummary& summary);

    // Returns when everything asked so far has been done.
    void Flush();

private:
    class Lane;

    std::unique_ptr<Lane> m_systemLane;  // logind
    std::unique_ptr<Lane> m_sessionLane; // the notification service
    SleepInhibitor m_inhibitor;          // used on the system lane only
};
