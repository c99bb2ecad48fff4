#pragma once
// The check for a newer published version at start-up: decided on the user-interface thread,
// run on a thread of its own that nothing waits for.
#include "app/version.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

// The version file on the maker's update server.
inline constexpr const char* kVersionFileUrl = "http://update.reelmorph.example.org/reelmorph.txt";

// The largest version file read, in bytes.
inline constexpr qint64 kMaxVersionFileBytes = 64 * 1024;

// What the check needs of the window. The window's side lives with the widgets.
class UpdateNotice
{
public:
    virtual ~UpdateNotice() = default;
    // Update thread: shows the notice (caption "アップデート通知", `text` as plain text, Yes
    // and No, no icon) owned by the main window, waits for the answer and returns true for
    // Yes. Returns false at once when the program is closing.
    virtual bool ShowUpdateNotice(const QString& text) = 0;
    // Update thread: opens an address that has passed SafeUpdateAddress.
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
    std::chrono::milliseconds transferTimeout{30000};
    // A version file is a few lines; anything longer is not one.
    qint64 maxBodyBytes = kMaxVersionFileBytes;
    QString currentVersion = QString::fromUtf8(kProductVersion);
    std::function<QDateTime()> now = &QDateTime::currentDateTime;
    // Called on the update thread as it ends, with RunUpdateCheck's result (tests).
    std::function<void(int)> onFinished;
};

// Starts the check thread when CheckUpdate allows it and a check is due; returns at once.
// The program's form: the settings store and the options above.
void CheckUpdateIfDue(std::shared_ptr<UpdateNotice> notice);
// The same with the settings and options given; returns true when a thread was started.
bool CheckUpdateIfDue(std::shared_ptr<UpdateNotice> notice, const UpdateSettings& settings,
                      const UpdateCheckOptions& options);

// The interval test on LastCheckUpdateTime and the current time. A stored time that cannot
// be read as one makes the check due, so that a good time replaces it.
bool IsUpdateCheckDue(const UpdateSettings& settings, const UpdateCheckOptions& options);

// The body of the check thread; returns 0.
int UpdateCheckThreadProc(std::shared_ptr<UpdateNotice> notice, UpdateSettings settings,
                          UpdateCheckOptions options);

// Fetch, record the time, parse, compare and notify. Returns 1 when the notice was shown.
int RunUpdateCheck(UpdateNotice& notice, const UpdateSettings& settings,
                   const UpdateCheckOptions& options);

// The bytes decoded from the character set detected in them; `text` is left unchanged when
// none can be told.
void ConvertDetectedCharset(const QByteArray& bytes, QString& text);

// True once the program has begun to exit: running checks give up without showing anything.
bool IsUpdateCheckClosing();
