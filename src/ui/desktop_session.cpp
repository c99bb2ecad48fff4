#include "ui/desktop_session.h"

#include "app/settings_store.h"
#include "engine/batch_log.h"
#include "ui/desktop_notification.h"
#include "ui/desktop_texts.h"

#include <QDateTime>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

using desktop::Clock;

// How long a closing window still gives the buses, whatever was asked of them.
constexpr std::chrono::milliseconds kCloseBound{2000};

} // namespace

// The exchanges with one bus, one after another on a thread of their own.
class DesktopSession::Lane
{
public:
    using Job = std::function<void(const desktop::Limit&)>;

    explicit Lane(std::chrono::milliseconds bound)
        : m_bound(bound), m_abortFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~Lane()
    {
        BeginClose(Clock::now());
        EndClose();
        if (m_abortFd >= 0)
            ::close(m_abortFd);
    }
    Q_DISABLE_COPY_MOVE(Lane)

    void Post(Job job)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
            m_jobs.push_back(std::move(job));
        }
        m_workChanged.notify_one();
    }

    void Flush()
    {
        std::unique_lock lock(m_mutex);
        m_idleChanged.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

    // What was asked still runs, but no exchange waits on its bus past `deadline`.
    void BeginClose(Clock::time_point deadline)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_closeDeadline || deadline < *m_closeDeadline)
                m_closeDeadline = deadline;
        }
        m_workChanged.notify_one();
    }

    // Returns once the thread is gone: at the close deadline, an exchange still under way is
    // cut short (only a call already sent waits on, for the rest of its own time-out).
    void EndClose()
    {
        {
            std::unique_lock lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_idleChanged.wait_until(lock, *m_closeDeadline,
                                     [this] { return m_jobs.empty() && !m_busy; });
        }
        const uint64_t one = 1;
        if (m_abortFd >= 0)
            (void)!::write(m_abortFd, &one, sizeof one);
        m_thread.join();
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_workChanged.wait(lock, [this] { return m_closeDeadline || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // closing, and everything asked before is done
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            desktop::Limit limit{Clock::now() + m_bound, m_abortFd};
            if (m_closeDeadline)
                limit.deadline = std::min(limit.deadline, *m_closeDeadline);
            lock.unlock();
            job(limit);
            lock.lock();
            m_busy = false;
            m_idleChanged.notify_all();
        }
    }

    const std::chrono::milliseconds m_bound;
    const int m_abortFd; // readable once the close deadline has passed
    std::mutex m_mutex;
    std::condition_variable m_workChanged;
    std::condition_variable m_idleChanged;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    std::optional<Clock::time_point> m_closeDeadline;
    std::thread m_thread;
};

DesktopSession::DesktopSession(std::chrono::milliseconds exchangeBound)
    : m_systemLane(std::make_unique<Lane>(exchangeBound)),
      m_sessionLane(std::make_unique<Lane>(exchangeBound))
{
    // The window of a start that had to do without the session bus says so once, in the log a
    // user reads when something is missing.
    if (const std::optional<QString> address = desktop::TakeDeadSessionBusAtStart()) {
        const QString now =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        AppendBatchLog(BatchLogPath(),
                       desktop_texts::DeadSessionBusNote(now, LogText(address->toUtf8())));
    }
}

DesktopSession::~DesktopSession()
{
    // Both lanes get the same deadline, so closing waits for the slower one alone.
    const Clock::time_point deadline = Clock::now() + kCloseBound;
    m_systemLane->BeginClose(deadline);
    m_sessionLane->BeginClose(deadline);
    m_systemLane->EndClose();
    m_sessionLane->EndClose();
    m_inhibitor.Release();
}

void DesktopSession::BatchStarted()
{
    m_systemLane->Post([this](const desktop::Limit& limit) {
        m_inhibitor.Acquire(desktop_texts::InhibitReason(), limit);
    });
}

void DesktopSession::BatchEnded(const BatchSummary& summary)
{
    // Released in turn after the inhibitor was asked for, on the same lane.
    m_systemLane->Post([this](const desktop::Limit&) { m_inhibitor.Release(); });
    // Read at every batch end, so an edit of the file counts from the next batch on. The key
    // is never written: without it the notification is on.
    const bool notify =
        SettingsStore::Instance().GetOptionalSettingInt(QStringLiteral("Notify"), 1) != 0;
    NotificationText text;
    if (!notify || !BatchNotificationText(summary, text))
        return;
    m_sessionLane->Post(
        [text](const desktop::Limit& limit) { SendDesktopNotification(text, limit); });
}

void DesktopSession::Flush()
{
    m_systemLane->Flush();
    m_sessionLane->Flush();
}
