#pragma once
// Decimal integers read out of text. Every number the program takes in goes through here: the
// values of setting.ini, the fields of the last update time, the hours and minutes of the
// encoder's times, and the numbers on the command line. Each caller states its own rules.
#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

#include <limits>
#include <optional>

namespace platform {

struct IntRules
{
    // What counts as a blank before the number, and after it when the whole text is read.
    enum class Blanks {
        None,
        C,       // the six of the C library's isspace: space, \t, \n, \v, \f and \r
        Unicode, // every character QChar::isSpace takes (U+3000 and U+00A0 included)
    };
    // A number beyond the range of int: the nearest limit, as the C library's scanners read
    // it, or no number at all.
    enum class Overflow { Saturate, Refuse };

    Blanks blanks = Blanks::None;
    bool sign = true; // an optional '+' or '-' right before the digits
    Overflow overflow = Overflow::Refuse;
    // A value outside [min, max] is refused (after saturation).
    int min = std::numeric_limits<int>::min();
    int max = std::numeric_limits<int>::max();
};

struct ScannedInt
{
    int value = 0;
    qsizetype length = 0; // characters read: the blanks, the sign and the digits
};

// The number at the start of `text`: blanks, a sign, then the ASCII digits up to the first
// character of any other kind. Nothing when no digit comes there, or when the value breaks
// the rules.
std::optional<ScannedInt> ScanInt(QStringView text, const IntRules& rules = {});

// All of `text` as one number: what ScanInt reads, followed by nothing but blanks.
std::optional<int> ParseInt(QStringView text, const IntRules& rules = {});

// All of `text` as an unsigned 64-bit number: ASCII digits and nothing else (no blank, no
// sign), as the kernel writes its counters and device and inode numbers. Nothing for any other
// text or a value past 2^64 - 1.
std::optional<quint64> ParseUInt64(QByteArrayView text);

} // namespace platform
