#include "engine/progress_parser.h"

#include "platform/number.h"
#include "regex/reg_exp_matcher.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kDurationPattern = QStringLiteral("Duration:[\\s]*([0-9]*:[0-9]*:[0-9]*\\.[0-9]*)");
const QString kPositionPattern = QStringLiteral(".*size=.+time=([^\\s]+)[\\s]");

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a number as scanf's "%lf" would from the start of `text` (leading white space
// skipped), always with '.' as the decimal point whatever the locale says. False when no
// number starts there.
bool ScanDouble(QStringView text, qsizetype& pos, double& value)
{
    qsizetype i = pos;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && IsDigit(text.at(i))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        while (i < text.size() && IsDigit(text.at(i))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        if (j < text.size() && IsDigit(text.at(j))) {
            while (j < text.size() && IsDigit(text.at(j)))
                ++j;
            i = j;
        }
    }
    bool ok = false;
    value = text.sliced(start, i - start).toString().toDouble(&ok);
    if (!ok)
        return false;
    pos = i;
    return true;
}

// Reads an integer as scanf's "%d" would; values beyond the int range are clamped.
bool ScanInt(QStringView text, qsizetype& pos, int& value)
{
    constexpr platform::IntRules kScanfInt{platform::IntRules::Blanks::Unicode, true,
                                           platform::IntRules::Overflow::Saturate};
    const auto scanned = platform::ScanInt(text.sliced(pos), kScanfInt);
    if (!scanned)
        return false;
    value = scanned->value;
    pos += scanned->length;
    return true;
}

// Reads a position: "h:m:s" as the duration is read (every ffmpeg writes that form), else a
// plain number of seconds. False for "N/A", an unreadable or a negative value (ffmpeg writes
// a large negative time before the first timestamp is known).
bool ReadPosition(const QString& text, double& seconds)
{
    double value = 0.0;
    if (text.contains(u':')) {
        qsizetype pos = 0;
        int hours = 0;
        if (!ScanInt(text, pos, hours))
            return false;
        value = ParseDuration(text);
    } else {
        qsizetype pos = 0;
        if (!ScanDouble(text, pos, value))
            return false;
    }
    if (!std::isfinite(value) || value < 0.0)
        return false;
    seconds = value;
    return true;
}

} // namespace

double ParseDuration(const QString& text)
{
    // "%d:%d:%lf": the scan stops at the first field it cannot read; unread fields count as 0.
    int hours = 0;
    int minutes = 0;
    double seconds = 0.0;
    qsizetype pos = 0;
    if (ScanInt(text, pos, hours) && pos < text.size() && text.at(pos) == u':') {
        ++pos;
        if (ScanInt(text, pos, minutes) && pos < text.size() && text.at(pos) == u':') {
            ++pos;
            if (!ScanDouble(text, pos, seconds))
                seconds = 0.0;
        }
    }
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

bool ProgressParser::FindDuration(RegExpMatcher& matcher, const QString& text, bool complete)
{
    matcher.SetPattern(kDurationPattern);
    matcher.SetSubject(text);
    if (!matcher.FindNext())
        return false;
    // A match that runs to the end of a piece cut from a longer output may lack the last
    // digits; the caller finds it again once the rest has come.
    if (!complete && matcher.SearchPos() >= text.size())
        return false;
    D = ParseDuration(matcher.GetSubMatch(0));
    return true;
}

bool ProgressParser::FindPosition(RegExpMatcher& matcher, const QString& text, int& percent)
{
    matcher.SetPattern(kPositionPattern);
    matcher.SetSubject(text);
    if (!matcher.FindNext())
        return false;
    double t = 0.0;
    if (ReadPosition(matcher.GetSubMatch(0), t))
        T = t;
    if (D != 0.0)
        R = T / D;
    // Whatever the child reports (a time past the duration it announced, a negative
    // duration), the title and the bars show 0 to 100.
    const double exact = std::trunc(R * 100.0);
    percent = std::isfinite(exact) ? int(std::clamp(exact, 0.0, 100.0)) : 0;
    return true;
}
