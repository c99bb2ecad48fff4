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
    int nRunning = 0;
    bool bPostRoutineAdded = false;
    std::atomic<bool> bClosing = false;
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
    threads.bClosing = true;
    AbortVersionFetches();
    std::unique_lock lock(threads.mutex);
    threads.cvDone.wait_for(lock, std::chrono::seconds(2), [&] { return threads.nRunning == 0; });
}

} // namespace

bool IsUpdateCheckClosing()
{
    return Threads().bClosing;
}

void ConvertDetectedCharset(const QByteArray& bytes, QString& text)
{
    platform::DecodeDetectedCharset(bytes, text);
}

bool IsUpdateCheckDue(const UpdateSettings& settings, const UpdateCheckOptions& options)
{
    return IsUpdateCheckDue(settings.lastCheckTime(), options.now());
}

int RunUpdateCheck(IUpdateNotice& notice, const UpdateSettings& settings,
                   const UpdateCheckOptions& options)
{
    const FetchResult fetched =
        FetchVersionFile(options.versionFileUrl, options.transferTimeout, options.nMaxBodyBytes);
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
    if (!file || !IsNewerVersion(file->strVersion, options.strCurrentVersion))
        return 0;
    if (IsUpdateCheckClosing())
        return 0;
    if (notice.ShowUpdateNotice(file->strText)) {
        // Only a web page: the address comes from the network and must not name a local
        // file, a script or a program to run.
        if (const std::optional<QUrl> url = SafeUpdateAddress(file->strAddress))
            notice.OpenAddress(*url);
    }
    return 1;
}

int UpdateCheckThreadProc(std::shared_ptr<IUpdateNotice> pNotice, UpdateSettings settings,
                          UpdateCheckOptions options)
{
    const int nResult = RunUpdateCheck(*pNotice, settings, options);
    if (options.onFinished)
        options.onFinished(nResult);
    return 0;
}

bool CheckUpdateIfDue(std::shared_ptr<IUpdateNotice> pNotice, const UpdateSettings& settings,
                      const UpdateCheckOptions& options)
{
    if (settings.checkUpdate() == 0)
        return false;
    if (!IsUpdateCheckDue(settings, options))
        return false;

    CheckThreads& threads = Threads();
    {
        std::lock_guard lock(threads.mutex);
        if (threads.bClosing)
            return false;
        if (!threads.bPostRoutineAdded && QCoreApplication::instance()) {
            qAddPostRoutine(&StopUpdateChecksAtExit);
            threads.bPostRoutineAdded = true;
        }
        ++threads.nRunning;
    }
    // Detached: neither the window nor the exit waits for a slow server.
    std::thread([pNotice = std::move(pNotice), settings, options]() mutable {
        UpdateCheckThreadProc(std::move(pNotice), std::move(settings), std::move(options));
        CheckThreads& threads = Threads();
        std::lock_guard lock(threads.mutex);
        --threads.nRunning;
        threads.cvDone.notify_all();
    }).detach();
    return true;
}
