#include "ui/desktop_notification.h"

#include "app/version.h"
#include "ui/desktop_bus.h"
#include "ui/desktop_texts.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

bool BatchNotificationText(const CBatchSummary& summary, CNotificationText& text)
{
    switch (summary.end) {
    case CBatchSummary::End::Finished:
        text.strSummary = summary.nFailed == 0
                              ? desktop_texts::NotifyDone()
                              : desktop_texts::NotifyDoneWithFailures(summary.nFailed);
        break;
    case CBatchSummary::End::Cancelled:
        text.strSummary = desktop_texts::NotifyCancelled();
        break;
    case CBatchSummary::End::Stopped:
        return false;
    }
    text.strBody =
        desktop_texts::NotifyBody(summary.nConverted, summary.nFailed, summary.nCancelled);
    return true;
}

bool SendDesktopNotification(const CNotificationText& text, int nTimeoutMsec)
{
    const desktop::CBusConnection bus(desktop::Bus::Session);
    if (!bus.IsConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The server may read the body as markup; ours holds only counts, nothing to escape.
    const QVariantMap hints = {{QStringLiteral("desktop-entry"), desktop_texts::DesktopEntry()}};
    call << QString::fromUtf8(kProductTitle) // application name
         << uint(0)                          // a new notification, replacing none
         << desktop_texts::IconName() << text.strSummary << text.strBody
         << QStringList()     // no actions
         << hints << int(-1); // the server's own display time
    return bus.Call(call, nTimeoutMsec).type() == QDBusMessage::ReplyMessage;
}
