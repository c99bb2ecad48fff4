#include "ui/desktop_bus.h"

#include <QDBusError>
#include <QFileInfo>

#include <atomic>

namespace desktop {

namespace {

// Where libdbus looks for the system bus when the environment names none.
constexpr const char* kDefaultSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

} // namespace

QString BusAddress(Bus bus)
{
    if (bus == Bus::System) {
        const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
        return address.isEmpty() ? QString::fromLatin1(kDefaultSystemBus) : address;
    }
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    // The user bus of a systemd session, when the variable was not passed on to us. libdbus
    // would otherwise try to launch a bus of its own through X11, which we never want.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return QString();
    const QString socket = runtime + QStringLiteral("/bus");
    return QFileInfo(socket).exists() ? QStringLiteral("unix:path=") + socket : QString();
}

BusConnection::BusConnection(Bus bus)
    : m_connection(QString()) // not connected until connectToBus below
{
    const QString address = BusAddress(bus);
    if (address.isEmpty())
        return;
    // Connection names are process-wide; several windows (and tests) may connect at once.
    static std::atomic<int> s_nNext{0};
    m_name = QStringLiteral("reelmorph-desktop-%1").arg(s_nNext.fetch_add(1));
    m_connection = QDBusConnection::connectToBus(address, m_name);
}

BusConnection::~BusConnection()
{
    if (!m_name.isEmpty())
        QDBusConnection::disconnectFromBus(m_name);
}

QDBusMessage BusConnection::Call(const QDBusMessage& message, int timeoutMsec) const
{
    if (!IsConnected())
        return message.createErrorReply(QDBusError::Disconnected, QString());
    return m_connection.call(message, QDBus::Block, timeoutMsec);
}

} // namespace desktop
