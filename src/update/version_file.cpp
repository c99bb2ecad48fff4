#include "update/version_file.h"

#include "regex/reg_exp_matcher.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// The program runs under the user's locale, whose decimal separator may be a comma; the
// version file always uses a full stop.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

} // namespace

std::optional<VersionFile> ParseVersionFile(const QString& text)
{
    RegExpMatcher matcher;
    matcher.SetIgnoreCase(false);
    matcher.SetPattern(kVersionFilePattern);
    matcher.SetSubject(text);
    if (!matcher.FindNext())
        return std::nullopt;
    return VersionFile{matcher.GetSubMatch(0), matcher.GetSubMatch(1), matcher.GetSubMatch(2)};
}

std::optional<double> ReadVersionNumber(const QString& text)
{
    // Characters outside ASCII are never part of a number, so the UTF-8 bytes read the same.
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    char* end = nullptr;
    const double value = strtod_l(begin, &end, CLocale());
    if (end == begin)
        return std::nullopt;
    return value;
}

bool IsNewerVersion(const QString& published, const QString& current)
{
    const std::optional<double> publishedNumber = ReadVersionNumber(published);
    const std::optional<double> currentNumber = ReadVersionNumber(current);
    return publishedNumber && currentNumber && *publishedNumber > *currentNumber;
}

std::optional<QUrl> SafeUpdateAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}
