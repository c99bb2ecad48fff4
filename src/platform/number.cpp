/*
 * Turns decimal text into integers under rules the caller passes in. ScanInt reads a number at the
 * start of the text and reports how far it got; ParseInt builds on it and demands that only blanks
 * follow. ParseUInt64 stands apart, with its own stricter loop over bytes. No state is kept
 * between calls, and refusal is an empty optional.
 */
#include "platform/number.h"

namespace platform {
namespace {

bool IsBlank(QChar c, IntRules::Blanks blanks)
{
    switch (blanks) {
    case IntRules::Blanks::None:
        return false;
    case IntRules::Blanks::C:
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    case IntRules::Blanks::Unicode:
        return c.isSpace();
    }
    return false;
}

qsizetype SkipBlanks(QStringView text, qsizetype i, IntRules::Blanks blanks)
{
    while (i < text.size() && IsBlank(text[i], blanks))
        ++i;
    return i;
}

} // namespace

std::optional<ScannedInt> ScanInt(QStringView text, const IntRules& rules)
{
    constexpr long long kMin = std::numeric_limits<int>::min();
    constexpr long long kMax = std::numeric_limits<int>::max();

    qsizetype i = SkipBlanks(text, 0, rules.blanks);
    bool negative = false;
    if (rules.sign && i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype firstDigit = i;
    // Accumulated with its sign, so that the most negative int fits; once outside the range of
    // int the value is no longer accumulated, so it never overflows, but the digits are still
    // read to their end.
    long long value = 0;
    bool overflowed = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (overflowed)
            continue;
        const int digit = text[i].unicode() - u'0';
        value = value * 10 + (negative ? -digit : digit);
        // For "-2147483648" the last step is -214748364 * 10 - 8, exactly kMin, so it passes.
        overflowed = value < kMin || value > kMax;
    }
    if (i == firstDigit)
        return std::nullopt;
    if (overflowed) {
        if (rules.overflow == IntRules::Overflow::Refuse)
            return std::nullopt;
        // The limit still has to pass the caller's range: with max 100, a saturated 99999999999 is
        // refused below.
        value = negative ? kMin : kMax;
    }
    if (value < rules.min || value > rules.max)
        return std::nullopt;
    // The length counts from the start of the text, skipped blanks included, which lets ParseInt
    // resume there.
    return ScannedInt{static_cast<int>(value), i};
}

std::optional<int> ParseInt(QStringView text, const IntRules& rules)
{
    const std::optional<ScannedInt> scanned = ScanInt(text, rules);
    if (!scanned || SkipBlanks(text, scanned->length, rules.blanks) != text.size())
        return std::nullopt;
    return scanned->value;
}

std::optional<quint64> ParseUInt64(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. After
        // 1844674407370955161, a digit 5 is accepted and a 6 refused.
        if (value > (kMax - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace platform
