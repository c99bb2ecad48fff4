#pragma once
// Stand-ins for the window, the settings store and the proxy lookup in the update check's
// tests.
#include "update/update_check.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>

// What the check asked of the window, kept after the notice itself is gone.
struct NoticeRecord
{
    QStringList notices;
    QStringList opened;
    QSet<QThread*> threads; // where the check called the window
    bool destroyed = false;
};

// Answers the notice as told, a moment later from the event loop, as a box would.
class FakeUpdateNotice : public UpdateNotice
{
public:
    enum class Answer { Yes, No, Never };

    FakeUpdateNotice(std::shared_ptr<NoticeRecord> record, Answer answer)
        : m_record(std::move(record)), m_answer(answer)
    {
    }
    ~FakeUpdateNotice() override { m_record->destroyed = true; }
    Q_DISABLE_COPY_MOVE(FakeUpdateNotice)

    void ShowUpdateNotice(const QString& text, std::function<void(bool)> answered) override
    {
        m_record->threads.insert(QThread::currentThread());
        m_record->notices.append(text);
        if (m_answer == Answer::Never)
            return;
        // Timed on a member: a notice destroyed first never answers.
        QTimer::singleShot(0, &m_context,
                           [answered, yes = m_answer == Answer::Yes] { answered(yes); });
    }
    void OpenAddress(const QUrl& url) override
    {
        m_record->threads.insert(QThread::currentThread());
        m_record->opened.append(url.toString());
    }

private:
    std::shared_ptr<NoticeRecord> m_record;
    Answer m_answer;
    QObject m_context;
};

// CheckUpdate and LastCheckUpdateTime held in memory.
struct FakeSettingsData
{
    int checkUpdate = 1;
    QString lastCheck;
    int writes = 0;
    QSet<QThread*> threads; // where the check read or wrote them
};

inline UpdateSettings FakeSettings(const std::shared_ptr<FakeSettingsData>& data)
{
    return {
        [data] {
            data->threads.insert(QThread::currentThread());
            return data->checkUpdate;
        },
        [data] {
            data->threads.insert(QThread::currentThread());
            return data->lastCheck;
        },
        [data](const QString& value) {
            data->threads.insert(QThread::currentThread());
            data->lastCheck = value;
            ++data->writes;
        },
    };
}

// A proxy lookup that answers "no proxy" once its gate is open, and records where it ran.
// Shared with the pool thread that runs it.
struct ProxyGate
{
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        cvOpen.notify_all();
    }
    int Calls()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    QThread* Thread()
    {
        std::lock_guard lock(mutex);
        return thread;
    }
    std::mutex mutex;
    std::condition_variable cvOpen;
    bool open = true;
    int calls = 0;
    QThread* thread = nullptr;
};

inline ProxyLookup GatedLookup(std::shared_ptr<ProxyGate> gate)
{
    return [gate](const QNetworkProxyQuery&) {
        std::unique_lock lock(gate->mutex);
        ++gate->calls;
        gate->thread = QThread::currentThread();
        gate->cvOpen.wait(lock, [&] { return gate->open; });
        return QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::NoProxy)};
    };
}
