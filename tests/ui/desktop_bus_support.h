/*
 * Gives a test its own D-Bus surroundings and lets it read back what arrived there. A PrivateBus
 * learns its address from the daemon's output; a FakeService is started with that address and
 * prints a line once it is ready. BusEnvironment then hands the addresses to code inside the test
 * process. Build the bus before its service, and check Address(), IsReady() or IsListening()
 * afterwards, since the constructors do not report a failure themselves.
 */
#pragma once
// Buses for the desktop tests: real dbus-daemons of the test's own with small stand-in
// services (tests/helpers/fake_desktop_bus) that record what they were asked, a bus that takes
// connections and never answers, and the environment that points the program at them.
#include "support/paths.h"
#include "ui_test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bustest {

// An upper limit: QTest::qWaitFor returns as soon as its condition holds, so the full 20 seconds
// pass only when something fails.
constexpr int kWaitMsec = 20000;

// A dbus-daemon with a configuration of its own: it knows no service files, so nothing of
// the machine's is ever started on it.
class PrivateBus
{
public:
    explicit PrivateBus(const QString& folder)
    {
        const QString config = folder + QStringLiteral("/bus.conf");
        // A D-Bus address needs special bytes escaped, so the folder goes in percent-encoded with
        // its slashes kept: "/tmp/a b" becomes "/tmp/a%20b". The folder must exist already, as the
        // configuration and the socket both go into it.
        uitest::WriteText(config, QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                                      .arg(QString::fromLatin1(
                                          QFile::encodeName(folder).toPercentEncoding("/"))));
        // Without forking, the daemon stays the direct child of m_daemon, so Pid() and kill()
        // reach the daemon itself. It picks the socket's name inside the folder, which is why the
        // address is read from its output.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        if (QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, kWaitMsec))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    QString Address() const { return m_address; }
    qint64 Pid() const { return m_daemon.processId(); }

private:
    QProcess m_daemon;
    QString m_address;
};

// One stand-in service on a bus; its record holds one tab-separated line per event.
class FakeService
{
public:
    FakeService(const char* role, const QString& address, const QString& record) : m_record(record)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_service.setProcessEnvironment(env);
        m_service.start(testsupport::HelperPath("fake_desktop_bus"),
                        {QString::fromLatin1(role), record});
        m_ready = QTest::qWaitFor([this] { return m_service.canReadLine(); }, kWaitMsec) &&
                  m_service.readLine().trimmed() == "ready";
    }
    ~FakeService()
    {
        m_service.kill();
        m_service.waitForFinished();
    }
    bool IsReady() const { return m_ready; }
    qint64 Pid() const { return m_service.processId(); }
    // Reads the whole record anew on each call, so the list grows as the service writes. Empty
    // fields between tabs are kept.
    QList<QStringList> Events() const
    {
        QList<QStringList> events;
        for (const QString& line : uitest::ReadText(m_record).split(u'\n', Qt::SkipEmptyParts))
            events.append(line.split(u'\t'));
        return events;
    }
    QList<QStringList> Events(const QString& kind) const
    {
        QList<QStringList> events;
        for (const QStringList& event : Events())
            if (event.constFirst() == kind)
                events.append(event);
        return events;
    }

private:
    QString m_record;
    QProcess m_service;
    bool m_ready = false;
};

// A bus that hangs: its socket takes every connection and never says a word.
class SilentBus
{
public:
    explicit SilentBus(const QString& path)
        : m_path(path), m_listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)),
          m_stop(::eventfd(0, EFD_CLOEXEC))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        m_listening =
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 16) == 0;
        m_thread = std::thread([this] { Run(); });
    }
    ~SilentBus()
    {
        // Run() polls without a timeout; this write makes m_stop readable and wakes it. The
        // descriptors are closed after the join because the thread polls them until then.
        const uint64_t one = 1;
        (void)!::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_stop);
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_path).constData());
    }
    Q_DISABLE_COPY_MOVE(SilentBus)

    bool IsListening() const { return m_listening; }
    QString Address() const { return QStringLiteral("unix:path=") + m_path; }
    // Connections taken so far, and those of them the other end has not closed yet.
    int Taken() const { return m_taken; }
    int Open() const { return m_open; }

private:
    void Run()
    {
        std::vector<int> peers;
        for (;;) {
            // Rebuilt each round: index 0 is the stop signal, 1 the listener, and the peers start
            // at 2. A peer accepted in this round is first read in the next one.
            std::vector<pollfd> fds = {{m_stop, POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (int peer : peers)
                fds.push_back({peer, POLLIN, 0});
            // An interrupted poll leaves the zeroed revents alone, so that round does nothing and
            // polls again.
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                break;
            if (fds[0].revents != 0)
                break;
            if (fds[1].revents != 0) {
                const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer >= 0) {
                    peers.push_back(peer);
                    ++m_taken;
                    ++m_open;
                }
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                char buffer[256]; // what the peer says is heard and never answered
                // When more than 256 bytes wait, the next poll reports the descriptor again. Zero
                // (the other end closed) or an error drops the peer.
                if (::read(fds[i].fd, buffer, sizeof buffer) > 0)
                    continue;
                ::close(fds[i].fd);
                std::erase(peers, fds[i].fd);
                --m_open;
            }
        }
        for (int peer : peers)
            ::close(peer);
    }

    QString m_path;
    int m_listener;
    int m_stop;
    bool m_listening = false;
    // Counted by the thread in Run() and read from the test's thread, hence atomic.
    std::atomic<int> m_taken{0};
    std::atomic<int> m_open{0};
    std::thread m_thread;
};

// Points the program's bus addresses somewhere for one scope (an empty text unsets it).
class BusEnvironment
{
public:
    BusEnvironment(const QString& session, const QString& system)
        : m_oldSession(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
          m_oldSystem(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"))
    {
        Set("DBUS_SESSION_BUS_ADDRESS", session.toUtf8());
        Set("DBUS_SYSTEM_BUS_ADDRESS", system.toUtf8());
    }
    ~BusEnvironment()
    {
        Set("DBUS_SESSION_BUS_ADDRESS", m_oldSession);
        Set("DBUS_SYSTEM_BUS_ADDRESS", m_oldSystem);
    }

private:
    static void Set(const char* name, const QByteArray& value)
    {
        // qgetenv gives an empty value for an unset variable, so one that was unset before the
        // scope is unset again after it.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray m_oldSession, m_oldSystem;
};

// n is the inhibitor's number, counted from 1 over the service's whole life; the "released" line
// for it carries the same n.
inline QStringList InhibitEvent(int n)
{
    return {"inhibit", QString::number(n), "sleep", "リールモーフ", "動画を変換中", "block"};
}

inline QStringList NotifyEvent(const QString& summary, const QString& body)
{
    return {"notify", "リールモーフ", "0", "reelmorph", summary, body, "org.reelmorph.Reelmorph",
            "-1"};
}

} // namespace bustest
