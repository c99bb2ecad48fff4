#include "ui/desktop_session.h"

#include "app/settings_store.h"
#include "ui/desktop_notification.h"
#include "ui/desktop_texts.h"

namespace {

// A bus answers in milliseconds; these only bound a service that hangs.
constexpr int kInhibitTimeoutMsec = 2000;
constexpr int kNotifyTimeoutMsec = 2000;

} // namespace

DesktopSession::~DesktopSession()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_workChanged.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_inhibitor.Release();
}

void DesktopSession::BatchStarted()
{
    Post([this] { m_inhibitor.Acquire(desktop_texts::InhibitReason(), kInhibitTimeoutMsec); });
}

void DesktopSession::BatchEnded(const BatchSummary& summary)
{
    // Read at every batch end, so an edit of the file counts from the next batch on. The key
    // is never written: without it the notification is on.
    const bool notify =
        SettingsStore::Instance().GetOptionalSettingInt(QStringLiteral("Notify"), 1) != 0;
    NotificationText text;
    const bool hasText = BatchNotificationText(summary, text);
    Post([this, notify, hasText, text] {
        m_inhibitor.Release();
        if (notify && hasText)
            SendDesktopNotification(text, kNotifyTimeoutMsec);
    });
}

void DesktopSession::Flush()
{
    std::unique_lock lock(m_mutex);
    m_idleChanged.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void DesktopSession::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_jobs.push_back(std::move(job));
    }
    m_workChanged.notify_one();
}

void DesktopSession::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_workChanged.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // asked to stop, and everything asked before is done
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        job();
        lock.lock();
        m_busy = false;
        m_idleChanged.notify_all();
    }
}
