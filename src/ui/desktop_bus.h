#pragma once
// Connections of the program's own to the user's session bus or to the system bus, and the
// session bus the GUI toolkit is allowed to use.
//
// Qt connects to a bus with no time-out of its own, on a thread it waits for at exit, so a
// bus that takes the connection and never answers would hold the program for ever. Nothing
// here lets Qt near a bus before the program has asked it for authentication itself and had
// an answer within a bounded time. A session bus is never launched: without one, nothing is
// connected.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <chrono>
#include <optional>

namespace desktop {

enum class Bus { Session, System };

using Clock = std::chrono::steady_clock;

// What one exchange with a bus may take: its deadline, and a descriptor that, once readable,
// ends every wait of it at once (-1 for none).
struct Limit
{
    Clock::time_point deadline;
    int abortFd = -1;
};

// The address to try, from the environment the program received (DBUS_SESSION_BUS_ADDRESS,
// DBUS_SYSTEM_BUS_ADDRESS) with the usual fallbacks, read each time so that a bus that appears
// or moves is found at the next batch; empty when there is none to try.
QString BusAddress(Bus bus);

enum class BusAnswer {
    NoAddress, // nothing to try (or only ways that would launch a bus)
    Refused,   // nothing took the connection, or it was closed at once
    Silent,    // a connection was taken and nothing answered in time
    Answered,
};

struct BusProbe
{
    BusAnswer answer = BusAnswer::NoAddress;
    QString entry; // for Answered: the address of the alternative that answered
};

// Tries the alternatives of `address` in order, as libdbus does (unix:path=, unix:abstract=,
// tcp:), and asks the first that takes the connection for authentication (SASL EXTERNAL);
// any answer line counts. Waits no longer than `limit`.
BusProbe ProbeBus(const QString& address, const Limit& limit);

// Before the application object exists: probes the session bus the program received (2 s at
// most) and lets the toolkit see it only when it answered; otherwise the toolkit gets none,
// which also keeps its accessibility bridge off, and none is launched for it. The program's
// steps still get the environment as received.
void ChooseSessionBusForToolkit();

// Once per process: the address of the session bus that did not answer when the program
// started, so that the log can say so; nullopt otherwise and from the second call on.
std::optional<QString> TakeDeadSessionBusAtStart();

// One connection for one exchange, made only after the bus answered a probe.
class BusConnection
{
public:
    BusConnection(Bus bus, const Limit& limit);
    ~BusConnection(); // disconnects
    Q_DISABLE_COPY_MOVE(BusConnection)

    bool IsConnected() const { return m_connection.isConnected(); }
    // A method call that waits for its reply at most until the limit; an error reply otherwise.
    QDBusMessage Call(const QDBusMessage& message) const;

private:
    Limit m_limit;
    QString m_name;
    QDBusConnection m_connection;
};

} // namespace desktop
