#pragma once
// The notification at the end of a batch, through the desktop's notification service on the
// session bus.
#include "engine/batch_summary.h"
#include "ui/desktop_bus.h"

#include <QString>

struct NotificationText
{
    QString summary;
    QString body;
};

// False for a batch that ends without telling (a stop leaves the window busy; there is no end
// to announce yet).
bool BatchNotificationText(const BatchSummary& summary, NotificationText& text);

// Sends one notification with the program's icon, waiting no longer than `limit` for the bus
// and the service. False when no session bus or no notification service answered.
bool SendDesktopNotification(const NotificationText& text, const desktop::Limit& limit);
