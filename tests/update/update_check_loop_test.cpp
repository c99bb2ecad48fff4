// How the check shares the window's thread: it never holds the event loop, not for a server
// that never answers nor for a proxy lookup that blocks, it has no thread of its own, and
// destroying it at any moment (the window closes, the program ends) leaves nothing running.
#include "check_run.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

using namespace updatetest;

const QByteArray kNewer = "2.0\nhttps://reelmorph.example.org/download/\nA newer version is out.";

// Turns of the event loop, seen as a timer ticking every 10 ms; the longest gap between two
// ticks is how long the loop was held.
class LoopWatch
{
public:
    LoopWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++m_ticks;
            m_longestGap = std::max(m_longestGap, m_sinceTick.restart());
        });
        m_sinceTick.start();
        m_timer.start(10);
    }
    int Ticks() const { return m_ticks; }
    qint64 LongestGapMs() const { return m_longestGap; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    int m_ticks = 0;
    qint64 m_longestGap = 0;
};

TEST(UpdateCheckThreads, WorksOnTheWindowsThreadAndLooksUpProxiesBesideIt)
{
    const int threadsBefore = ThreadCountBefore();
    auto gate = std::make_shared<ProxyGate>();
    QThread* lookupThread = nullptr;
    {
        CheckRun run(Ok(kNewer));
        run.options.proxyLookup = GatedLookup(gate);
        EXPECT_EQ(run.Run(), Outcome::NoticeAnswered);
        EXPECT_EQ(run.notice->opened.size(), 1);
        EXPECT_EQ(run.check->thread(), QThread::currentThread());
        // The settings and the window are only ever called from the window's thread.
        EXPECT_EQ(run.data->threads, QSet<QThread*>{QThread::currentThread()});
        EXPECT_EQ(run.notice->threads, QSet<QThread*>{QThread::currentThread()});
        lookupThread = gate->Thread();
        EXPECT_EQ(gate->Calls(), 1);
    }
    ASSERT_NE(lookupThread, nullptr);
    EXPECT_NE(lookupThread, QThread::currentThread());
    // The lookup ran on a thread of the application's pool, which ends its threads itself:
    // once they are settled, no thread is left of the check's (the test server's included).
    SettlePoolThreads();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadCount() <= threadsBefore; }, 10000))
        << ThreadCount() << " threads, " << threadsBefore << " before";
}

TEST(UpdateCheckThreads, ServerThatNeverAnswersNeverHoldsTheWindow)
{
    CheckRun run(Silent());
    run.options.transferTimeout = std::chrono::seconds(2);
    LoopWatch loop;
    ASSERT_TRUE(run.Start());
    // Only the timer can end this check: had the start waited for it, it would be over.
    EXPECT_FALSE(run.outcome.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.outcome.has_value(); }, 30000));
    EXPECT_EQ(*run.outcome, Outcome::TimedOut);
    EXPECT_TRUE(run.RequestReached());
    EXPECT_LT(loop.LongestGapMs(), 1000) << "the event loop was held";
    EXPECT_GT(loop.Ticks(), 10);
    EXPECT_TRUE(run.notice->notices.isEmpty());
    EXPECT_EQ(run.data->writes, 0);
}

TEST(UpdateCheckThreads, ProxyLookupThatBlocksNeverHoldsTheWindow)
{
    // A lookup that takes its time (a PAC script on a slow server): the window goes on, and
    // the check goes on once the answer is there.
    {
        CheckRun run(Ok(kNewer));
        auto gate = std::make_shared<ProxyGate>();
        gate->open = false;
        run.options.proxyLookup = GatedLookup(gate);
        LoopWatch loop;
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Calls() == 1; }, 30000));
        const int ticksAtLookup = loop.Ticks();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loop.Ticks() > ticksAtLookup + 10; }, 30000))
            << "the event loop stood still while the lookup blocked";
        EXPECT_FALSE(run.RequestReached());
        gate->Open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.outcome.has_value(); }, 30000));
        EXPECT_EQ(*run.outcome, Outcome::NoticeAnswered);
    }
    // A lookup that never ends in time: the check's timer ends it as if offline.
    {
        CheckRun run(Ok(kNewer));
        auto gate = std::make_shared<ProxyGate>();
        gate->open = false;
        run.options.proxyLookup = GatedLookup(gate);
        run.options.transferTimeout = std::chrono::milliseconds(500);
        EXPECT_EQ(run.Run(), Outcome::TimedOut);
        EXPECT_FALSE(run.RequestReached());
        EXPECT_EQ(run.data->writes, 0);
        // Its late answer finds the check ended and changes nothing.
        gate->Open();
        SettlePoolThreads();
        QCoreApplication::processEvents();
        EXPECT_FALSE(run.RequestReached());
        EXPECT_TRUE(run.notice->notices.isEmpty());
    }
}

// The window closes (or the program ends, which closes it) at each moment of a check: the
// check goes with it, its transfer is aborted, its box closed unanswered, nothing is written
// that had not been, and no thread of it is left.
TEST(UpdateCheckExit, WindowClosedAtAnyMomentLeavesNothingRunning)
{
    enum class Moment { ProxyLookup, Transfer, Notice };
    struct Case
    {
        const char* name;
        Moment moment;
    };
    const Case cases[] = {
        {"during the proxy lookup", Moment::ProxyLookup},
        {"during the transfer", Moment::Transfer},
        {"while the notice is open", Moment::Notice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int threadsBefore = ThreadCountBefore();
        {
            CheckRun run(c.moment == Moment::Transfer ? Silent() : Ok(kNewer), Answer::Never);
            run.options.transferTimeout = std::chrono::seconds(120);
            auto gate = std::make_shared<ProxyGate>();
            gate->open = c.moment != Moment::ProxyLookup;
            run.options.proxyLookup = GatedLookup(gate);
            auto window = std::make_unique<QObject>();
            ASSERT_TRUE(run.Start(window.get()));
            QPointer<UpdateCheck> check = window->findChild<UpdateCheck*>();
            ASSERT_TRUE(check);

            switch (c.moment) {
            case Moment::ProxyLookup:
                ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Calls() == 1; }, 30000));
                break;
            case Moment::Transfer:
                ASSERT_TRUE(QTest::qWaitFor([&] { return run.RequestReached(); }, 30000));
                break;
            case Moment::Notice:
                ASSERT_TRUE(QTest::qWaitFor([&] { return !run.notice->notices.isEmpty(); }, 30000));
                break;
            }
            window.reset();
            EXPECT_TRUE(check.isNull());
            EXPECT_TRUE(run.notice->destroyed);
            EXPECT_FALSE(run.outcome.has_value());
            EXPECT_EQ(run.data->writes, c.moment == Moment::Notice ? 1 : 0);
            if (c.moment == Moment::Transfer) {
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return run.server.ClosedByClient() == 1; }, 30000))
                    << "the transfer was left open";
            }
            // A lookup that was still blocked ends on its pool thread and finds nobody.
            gate->Open();
            SettlePoolThreads();
            QCoreApplication::processEvents();
            EXPECT_FALSE(run.outcome.has_value());
            if (c.moment == Moment::ProxyLookup) {
                EXPECT_FALSE(run.RequestReached());
            }
        }
        SettlePoolThreads();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadCount() <= threadsBefore; }, 10000))
            << ThreadCount() << " threads, " << threadsBefore << " before";
    }
}

} // namespace
