#pragma once
// The check for a newer published version at start-up. It lives on the window's thread and
// never waits there: the fetch runs on that thread's event loop, bounded by a timer, and the
// notice is a box whose answer comes back later. Destroying the check ends whatever of it
// still runs, box included.
#include "app/version.h"
#include "update/version_fetch.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The version file on the maker's update server.
inline constexpr const char* kVersionFileUrl = "http://update.reelmorph.example.org/reelmorph.txt";

// The largest version file read, in bytes.
inline constexpr qint64 kMaxVersionFileBytes = 64 * 1024;

// What the check needs of the window. The window's side lives with the widgets.
class UpdateNotice
{
public:
    virtual ~UpdateNotice() = default;
    // Shows the notice (caption "アップデート通知", `text` as plain text, Yes and No, no
    // icon) owned by the main window and returns at once. `answered` is called later, on
    // this thread, with true for Yes; never when the notice is destroyed unanswered.
    virtual void ShowUpdateNotice(const QString& text, std::function<void(bool yes)> answered) = 0;
    // Opens an address that has passed SafeUpdateAddress.
    virtual void OpenAddress(const QUrl& url) = 0;
};

// The two settings the check reads and the one it writes.
struct UpdateSettings
{
    std::function<int()> checkUpdate;                     // CheckUpdate
    std::function<QString()> lastCheckTime;               // LastCheckUpdateTime
    std::function<void(const QString&)> setLastCheckTime; // LastCheckUpdateTime
};

class SettingsStore;
// The settings as `store` holds them (the store must outlive the check).
UpdateSettings StoreUpdateSettings(SettingsStore& store);

struct UpdateCheckOptions
{
    QUrl versionFileUrl = QUrl(QString::fromUtf8(kVersionFileUrl));
    // The whole fetch, proxy lookup included; past it the check ends as if offline.
    std::chrono::milliseconds transferTimeout{30000};
    // A version file is a few lines; anything longer is not one.
    qint64 maxBodyBytes = kMaxVersionFileBytes;
    QString currentVersion = QString::fromUtf8(kProductVersion);
    std::function<QDateTime()> now = &QDateTime::currentDateTime;
    ProxyLookup proxyLookup = &SystemProxiesFor;
};

class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    // How a check ended.
    enum class Outcome {
        NoAnswer,       // refused, unreachable, or redirected away: nothing written or shown
        TimedOut,       // the time ran out: nothing written or shown
        NoVersionFile,  // answered with no version file (or too much): time written
        NotNewer,       // time written; the published version is not higher
        NoticeAnswered, // time written; the notice was shown and answered
    };
    Q_ENUM(Outcome)

    UpdateCheck(std::unique_ptr<UpdateNotice> notice, UpdateSettings settings,
                UpdateCheckOptions options, QObject* parent = nullptr);
    // Aborts a fetch still running and closes a notice still open, unanswered.
    ~UpdateCheck() override;
    Q_DISABLE_COPY_MOVE(UpdateCheck)

    // Starts the check when CheckUpdate allows it and one is due, at most once; returns at
    // once, true when it started.
    bool StartIfDue();
    // The interval test on LastCheckUpdateTime and the current time. A stored time that
    // cannot be read as one makes the check due, so that a good time replaces it.
    bool IsDue() const;
    bool IsRunning() const { return m_running; }

Q_SIGNALS:
    // Once, at the end of a started check, from the event loop. A receiver that ends the
    // check uses deleteLater.
    void finished(UpdateCheck::Outcome outcome);

private:
    void OnFetched(const FetchResult& result);
    void OnAnswered(bool yes, const std::optional<QUrl>& address);
    void Finish(Outcome outcome);

    std::unique_ptr<UpdateNotice> m_notice;
    UpdateSettings m_settings;
    UpdateCheckOptions m_options;
    std::unique_ptr<VersionFetch> m_fetch;
    bool m_started = false;
    bool m_running = false;
};

// The program's check, owned by `window` (the main window): started with the settings store
// and the options above when due, and deleted once it has ended. Nothing when it is not due.
UpdateCheck* StartUpdateCheckIfDue(std::unique_ptr<UpdateNotice> notice, QObject* window);
// The same with the settings and options given.
UpdateCheck* StartUpdateCheckIfDue(std::unique_ptr<UpdateNotice> notice, QObject* window,
                                   const UpdateSettings& settings,
                                   const UpdateCheckOptions& options);

// The bytes decoded from the character set detected in them; `text` is left unchanged when
// none can be told.
void ConvertDetectedCharset(const QByteArray& bytes, QString& text);
