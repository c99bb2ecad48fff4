#pragma once
// One update check against the local test server, with the window, the settings and the
// time faked; it runs on the test's own thread and event loop, as in the program.
#include "http_test_server.h"
#include "update/update_check.h"
#include "update_fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMetaEnum>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <ostream>
#include <thread>

inline void PrintTo(UpdateCheck::Outcome outcome, std::ostream* os)
{
    *os << QMetaEnum::fromType<UpdateCheck::Outcome>().valueToKey(int(outcome));
}

namespace updatetest {

inline QDateTime FixedNow()
{
    return QDateTime(QDate(2010, 11, 5), QTime(10, 20, 30));
}

using Outcome = UpdateCheck::Outcome;
using Answer = FakeUpdateNotice::Answer;

// One check against the test server, with the window and the settings faked.
struct CheckRun
{
    explicit CheckRun(const TestHttpServer::Reply& reply, Answer answer = Answer::Yes)
        : answer(answer)
    {
        server.SetReply("/reelmorph.txt", reply);
        data->lastCheck = "2010/10/04 09:00:00";
        options.versionFileUrl = QUrl(server.Url("/reelmorph.txt"));
        options.transferTimeout = std::chrono::seconds(10);
        options.now = &FixedNow;
    }
    // Makes the check (owned by `owner` when given) and starts it; false when it did not start.
    bool Start(QObject* owner = nullptr)
    {
        auto made = std::make_unique<UpdateCheck>(
            std::make_unique<FakeUpdateNotice>(notice, answer), settings, options, owner);
        QObject::connect(made.get(), &UpdateCheck::finished, made.get(),
                         [this](Outcome ended) { outcome = ended; });
        const bool started = made->StartIfDue();
        if (owner)
            made.release();
        else
            check = std::move(made);
        return started;
    }
    // Starts the check and lets the event loop run until it ends.
    std::optional<Outcome> Run()
    {
        if (!Start())
            return std::nullopt;
        if (!QTest::qWaitFor([this] { return outcome.has_value(); }, 30000))
            ADD_FAILURE() << "the check did not end";
        return outcome;
    }
    bool RequestReached() const
    {
        for (const QString& request : server.Requests()) {
            if (request.startsWith("GET /reelmorph.txt"))
                return true;
        }
        return false;
    }

    TestHttpServer server;
    Answer answer;
    std::shared_ptr<NoticeRecord> notice = std::make_shared<NoticeRecord>();
    std::shared_ptr<FakeSettingsData> data = std::make_shared<FakeSettingsData>();
    UpdateSettings settings = FakeSettings(data);
    UpdateCheckOptions options;
    std::unique_ptr<UpdateCheck> check; // before the server goes
    std::optional<Outcome> outcome;
};

inline TestHttpServer::Reply Ok(const QByteArray& body)
{
    return {TestHttpServer::Response(200, body), false};
}

inline TestHttpServer::Reply Silent()
{
    return {QByteArray(), true};
}

// The threads of this process, as the kernel counts them. A thread that has just ended may
// still be counted for a moment: compare with a count taken before as "no more than".
inline int ThreadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Ends the pool threads that are only idle, so that a count of threads can be compared.
inline void SettlePoolThreads()
{
    QThreadPool::globalInstance()->waitForDone();
}

// The count to compare with once a check is gone. A sanitizer's runtime starts a helper
// thread of its own with the first thread of the program; one thread started and joined here
// brings that about before the count.
inline int ThreadCountBefore()
{
    std::thread([] {}).join();
    SettlePoolThreads();
    return ThreadCount();
}

} // namespace updatetest
