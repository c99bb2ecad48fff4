#pragma once
// Stand-ins for the window and the settings store in the update check's tests.
#include "update/update_checker.h"

#include <QMutex>
#include <QStringList>

#include <memory>

// Records what the check asked of the window; answers the notice as told.
class FakeUpdateNotice : public IUpdateNotice
{
public:
    explicit FakeUpdateNotice(bool bAnswerYes = true) : m_bAnswerYes(bAnswerYes) {}

    bool ShowUpdateNotice(const QString& text) override
    {
        QMutexLocker lock(&m_mutex);
        m_notices.append(text);
        return m_bAnswerYes;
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
    bool m_bAnswerYes;
    QStringList m_notices;
    QStringList m_opened;
};

// CheckUpdate and LastCheckUpdateTime held in memory.
struct FakeSettingsData
{
    QMutex mutex;
    int nCheckUpdate = 1;
    QString strLastCheck;
    int nWrites = 0;
};

inline UpdateSettings FakeSettings(const std::shared_ptr<FakeSettingsData>& data)
{
    return {
        [data] {
            QMutexLocker lock(&data->mutex);
            return data->nCheckUpdate;
        },
        [data] {
            QMutexLocker lock(&data->mutex);
            return data->strLastCheck;
        },
        [data](const QString& value) {
            QMutexLocker lock(&data->mutex);
            data->strLastCheck = value;
            ++data->nWrites;
        },
    };
}
