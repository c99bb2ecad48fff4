#include "update/update_interval.h"

#include "platform/number.h"

#include <cerrno>
#include <ctime>

namespace {

bool IsCSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// One "%d" conversion: blanks, an optional sign, at least one decimal digit. Values beyond int
// saturate (they fail the range test anyway).
constexpr platform::IntRules kScanfInt{platform::IntRules::Blanks::C, true,
                                       platform::IntRules::Overflow::Saturate};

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

LastCheckFields ReadLastCheckFields(const QString& lastCheck)
{
    LastCheckFields f;
    int* const fields[] = {&f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second};
    const QChar separators[] = {u'/', u'/', u' ', u':', u':'};
    qsizetype pos = 0;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && !ScanLiteral(lastCheck, pos, separators[i - 1]))
            break;
        const auto field = platform::ScanInt(QStringView(lastCheck).sliced(pos), kScanfInt);
        if (!field)
            break;
        *fields[i] = field->value;
        pos += field->length;
    }
    return f;
}

bool IsUpdateCheckDue(const QString& lastCheck, const QDateTime& now, bool* unreadable)
{
    const LastCheckFields f = ReadLastCheckFields(lastCheck);
    const bool inRange = f.year >= 1900 && f.month >= 1 && f.month <= 12 && f.day >= 1 &&
                         f.day <= 31 && f.hour >= 0 && f.hour <= 23 && f.minute >= 0 &&
                         f.minute <= 59 && f.second >= 0 && f.second <= 59;
    time_t last = -1;
    bool representable = false;
    if (inRange) {
        struct tm local = {};
        local.tm_year = f.year - 1900;
        local.tm_mon = f.month - 1;
        local.tm_mday = f.day;
        local.tm_hour = f.hour;
        local.tm_min = f.minute;
        local.tm_sec = f.second;
        local.tm_isdst = -1; // daylight saving time as the calendar says
        // -1 is also one second before 1970 UTC; only errno tells a failure apart.
        errno = 0;
        last = mktime(&local);
        representable = !(last == time_t(-1) && errno != 0);
    }
    if (unreadable)
        *unreadable = !inRange || !representable;
    if (!inRange || !representable)
        return true;
    return DayOfMonth(last) != DayOfMonth(time_t(now.toSecsSinceEpoch()));
}

QString FormatLastCheckTime(const QDateTime& when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}
