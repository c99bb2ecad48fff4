#include "update/update_checker.h"

#include "platform/charset.h"
#include "update/update_interval.h"
#include "update/version_fetcher.h"
#include "update/version_file.h"

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Running check threads, so that the exit can stop them from using what it tears down.
// Never destroyed, for the same reason.
struct CheckThreads
{
    std::mutex mutex;
    std::condition_variable cvDone;
    int running = 0;
    bool postRoutineAdded = false;
    std::atomic<bool> closing = false;
};

CheckThreads& Threads()
{
    static auto* threads = new CheckThreads;
    return *threads;
}

// Runs while the application object is destroyed, before Qt's own globals go: aborts the
// transfer and waits a little for the thread to leave. A thread still busy after that is
// left running; it touches nothing more of the program's.
void StopUpdateChecksAtExit()
{
    CheckThreads& threads = Threads();
    threads.closing = true;
    AbortVersionFetches();
    std::unique_lock lock(threads.mutex);
    threads.cvDone.wait_for(lock, std::chrono::seconds(2), [&] { return threads.running == 0; });
}

} // namespace

bool IsUpdateCheckClosing()
{
    return Threads().closing;
}

void ConvertDetectedCharset(const QByteArray& bytes, QString& text)
{
    if (std::optional<QString> decoded = platform::DecodeDetectedCharset(bytes))
        text = std::move(*decoded);
}

bool IsUpdateCheckDue(const UpdateSettings& settings, const UpdateCheckOptions& options)
{
    return IsUpdateCheckDue(settings.lastCheckTime(), options.now());
}

int RunUpdateCheck(UpdateNotice& notice, const UpdateSettings& settings,
                   const UpdateCheckOptions& options)
{
    const FetchResult fetched =
        FetchVersionFile(options.versionFileUrl, options.transferTimeout, options.maxBodyBytes);
    if (fetched.status == FetchResult::Status::Failed)
        return 0;

    // The server answered: even a body that is no version file counts as a check made, so
    // the next start on this day of the month does not ask again. A body over the cap is
    // treated as no version file.
    QString text;
    if (fetched.status == FetchResult::Status::Finished)
        ConvertDetectedCharset(fetched.body, text);
    settings.setLastCheckTime(FormatLastCheckTime(options.now()));

    const std::optional<VersionFile> file = ParseVersionFile(text);
    if (!file || !IsNewerVersion(file->version, options.currentVersion))
        return 0;
    if (IsUpdateCheckClosing())
        return 0;
    if (notice.ShowUpdateNotice(file->text)) {
        // Only a web page: the address comes from the network and must not name a local
        // file, a script or a program to run.
        if (const std::optional<QUrl> url = SafeUpdateAddress(file->address))
            notice.OpenAddress(*url);
    }
    return 1;
}

int UpdateCheckThreadProc(std::shared_ptr<UpdateNotice> notice, UpdateSettings settings,
                          UpdateCheckOptions options)
{
    const int result = RunUpdateCheck(*notice, settings, options);
    if (options.onFinished)
        options.onFinished(result);
    return 0;
}

bool CheckUpdateIfDue(std::shared_ptr<UpdateNotice> notice, const UpdateSettings& settings,
                      const UpdateCheckOptions& options)
{
    if (settings.checkUpdate() == 0)
        return false;
    if (!IsUpdateCheckDue(settings, options))
        return false;

    CheckThreads& threads = Threads();
    {
        std::lock_guard lock(threads.mutex);
        if (threads.closing)
            return false;
        if (!threads.postRoutineAdded && QCoreApplication::instance()) {
            qAddPostRoutine(&StopUpdateChecksAtExit);
            threads.postRoutineAdded = true;
        }
        ++threads.running;
    }
    // Detached: neither the window nor the exit waits for a slow server.
    std::thread([notice = std::move(notice), settings, options]() mutable {
        UpdateCheckThreadProc(std::move(notice), std::move(settings), std::move(options));
        CheckThreads& threads = Threads();
        std::lock_guard lock(threads.mutex);
        --threads.running;
        threads.cvDone.notify_all();
    }).detach();
    return true;
}
