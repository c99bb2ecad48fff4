#pragma once
// Whether the update check is due: the day of the month of the last finished download
// against today's.
#include <QDateTime>
#include <QString>

// The fields of LastCheckUpdateTime as "%d/%d/%d %d:%d:%d" reads them: each field read
// replaces its starting value (2010/10/01 00:00:00); reading stops at the first field that
// does not match.
struct LastCheckFields
{
    int year = 2010;
    int month = 10;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
LastCheckFields ReadLastCheckFields(const QString& lastCheck);

// True when the day of the month of `lastCheck` (local time, normalised as mktime does,
// so 2011/2/30 counts as 2 March) differs from that of `now`. A time that cannot be read (a
// field out of range: year before 1900, month 1-12, day 1-31, hour 0-23, minute and second
// 0-59; or a time the calendar cannot represent) counts as due, so that the check runs and
// writes a good time over it; *unreadable, when given, tells that case apart.
bool IsUpdateCheckDue(const QString& lastCheck, const QDateTime& now, bool* unreadable = nullptr);

// LastCheckUpdateTime as written after a download: "%Y/%m/%d %H:%M:%S" in local time.
QString FormatLastCheckTime(const QDateTime& when);
