#pragma once
// One HTTP GET of the version file on the calling thread, which waits in its own event loop.
#include <QByteArray>
#include <QUrl>

#include <chrono>

struct FetchResult
{
    enum class Status {
        Finished, // the server answered; `body` holds the whole body, whatever the status code
        TooLarge, // the server answered with more than the cap; `body` is empty
        Failed,   // no answer: refused, unreachable, timed out, redirected away, or aborted
    };
    Status status = Status::Failed;
    QByteArray body;
};

// GET `url` with the system's proxy settings, never from or into a cache. The transfer is
// abandoned after `timeout` (silence or not), and redirects are followed only on the same
// host. A body of more than `maxBytes` bytes is not kept.
FetchResult FetchVersionFile(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes);

// Aborts every transfer running in FetchVersionFile, from any thread, and makes later calls
// fail at once. For the program's exit.
void AbortVersionFetches();
