#include "ui/sleep_inhibitor.h"

#include "app/version.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

bool SleepInhibitor::Acquire(const QString& why, const desktop::Limit& limit)
{
    if (IsHeld())
        return true;
    const desktop::BusConnection bus(desktop::Bus::System, limit);
    if (!bus.IsConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // "block" holds suspend off until the descriptor closes; "delay" would only postpone it.
    call << QStringLiteral("sleep") << QString::fromUtf8(kProductTitle) << why
         << QStringLiteral("block");
    const QDBusMessage reply = bus.Call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const auto descriptor = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid())
        return false;
    // The descriptor object owns its copy and closes it whenever its last copy goes, so keep
    // one of our own, closed on exec: a child of a step must not hold the machine awake.
    m_fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    return IsHeld();
}

void SleepInhibitor::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
