// Buses that take a connection and never answer, or refuse it: the program's own probe tells
// them from a bus that answers, a dead bus holds back nothing on the other one, and closing
// cuts every wait short.
#include "desktop_bus_support.h"
#include "ui/desktop_bus.h"
#include "ui/desktop_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <netinet/in.h>

namespace {

using namespace bustest;
using desktop::BusAnswer;
using desktop::Clock;

// A TCP port on the loopback that listens (the kernel takes connections, nobody answers), or,
// once closed, one that refuses.
class TcpListener
{
public:
    TcpListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(m_fd, 4) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~TcpListener() { Close(); }
    Q_DISABLE_COPY_MOVE(TcpListener)
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    QString Address() const { return QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(m_port); }

private:
    int m_fd;
    int m_port = 0;
};

desktop::Limit In(int msec, int abortFd = -1)
{
    return {Clock::now() + std::chrono::milliseconds(msec), abortFd};
}

TEST(BusProbe, TellsABusThatAnswersFromOneThatRefusesOrStaysSilent)
{
    QTemporaryDir dir;
    // A space in the folder: the daemon's address escapes it, and the probe must undo that.
    ASSERT_TRUE(QDir(dir.path()).mkpath("bus folder"));
    const PrivateBus bus(dir.filePath("bus folder"));
    ASSERT_TRUE(bus.Address().contains("%20")) << bus.Address().toStdString();
    SilentBus silent(dir.filePath("silent"));
    ASSERT_TRUE(silent.IsListening());
    TcpListener tcpSilent;
    TcpListener tcpClosed;
    tcpClosed.Close();
    const QString nowhere = QStringLiteral("unix:path=") + dir.filePath("no-bus");

    const struct
    {
        const char* name;
        QString address;
        BusAnswer answer;
        QString entry; // the alternative Qt is to connect to
    } cases[] = {
        {"a dbus-daemon", bus.Address(), BusAnswer::Answered, bus.Address()},
        {"a socket that takes the connection and never answers",
         silent.Address(),
         BusAnswer::Silent,
         {}},
        {"a path with no listener", nowhere, BusAnswer::Refused, {}},
        {"an abstract name with no listener",
         QStringLiteral("unix:abstract=reelmorph-no-bus-%1").arg(::getpid()),
         BusAnswer::Refused,
         {}},
        {"a TCP port that listens and never answers", tcpSilent.Address(), BusAnswer::Silent, {}},
        {"a TCP port that refuses", tcpClosed.Address(), BusAnswer::Refused, {}},
        {"localhost",
         QString(tcpSilent.Address()).replace("127.0.0.1", "localhost"),
         BusAnswer::Silent,
         {}},
        {"a host name is never looked up",
         QStringLiteral("tcp:host=bus.example.org,port=1"),
         BusAnswer::Refused,
         {}},
        {"refused, then a bus", nowhere + u';' + bus.Address(), BusAnswer::Answered, bus.Address()},
        {"a silent one first is the bus, as libdbus takes it",
         silent.Address() + u';' + bus.Address(),
         BusAnswer::Silent,
         {}},
        {"a launcher is never used", QStringLiteral("autolaunch:"), BusAnswer::NoAddress, {}},
        {"a launcher, then a bus", QStringLiteral("autolaunch:;") + bus.Address(),
         BusAnswer::Answered, bus.Address()},
        {"a listening-only address", QStringLiteral("unix:tmpdir=/tmp"), BusAnswer::NoAddress, {}},
        {"a broken escape", QStringLiteral("unix:path=/tmp/%zz"), BusAnswer::NoAddress, {}},
        {"nothing", QString(), BusAnswer::NoAddress, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const desktop::BusProbe probe = desktop::ProbeBus(c.address, In(300));
        EXPECT_EQ(probe.answer, c.answer);
        EXPECT_EQ(probe.entry, c.entry);
    }
    EXPECT_GE(silent.Taken(), 2);
    // Every probe closes what it opened.
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.Open() == 0; }, kWaitMsec));

    // A descriptor that becomes readable ends a wait that has long to go.
    const int abortFd = ::eventfd(1, EFD_CLOEXEC);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(desktop::ProbeBus(silent.Address(), In(120000, abortFd)).answer, BusAnswer::Silent);
    EXPECT_LT(timer.elapsed(), 30000);
    ::close(abortFd);
}

// With each bus dead in turn and the other one healthy, and exchanges allowed a minute: what
// the healthy bus was asked is done while the dead one still holds its lane, and closing the
// session does not wait for the dead one's minute.
TEST(DeadBus, ADeadBusHoldsBackNothingOnTheOtherAndClosingCutsItShort)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("session");
    QDir(dir.path()).mkpath("system");
    const PrivateBus sessionBus(dir.filePath("session"));
    const PrivateBus systemBus(dir.filePath("system"));
    const FakeService notifications("notifications", sessionBus.Address(),
                                    dir.filePath("notifications.record"));
    const FakeService logind("logind", systemBus.Address(), dir.filePath("logind.record"));
    ASSERT_TRUE(notifications.IsReady());
    ASSERT_TRUE(logind.IsReady());
    SilentBus silent(dir.filePath("silent"));
    ASSERT_TRUE(silent.IsListening());

    for (const bool sessionDead : {false, true}) {
        SCOPED_TRACE(sessionDead ? "the session bus is silent" : "the system bus is silent");
        const BusEnvironment env(sessionDead ? silent.Address() : sessionBus.Address(),
                                 sessionDead ? systemBus.Address() : silent.Address());
        const int takenBefore = silent.Taken();
        QElapsedTimer closing;
        {
            DesktopSession session(std::chrono::minutes(1));
            session.BatchStarted();
            BatchSummary summary;
            summary.end = BatchSummary::End::Finished;
            summary.files = summary.converted = 1;
            session.BatchEnded(summary);
            if (sessionDead) {
                // The inhibitor is taken and given back; the notification waits on its own.
                EXPECT_TRUE(QTest::qWaitFor([&] { return logind.Events("released").size() == 1; },
                                            kWaitMsec));
            } else {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return notifications.Events("notify").size() == 1; }, kWaitMsec));
                EXPECT_EQ(notifications.Events("notify").constFirst(),
                          NotifyEvent("変換完了", "変換済み 1件"));
            }
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return silent.Taken() == takenBefore + 1; }, kWaitMsec));
            EXPECT_EQ(silent.Open(), 1) << "the dead bus's exchange ended before the other's";
            closing.start();
        }
        std::printf("closing with a silent bus took %lld ms\n",
                    static_cast<long long>(closing.elapsed()));
        EXPECT_LT(closing.elapsed(), 30000) << "closing waited for the dead bus";
        EXPECT_TRUE(QTest::qWaitFor([&] { return silent.Open() == 0; }, kWaitMsec));
    }
    EXPECT_EQ(logind.Events("inhibit").size(), 1);
    EXPECT_EQ(notifications.Events("notify").size(), 1);
}

} // namespace
