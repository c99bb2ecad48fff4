#include "ui/desktop_session.h"

#include "app/settings_store.h"
#include "ui/desktop_notification.h"
#include "ui/desktop_texts.h"

namespace {

// A bus answers in milliseconds; these only bound a service that hangs.
constexpr int kInhibitTimeoutMsec = 2000;
constexpr int kNotifyTimeoutMsec = 2000;

} // namespace

CDesktopSession::~CDesktopSession()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_cvWork.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_inhibitor.Release();
}

void CDesktopSession::BatchStarted()
{
    Post([this] { m_inhibitor.Acquire(desktop_texts::InhibitReason(), kInhibitTimeoutMsec); });
}

void CDesktopSession::BatchEnded(const CBatchSummary& summary)
{
    // Read at every batch end, so an edit of the file counts from the next batch on. The key
    // is never written: without it the notification is on.
    const bool bNotify =
        SettingsStore::Instance().GetOptionalSettingInt(QStringLiteral("Notify"), 1) != 0;
    CNotificationText text;
    const bool bText = BatchNotificationText(summary, text);
    Post([this, bNotify, bText, text] {
        m_inhibitor.Release();
        if (bNotify && bText)
            SendDesktopNotification(text, kNotifyTimeoutMsec);
    });
}

void CDesktopSession::Flush()
{
    std::unique_lock lock(m_mutex);
    m_cvIdle.wait(lock, [this] { return m_jobs.empty() && !m_bBusy; });
}

void CDesktopSession::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_jobs.push_back(std::move(job));
    }
    m_cvWork.notify_one();
}

void CDesktopSession::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cvWork.wait(lock, [this] { return m_bStop || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // asked to stop, and everything asked before is done
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_bBusy = true;
        lock.unlock();
        job();
        lock.lock();
        m_bBusy = false;
        m_cvIdle.notify_all();
    }
}
