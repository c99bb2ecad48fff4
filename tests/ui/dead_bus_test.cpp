// Buses that take a connection and never answer, or refuse it: the program's own probe tells
// them from a bus that answers, a dead bus holds back nothing on the other one, closing cuts
// every wait short, and the real program on an X server starts, converts, tells the healthy
// bus and ends, leaving no process behind (no bus launched for it either).
#include "desktop_bus_support.h"
#include "ui/desktop_bus.h"
#include "ui/desktop_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSet>

#include <cstdio>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/wait.h>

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

// The processes that came to this test (its children, and what it reaps as the subreaper)
// apart from `known`; the ended ones are reaped on the way.
QList<pid_t> Strays(const QSet<qint64>& known)
{
    QList<pid_t> strays;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || known.contains(pid))
            continue;
        // "pid (comm) state ppid ...": comm may hold anything, so read from the last ')'.
        const QString stat = uitest::ReadText(QStringLiteral("/proc/%1/stat").arg(pid));
        const QStringList fields = stat.mid(stat.lastIndexOf(u')') + 2).split(u' ');
        if (fields.size() < 2 || fields.at(1).toInt() != ::getpid())
            continue;
        if (fields.at(0) == QStringLiteral("Z")) {
            int status = 0;
            ::waitpid(pid, &status, WNOHANG);
            continue;
        }
        strays.append(pid);
    }
    return strays;
}

QString Describe(const QList<pid_t>& pids)
{
    QStringList names;
    for (pid_t pid : pids)
        names.append(uitest::ReadText(QStringLiteral("/proc/%1/cmdline").arg(pid))
                         .replace(QChar(0), u' ')
                         .trimmed());
    return names.join(QStringLiteral("; "));
}

int Count(const QString& text, const QString& what)
{
    return int(text.count(what));
}

// The real program on an X server of the test's own, so that Qt's accessibility bridge and
// everything else of its X platform use the session bus as on a desktop.
class DeadBusProgram : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Whatever the program leaves when it ends (a bus launched for it, a step) comes here.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        s_dir = new QTemporaryDir;
        QDir(s_dir->path()).mkpath("session");
        QDir(s_dir->path()).mkpath("system");
        s_sessionBus = new PrivateBus(s_dir->filePath("session"));
        s_systemBus = new PrivateBus(s_dir->filePath("system"));
        s_notifications = new FakeService("notifications", s_sessionBus->Address(),
                                          s_dir->filePath("notifications.record"));
        s_logind =
            new FakeService("logind", s_systemBus->Address(), s_dir->filePath("logind.record"));
        s_silentSession = new SilentBus(s_dir->filePath("silent-session"));
        s_silentSystem = new SilentBus(s_dir->filePath("silent-system"));
        s_xvfb = new QProcess;
        s_xvfb->start(QStringLiteral("Xvfb"),
                      {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        if (QTest::qWaitFor([] { return s_xvfb->canReadLine(); }, kWaitMsec))
            s_display = u':' + QString::fromLatin1(s_xvfb->readLine()).trimmed();
    }
    static void TearDownTestSuite()
    {
        s_xvfb->kill();
        s_xvfb->waitForFinished();
        delete s_xvfb;
        delete s_silentSystem;
        delete s_silentSession;
        delete s_logind;
        delete s_notifications;
        delete s_systemBus;
        delete s_sessionBus;
        delete s_dir;
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_sessionBus->Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_FALSE(s_systemBus->Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(s_notifications->IsReady());
        ASSERT_TRUE(s_logind->IsReady());
        ASSERT_TRUE(s_silentSession->IsListening());
        ASSERT_TRUE(s_silentSystem->IsListening());
        ASSERT_FALSE(s_display.isEmpty()) << "Xvfb did not start";
    }

    static QSet<qint64> Known()
    {
        return {s_sessionBus->Pid(), s_systemBus->Pid(), s_notifications->Pid(), s_logind->Pid(),
                s_xvfb->processId()};
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline PrivateBus* s_sessionBus = nullptr;
    static inline PrivateBus* s_systemBus = nullptr;
    static inline FakeService* s_notifications = nullptr;
    static inline FakeService* s_logind = nullptr;
    static inline SilentBus* s_silentSession = nullptr;
    static inline SilentBus* s_silentSystem = nullptr;
    static inline QProcess* s_xvfb = nullptr;
    static inline QString s_display;
};

TEST_F(DeadBusProgram, StartsConvertsTellsTheHealthyBusAndEnds)
{
    enum class State { Healthy, Silent, Refuses, Unset, UserBus };
    const struct
    {
        const char* name;
        State session, system;
    } cases[] = {
        {"session bus silent", State::Silent, State::Healthy},
        {"session bus refuses", State::Refuses, State::Healthy},
        {"system bus silent", State::Healthy, State::Silent},
        {"system bus refuses", State::Healthy, State::Refuses},
        {"no session address, the user bus in XDG_RUNTIME_DIR", State::UserBus, State::Healthy},
        {"no session bus at all", State::Unset, State::Healthy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("app");
        QDir(dir.path()).mkpath("home");
        QDir(dir.path()).mkpath("out");
        QDir(dir.path()).mkpath("run");
        QFile::setPermissions(dir.filePath("run"), QFileDevice::ReadOwner |
                                                       QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
        const QString app = dir.filePath("app/reelmorph");
        ASSERT_TRUE(QFile::copy(testsupport::ProgramPath(), app));
        // The step writes the environment it got beside its output.
        uitest::WriteText(dir.filePath("app/Transcoding.ini"),
                          QStringLiteral("[Item0]\nTitle=Test>>Env\n"
                                         "Command0=/bin/sh -c 'env > \"$0\"' "
                                         "\"<%OutputFile%>.env\"\n"));
        uitest::WriteText(dir.filePath("app/setting.ini"),
                          QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\n"
                                         "SaveFolderPath=%1\nCheckUpdate=0\n")
                              .arg(dir.filePath("out")));
        uitest::WriteText(dir.filePath("clip.mp4"), QStringLiteral("not a clip"));

        const QString nowhere = QStringLiteral("unix:path=") + dir.filePath("no-bus");
        const auto address = [&](State state, const PrivateBus& healthy, const SilentBus& silent) {
            switch (state) {
            case State::Healthy:
                return healthy.Address();
            case State::Silent:
                return silent.Address();
            case State::Refuses:
                return nowhere;
            case State::Unset:
            case State::UserBus:
                return QString();
            }
            return QString();
        };
        const QString session = address(c.session, *s_sessionBus, *s_silentSession);
        const QString system = address(c.system, *s_systemBus, *s_silentSystem);
        if (c.session == State::UserBus) {
            const QString socket = s_sessionBus->Address().section(u'=', 1).section(u',', 0, 0);
            ASSERT_TRUE(QFile::link(socket, dir.filePath("run/bus")));
        }
        const QString a11y = QStringLiteral("unix:path=") + dir.filePath("no-a11y-bus");

        const QString home = dir.filePath("home");
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_STATE_HOME", home + "/.local/state");
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        env.insert("LANG", "C.UTF-8");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", s_display);
        env.insert("LD_PRELOAD", testsupport::ProbePath());
        env.insert("REELMORPH_PROBE_DROP", dir.filePath("clip.mp4"));
        env.insert("REELMORPH_PROBE_OUT", dir.filePath("probe.txt"));
        // A sanitized program: the probe goes ahead of the sanitizer's runtime, the X
        // libraries trip the strict string check, and leaks are not this test's business.
        env.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") +
                                       ":verify_asan_link_order=0:strict_string_checks=0:"
                                       "detect_leaks=0");
        if (!session.isEmpty())
            env.insert("DBUS_SESSION_BUS_ADDRESS", session);
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", system);
        env.insert("AT_SPI_BUS_ADDRESS", a11y);

        const qsizetype notifiesBefore = s_notifications->Events("notify").size();
        const qsizetype inhibitsBefore = s_logind->Events("inhibit").size();
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer clock;
        clock.start();
        program.start(app, {});
        ASSERT_TRUE(program.waitForStarted());

        // The probe inside drops the clip once the window is shown, waits for the batch's end,
        // reports and closes the window.
        const bool reported =
            QTest::qWaitFor([&] { return QFile::exists(dir.filePath("probe.txt")); }, 60000);
        const qint64 reportMsec = clock.elapsed();
        const bool ended =
            reported &&
            QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000);
        std::printf("%s: window, batch and report %lld ms, end %lld ms later\n", c.name,
                    static_cast<long long>(reportMsec),
                    static_cast<long long>(clock.elapsed() - reportMsec));
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        ASSERT_TRUE(reported) << "the window never came, or the batch never ended";
        EXPECT_TRUE(ended) << "the process outlived its window by 30 s";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(
            uitest::ReadText(dir.filePath("probe.txt")).startsWith(QStringLiteral("title: 完了!")))
            << uitest::ReadText(dir.filePath("probe.txt")).toStdString();

        // The step got the environment the program was given, bus addresses included.
        const QStringList stepEnv =
            uitest::ReadText(dir.filePath("out/clip.env")).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(stepEnv.isEmpty()) << "the step did not run";
        const QStringList sessionLines =
            stepEnv.filter(QRegularExpression(QStringLiteral("^DBUS_SESSION_BUS_ADDRESS=")));
        EXPECT_EQ(sessionLines, session.isEmpty()
                                    ? QStringList()
                                    : QStringList{"DBUS_SESSION_BUS_ADDRESS=" + session});
        EXPECT_TRUE(stepEnv.contains("AT_SPI_BUS_ADDRESS=" + a11y));

        // The healthy bus heard of the batch.
        if (c.session == State::Healthy || c.session == State::UserBus) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return s_notifications->Events("notify").size() == notifiesBefore + 1; },
                kWaitMsec));
        } else {
            EXPECT_EQ(s_notifications->Events("notify").size(), notifiesBefore);
        }
        if (c.system == State::Healthy) {
            EXPECT_EQ(s_logind->Events("inhibit").size(), inhibitsBefore + 1);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return s_logind->Events("released")
                        .contains(QStringList{"released", QString::number(inhibitsBefore + 1)});
                },
                kWaitMsec));
        }

        // A start without the session bus says so once in the log.
        const QString log = uitest::ReadText(home + "/.local/state/Reelmorph/reelmorph.log");
        const bool dead = c.session == State::Silent || c.session == State::Refuses;
        EXPECT_EQ(Count(log, QStringLiteral("セッションバスが応答しませんでした")), dead ? 1 : 0)
            << log.toStdString();
        if (dead) {
            EXPECT_TRUE(log.contains(session)) << log.toStdString();
        }

        // Nothing the program started is left: no step, no bus launched for it.
        QList<pid_t> strays;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (strays = Strays(Known())).isEmpty(); }, 10000))
            << Describe(strays).toStdString();
        for (pid_t pid : strays)
            ::kill(pid, SIGKILL);
    }
    // The dead buses were asked and let go.
    EXPECT_GE(s_silentSession->Taken(), 1);
    EXPECT_GE(s_silentSystem->Taken(), 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return s_silentSession->Open() == 0 && s_silentSystem->Open() == 0; }, kWaitMsec));
}

} // namespace
