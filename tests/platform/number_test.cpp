// The one integer reader: blanks, sign, digits, what lies beyond int, a range, whole texts.
#include "platform/number.h"

#include <gtest/gtest.h>

#include <QString>

#include <climits>
#include <optional>

namespace {

using platform::IntRules;
using Blanks = IntRules::Blanks;
using Overflow = IntRules::Overflow;

// The cases below pin the defaults: no blanks before the number, one sign allowed, and a number
// beyond int gives no value.
const IntRules kPlain{};
const IntRules kCScan{Blanks::C, true, Overflow::Saturate};
const IntRules kUnicodeScan{Blanks::Unicode, true, Overflow::Saturate};
const IntRules kDigitsOnly{Blanks::None, false, Overflow::Saturate};
// The last field is the lowest value let through. With Overflow::Refuse, "-1" gives no value
// instead of being raised to 0.
const IntRules kNotNegative{Blanks::C, true, Overflow::Refuse, 0};

struct ScanCase
{
    const char* name;
    // A reference, so the rules must outlive the table; the constants above last for the whole
    // program.
    const IntRules& rules;
    const char16_t* text;
    std::optional<int> value;
    // Counts UTF-16 units from the start of the text, blanks and sign included: six C blanks and
    // "9" make 7.
    qsizetype length; // when there is a value
};

TEST(ScanInt, ReadsTheNumberAtTheStartByTheCallersRules)
{
    const ScanCase cases[] = {
        {"digits", kPlain, u"42", 42, 2},
        {"stops at the first other character", kPlain, u"-7x", -7, 2},
        {"no decimals", kPlain, u"3.9", 3, 1},
        {"leading zeros", kPlain, u"007", 7, 3},
        {"no blanks by default", kPlain, u" 42", std::nullopt, 0},
        {"a sign alone", kPlain, u"+", std::nullopt, 0},
        {"nothing between sign and digits", kPlain, u"- 5", std::nullopt, 0},
        {"one sign", kPlain, u"+-1", std::nullopt, 0},
        {"no hexadecimal", kPlain, u"0x10", 0, 1},
        {"ASCII digits only", kPlain, u"\uFF11\uFF12", std::nullopt, 0},
        {"empty", kPlain, u"", std::nullopt, 0},
        {"largest int", kPlain, u"2147483647", INT_MAX, 10},
        {"smallest int", kPlain, u"-2147483648", INT_MIN, 11},
        {"beyond int refused", kPlain, u"2147483648", std::nullopt, 0},
        {"below int refused", kPlain, u"-2147483649", std::nullopt, 0},
        {"C blanks", kCScan, u" \t\n\v\f\r9", 9, 7},
        {"C blanks only", kCScan, u"\u30009", std::nullopt, 0},
        {"Unicode blanks", kUnicodeScan, u"\u3000 8", 8, 3},
        {"no-break space", kUnicodeScan, u"\u00A0-8", -8, 3},
        {"saturates and reads every digit", kCScan, u"99999999999999999999:", INT_MAX, 20},
        {"saturates below", kCScan, u"-99999999999999999999", INT_MIN, 21},
        {"no sign when refused", kDigitsOnly, u"+5", std::nullopt, 0},
        {"below the range", kNotNegative, u"-1", std::nullopt, 0},
        {"minus zero is in range", kNotNegative, u"-0", 0, 2},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // fromUtf16 without a size stops at the first null, so a case cannot hold one inside its
        // text.
        const auto scanned = platform::ScanInt(QString::fromUtf16(c.text), c.rules);
        // Has to end the test on a mismatch, since *c.value below is only valid when both sides
        // hold a value.
        ASSERT_EQ(scanned.has_value(), c.value.has_value());
        if (scanned) {
            EXPECT_EQ(scanned->value, *c.value);
            // Checked apart from the value because saturating must not cut the reading short:
            // twenty nines give INT_MAX with length 20, which leaves the caller at the colon.
            EXPECT_EQ(scanned->length, c.length);
        }
    }
}

struct ParseCase
{
    const char* name;
    const IntRules& rules;
    const char16_t* text;
    std::optional<int> value;
};

TEST(ParseInt, TakesOnlyAWholeTextWithBlanksAroundIt)
{
    // The same eleven nines give INT_MAX under kDigitsOnly and nothing under kNotNegative, so both
    // overflow rules are covered.
    const ParseCase cases[] = {
        {"digits", kPlain, u"12", 12},
        {"a blank the rules do not allow", kPlain, u"12 ", std::nullopt},
        {"blanks on both sides", kCScan, u" 12 \t", 12},
        {"something after the number", kCScan, u"12x", std::nullopt},
        {"a blank inside", kCScan, u"1 2", std::nullopt},
        {"blanks only", kCScan, u"  ", std::nullopt},
        {"leading zeros", kDigitsOnly, u"030", 30},
        {"saturated", kDigitsOnly, u"99999999999", INT_MAX},
        {"refused beyond int", kNotNegative, u"99999999999", std::nullopt},
        {"refused below the range", kNotNegative, u" -1", std::nullopt},
        {"in range", kNotNegative, u"+2 ", 2},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the optionals whole: an empty one equals only another empty one, so a refused
        // text cannot pass as 0.
        EXPECT_EQ(platform::ParseInt(QString::fromUtf16(c.text), c.rules), c.value);
    }
}

} // namespace
