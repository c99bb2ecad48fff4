#pragma once
// Stand-ins for the window and the settings store in the update check's tests.
#include "update/update_checker.h"

#include <QMutex>
#include <QStringList>

#include <memory>

// Records what the check asked of the window; answers the notice as told.
class FakeUpdateNotice : public UpdateNotice
{
public:
    explicit FakeUpdateNotice(bool answerYes = true) : m_answerYes(answerYes) {}

    bool ShowUpdateNotice(const QString& text) override
    {
        QMutexLocker lock(&m_mutex);
        m_notices.append(text);
        return m_answerYes;
    }
    void OpenAddress(const QUrl& url) override
    {
        QMutexLocker lock(&m_mutex);
        m_opened.append(url.toString());
    }

    QStringList Notices() const
    {
        QMutexLocker lock(&m_mutex);
        return m_notices;
    }
    QStringList Opened() const
    {
        QMutexLocker lock(&m_mutex);
        return m_opened;
    }

private:
    mutable QMutex m_mutex;
    bool m_answerYes;
    QStringList m_notices;
    QStringList m_opened;
};

// CheckUpdate and LastCheckUpdateTime held in memory.
struct FakeSettingsData
{
    QMutex mutex;
    int checkUpdate = 1;
    QString lastCheck;
    int writes = 0;
};

inline UpdateSettings FakeSettings(const std::shared_ptr<FakeSettingsData>& data)
{
    return {
        [data] {
            QMutexLocker lock(&data->mutex);
            return data->checkUpdate;
        },
        [data] {
            QMutexLocker lock(&data->mutex);
            return data->lastCheck;
        },
        [data](const QString& value) {
            QMutexLocker lock(&data->mutex);
            data->lastCheck = value;
            ++data->writes;
        },
    };
}
