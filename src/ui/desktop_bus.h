#pragma once
// A connection of its own to the user's session bus or to the system bus, for one exchange.
//
// The address comes from the environment each time (DBUS_SESSION_BUS_ADDRESS,
// DBUS_SYSTEM_BUS_ADDRESS) with the usual fallbacks, so a bus that appears or moves is found
// at the next batch. A session bus is never launched: without one, nothing is connected.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace desktop {

enum class Bus { Session, System };

// The address to connect to, or empty when there is none to try.
QString BusAddress(Bus bus);

class BusConnection
{
public:
    explicit BusConnection(Bus bus);
    ~BusConnection(); // disconnects
    Q_DISABLE_COPY_MOVE(BusConnection)

    bool IsConnected() const { return m_connection.isConnected(); }
    // A method call that waits at most timeoutMsec for its reply; an error reply otherwise.
    QDBusMessage Call(const QDBusMessage& message, int timeoutMsec) const;

private:
    QString m_name;
    QDBusConnection m_connection;
};

} // namespace desktop
