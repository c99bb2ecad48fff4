#include "update/update_interval.h"

#include <cerrno>
#include <climits>
#include <ctime>

namespace {

bool IsCSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// One "%d" conversion at `pos`: blanks, an optional sign, at least one decimal digit. Values
// beyond int saturate (they fail the range test anyway).
bool ScanInt(const QString& text, qsizetype& pos, int& value)
{
    qsizetype i = pos;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        bNegative = text[i++] == u'-';
    const qsizetype firstDigit = i;
    long long n = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        if (n <= INT_MAX)
            n = n * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    if (i == firstDigit)
        return false;
    if (bNegative)
        n = -n;
    value = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : int(n);
    pos = i;
    return true;
}

// An ordinary character of the format must be the next character of the text; a blank of
// the format takes any run of blanks, none included.
bool ScanLiteral(const QString& text, qsizetype& pos, QChar literal)
{
    if (IsCSpace(literal)) {
        while (pos < text.size() && IsCSpace(text[pos]))
            ++pos;
        return true;
    }
    if (pos < text.size() && text[pos] == literal) {
        ++pos;
        return true;
    }
    return false;
}

int DayOfMonth(time_t t)
{
    struct tm local = {};
    return localtime_r(&t, &local) ? local.tm_mday : 0;
}

} // namespace

LastCheckFields ReadLastCheckFields(const QString& strLastCheck)
{
    LastCheckFields f;
    int* const fields[] = {&f.nYear, &f.nMonth, &f.nDay, &f.nHour, &f.nMinute, &f.nSecond};
    const QChar separators[] = {u'/', u'/', u' ', u':', u':'};
    qsizetype pos = 0;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && !ScanLiteral(strLastCheck, pos, separators[i - 1]))
            break;
        if (!ScanInt(strLastCheck, pos, *fields[i]))
            break;
    }
    return f;
}

bool IsUpdateCheckDue(const QString& strLastCheck, const QDateTime& now, bool* pUnreadable)
{
    const LastCheckFields f = ReadLastCheckFields(strLastCheck);
    const bool bInRange = f.nYear >= 1900 && f.nMonth >= 1 && f.nMonth <= 12 && f.nDay >= 1 &&
                          f.nDay <= 31 && f.nHour >= 0 && f.nHour <= 23 && f.nMinute >= 0 &&
                          f.nMinute <= 59 && f.nSecond >= 0 && f.nSecond <= 59;
    time_t last = -1;
    bool bRepresentable = false;
    if (bInRange) {
        struct tm local = {};
        local.tm_year = f.nYear - 1900;
        local.tm_mon = f.nMonth - 1;
        local.tm_mday = f.nDay;
        local.tm_hour = f.nHour;
        local.tm_min = f.nMinute;
        local.tm_sec = f.nSecond;
        local.tm_isdst = -1; // daylight saving time as the calendar says
        // -1 is also one second before 1970 UTC; only errno tells a failure apart.
        errno = 0;
        last = mktime(&local);
        bRepresentable = !(last == time_t(-1) && errno != 0);
    }
    if (pUnreadable)
        *pUnreadable = !bInRange || !bRepresentable;
    if (!bInRange || !bRepresentable)
        return true;
    return DayOfMonth(last) != DayOfMonth(time_t(now.toSecsSinceEpoch()));
}

QString FormatLastCheckTime(const QDateTime& when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}
