/*
 * Turns the outcome of a batch into a title and body, then sends them as one Notify call over a
 * session-bus connection opened for that call alone.
 */
#include "ui/desktop_notification.h"

#include "app/version.h"
#include "ui/desktop_texts.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

// On false `text` is left untouched, so check the result before using it.
bool BatchNotificationText(const BatchSummary& summary, NotificationText& text)
{
    switch (summary.end) {
    case BatchSummary::End::Finished:
        // Failures alone choose the title: 2 converted and 1 failed gives "変換完了 (1件失敗)".
        text.summary = summary.failed == 0 ? desktop_texts::NotifyDone()
                                           : desktop_texts::NotifyDoneWithFailures(summary.failed);
        break;
    case BatchSummary::End::Cancelled:
        text.summary = desktop_texts::NotifyCancelled();
        break;
    case BatchSummary::End::Stopped:
        return false;
    }
    text.body = desktop_texts::NotifyBody(summary.converted, summary.failed, summary.cancelled);
    return true;
}

bool SendDesktopNotification(const NotificationText& text, const desktop::Limit& limit)
{
    // The deadline is a point in time, so whatever connecting uses up is lost to the reply.
    const desktop::BusConnection bus(desktop::Bus::Session, limit);
    if (!bus.IsConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The server may read the body as markup; ours holds only counts, nothing to escape.
    const QVariantMap hints = {{QStringLiteral("desktop-entry"), desktop_texts::DesktopEntry()}};
    // Notify matches arguments by position and D-Bus type; a plain 0 would go out signed where the
    // id must be unsigned.
    call << QString::fromUtf8(kProductTitle) // application name
         << uint(0)                          // a new notification, replacing none
         << desktop_texts::IconName() << text.summary << text.body << QStringList() // no actions
         << hints << int(-1); // the server's own display time
    // A time-out arrives as an error message, hence false.
    return bus.Call(call).type() == QDBusMessage::ReplyMessage;
}
