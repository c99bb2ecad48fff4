#include "ui/desktop_bus.h"

#include "platform/child_environment.h"

#include <QDBusError>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace desktop {

namespace {

using std::chrono::milliseconds;

constexpr const char* kSessionVariable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* kSystemVariable = "DBUS_SYSTEM_BUS_ADDRESS";
// Where libdbus looks for the system bus when the environment names none.
constexpr const char* kDefaultSystemBus = "unix:path=/var/run/dbus/system_bus_socket";
// A transport libdbus does not know: it fails at once and, unlike an unset variable, never
// falls back to launching a bus (dbus-launch and its daemon would outlive the program).
constexpr const char* kNoBus = "disabled:";
// How long the start waits for the session bus before the window is made without it.
constexpr milliseconds kStartProbe{2000};
// An answer line is short; a peer that sends this much without one is no bus.
constexpr qsizetype kMaxAnswer = 4096;

std::mutex g_startMutex;
std::optional<QString> g_deadAtStart; // the session bus that did not answer at start

class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(Socket)
    int get() const { return m_fd; }

private:
    int m_fd;
};

// One alternative of a bus address: "transport:key=value,key=value".
struct AddressEntry
{
    QString text; // as written, for Qt to connect to
    QByteArray transport;
    QHash<QByteArray, QByteArray> keys; // values with their %XX escapes undone
};

std::optional<QByteArray> Unescape(const QByteArray& value)
{
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != '%') {
            out += value.at(i);
            continue;
        }
        bool ok = false;
        const int byte = i + 2 < value.size() ? value.mid(i + 1, 2).toInt(&ok, 16) : 0;
        if (!ok)
            return std::nullopt;
        out += char(byte);
        i += 2;
    }
    return out;
}

QList<AddressEntry> ParseAddress(const QString& address)
{
    QList<AddressEntry> entries;
    for (const QString& alternative : address.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = alternative.indexOf(u':');
        if (colon <= 0)
            continue;
        AddressEntry entry{alternative, alternative.left(colon).toUtf8(), {}};
        bool valid = true;
        for (const QString& pair : alternative.mid(colon + 1).split(u',', Qt::SkipEmptyParts)) {
            const qsizetype equals = pair.indexOf(u'=');
            const std::optional<QByteArray> value =
                equals > 0 ? Unescape(pair.mid(equals + 1).toUtf8()) : std::nullopt;
            if (!value) {
                valid = false;
                break;
            }
            entry.keys.insert(pair.left(equals).toUtf8(), *value);
        }
        if (valid)
            entries.append(entry);
    }
    return entries;
}

// A path as an address value: the bytes an address may hold as they are, the others escaped.
QString EscapeValue(const QByteArray& value)
{
    return QString::fromLatin1(value.toPercentEncoding("/.*", "~"));
}

struct Target
{
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_UNIX;
};

// The sockets an alternative names, in the order to try them; nullopt for a transport this
// program never uses (autolaunch: and the like would start a bus; dir= and tmpdir= only
// listen).
std::optional<QList<Target>> Targets(const AddressEntry& entry)
{
    QList<Target> targets;
    if (entry.transport == "unix") {
        const bool abstract = entry.keys.contains("abstract");
        const QByteArray name = entry.keys.value(abstract ? "abstract" : "path");
        if (name.isEmpty())
            return abstract || entry.keys.contains("path") ? std::optional(targets) : std::nullopt;
        Target target;
        auto* un = reinterpret_cast<sockaddr_un*>(&target.address);
        un->sun_family = AF_UNIX;
        // An abstract name starts with a NUL byte and has no terminating one.
        const qsizetype offset = abstract ? 1 : 0;
        if (offset + name.size() + (abstract ? 0 : 1) > qsizetype(sizeof un->sun_path))
            return targets; // too long to connect to: nothing takes it
        std::memcpy(un->sun_path + offset, name.constData(), size_t(name.size()));
        target.length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(offset + name.size()) +
                                  (abstract ? 0 : 1));
        targets.append(target);
        return targets;
    }
    if (entry.transport == "tcp") {
        const QByteArray host = entry.keys.value("host", "localhost");
        const QByteArray port = entry.keys.value("port");
        const QByteArray family = entry.keys.value("family");
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        // Numbers only, or localhost (from the hosts file): another name would need a DNS
        // lookup that nothing bounds, for a bus that is local anyway.
        hints.ai_flags = AI_NUMERICSERV | (host == "localhost" ? 0 : AI_NUMERICHOST);
        hints.ai_family = family == "ipv4" ? AF_INET : family == "ipv6" ? AF_INET6 : AF_UNSPEC;
        addrinfo* found = nullptr;
        if (port.isEmpty() ||
            ::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0)
            return targets;
        for (const addrinfo* a = found; a; a = a->ai_next) {
            Target target;
            std::memcpy(&target.address, a->ai_addr, a->ai_addrlen);
            target.length = a->ai_addrlen;
            target.family = a->ai_family;
            targets.append(target);
        }
        ::freeaddrinfo(found);
        return targets;
    }
    return std::nullopt;
}

enum class Wait { Ready, TimedOut, Aborted };

Wait WaitFor(int fd, short events, const Limit& limit)
{
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(limit.deadline - Clock::now()).count();
        pollfd fds[2] = {{fd, events, 0}, {limit.abortFd, POLLIN, 0}};
        const int n =
            ::poll(fds, limit.abortFd >= 0 ? 2 : 1, int(std::clamp<long long>(left, 0, INT_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (limit.abortFd >= 0 && fds[1].revents != 0))
            return Wait::Aborted;
        if (n == 0)
            return Wait::TimedOut;
        return Wait::Ready;
    }
}

bool Aborted(const Limit& limit)
{
    pollfd fd{limit.abortFd, POLLIN, 0};
    return limit.abortFd >= 0 && ::poll(&fd, 1, 0) > 0;
}

// The first line of the SASL exchange: a NUL byte, then EXTERNAL with our uid in hex digits
// of its decimal text.
QByteArray AuthLine()
{
    return QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(::getuid()).toHex() + "\r\n";
}

BusAnswer ProbeTarget(const Target& target, const Limit& limit)
{
    const Socket socket(::socket(target.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0)
        return BusAnswer::Refused;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target.address),
                  target.length) != 0) {
        // A local listener whose queue is full takes no one in: as good as silent.
        if (errno == EAGAIN)
            return BusAnswer::Silent;
        if (errno != EINPROGRESS && errno != EINTR)
            return BusAnswer::Refused;
        if (WaitFor(socket.get(), POLLOUT, limit) != Wait::Ready)
            return BusAnswer::Silent;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return BusAnswer::Refused;
    }
    const QByteArray line = AuthLine();
    if (::send(socket.get(), line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
        return BusAnswer::Refused;
    // "OK <guid>" or "REJECTED <mechanisms>": either way a bus is there and answers.
    QByteArray answer;
    while (!answer.contains("\r\n")) {
        if (WaitFor(socket.get(), POLLIN, limit) != Wait::Ready)
            return BusAnswer::Silent;
        char buffer[512];
        const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0 || answer.size() + n > kMaxAnswer)
            return BusAnswer::Refused;
        answer.append(buffer, n);
    }
    return BusAnswer::Answered;
}

} // namespace

QString BusAddress(Bus bus)
{
    const std::optional<QByteArray> received =
        platform::ReceivedEnvironment(bus == Bus::System ? kSystemVariable : kSessionVariable);
    if (received && !received->isEmpty())
        return QString::fromLocal8Bit(*received);
    if (bus == Bus::System)
        return QString::fromLatin1(kDefaultSystemBus);
    // The user bus of a systemd session, when the variable was not passed on to us.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return QString();
    const QByteArray socket = runtime + "/bus";
    return QFileInfo(QString::fromLocal8Bit(socket)).exists()
               ? QStringLiteral("unix:path=") + EscapeValue(socket)
               : QString();
}

BusProbe ProbeBus(const QString& address, const Limit& limit)
{
    BusProbe probe;
    for (const AddressEntry& entry : ParseAddress(address)) {
        const std::optional<QList<Target>> targets = Targets(entry);
        if (!targets)
            continue;
        probe.answer = BusAnswer::Refused;
        // Like libdbus, the first socket that takes the connection is the bus, answer or not.
        for (const Target& target : *targets) {
            const BusAnswer answer = ProbeTarget(target, limit);
            if (answer == BusAnswer::Refused)
                continue;
            probe.answer = answer;
            if (answer == BusAnswer::Answered)
                probe.entry = entry.text;
            return probe;
        }
    }
    return probe;
}

void ChooseSessionBusForToolkit()
{
    const QString address = BusAddress(Bus::Session);
    const BusProbe probe = ProbeBus(address, {Clock::now() + kStartProbe, -1});
    if (probe.answer == BusAnswer::Answered) {
        // Named outright: the one that answered, also when it came from XDG_RUNTIME_DIR.
        if (qgetenv(kSessionVariable) != probe.entry.toLocal8Bit())
            platform::SetForThisProcessOnly(kSessionVariable, probe.entry.toLocal8Bit());
        return;
    }
    platform::SetForThisProcessOnly(kSessionVariable, QByteArray(kNoBus));
    if (probe.answer == BusAnswer::NoAddress)
        return;
    // Qt's accessibility bridge would go straight to this one, session bus or not; screen
    // readers are off for a start without the session bus, and the log says so.
    platform::SetForThisProcessOnly("AT_SPI_BUS_ADDRESS", std::nullopt);
    const std::lock_guard lock(g_startMutex);
    g_deadAtStart = address;
}

std::optional<QString> TakeDeadSessionBusAtStart()
{
    const std::lock_guard lock(g_startMutex);
    return std::exchange(g_deadAtStart, std::nullopt);
}

BusConnection::BusConnection(Bus bus, const Limit& limit)
    : m_limit(limit), m_connection(QString()) // not connected until connectToBus below
{
    const BusProbe probe = ProbeBus(BusAddress(bus), limit);
    if (probe.answer != BusAnswer::Answered)
        return;
    // Connection names are process-wide; several windows (and tests) may connect at once.
    static std::atomic<int> s_next{0};
    m_name = QStringLiteral("reelmorph-desktop-%1").arg(s_next.fetch_add(1));
    m_connection = QDBusConnection::connectToBus(probe.entry, m_name);
}

BusConnection::~BusConnection()
{
    if (!m_name.isEmpty())
        QDBusConnection::disconnectFromBus(m_name);
}

QDBusMessage BusConnection::Call(const QDBusMessage& message) const
{
    if (!IsConnected())
        return message.createErrorReply(QDBusError::Disconnected, QString());
    const auto left = std::chrono::ceil<milliseconds>(m_limit.deadline - Clock::now()).count();
    if (left <= 0 || Aborted(m_limit))
        return message.createErrorReply(QDBusError::Timeout, QString());
    // libdbus ends the call with an error reply at the time-out, on Qt's own thread.
    QDBusPendingCall pending =
        m_connection.asyncCall(message, int(std::min<long long>(left, INT_MAX)));
    pending.waitForFinished();
    return pending.reply();
}

} // namespace desktop
