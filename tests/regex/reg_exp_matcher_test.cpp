/*
 * Pins down how RegExpMatcher walks through a QString match by match, with catalogue, duration and
 * progress patterns as well as tiny ones. A test sets a pattern and a subject, calls FindNext,
 * then reads the result through GetSubMatch, MatchStart and SearchPos. The matcher carries state
 * between calls: SearchPos is where the next FindNext begins, and a miss disarms the matcher until
 * a subject is set again. GetSubMatch counts from the first parenthesised group, so index 0 is not
 * the whole match. Each test builds its own matcher, so no state passes between tests.
 */
#include "regex/reg_exp_matcher.h"

#include <gtest/gtest.h>

namespace {

// Both groups need at least one character. The first is greedy and also takes the spaces before
// the arrow, while those after it go to the second [\\s]* and stay out of the second group.
const QString kCataloguePattern = QStringLiteral("(.+)[\\s]*>>[\\s]*(.+)");
// The group admits digits, two colons and a dot, so it stops at the comma in "00:00:02.00, start".
const QString kDurationPattern = QStringLiteral("Duration:[\\s]*([0-9]*:[0-9]*:[0-9]*\\.[0-9]*)");
// The closing [\\s] demands whitespace after the value, so a time cut off at the end of a chunk is
// not taken for a complete one.
const QString kTimePattern = QStringLiteral(".*size=.+time=([^\\s]+)[\\s]");

// The texts are UTF-8 and pass through QString::fromUtf8 before use. The two groups are compared
// just for rows with found set, so the other rows leave them empty.
struct SplitCase
{
    const char* title;
    bool found;
    const char* group0;
    const char* group1;
};

TEST(RegExpMatcher, CataloguePatternSplitsTitlesAtTheLastArrow)
{
    const SplitCase cases[] = {
        {"Mobile >> MP4", true, "Mobile ", "MP4"},
        {"Mobile>>MP4", true, "Mobile", "MP4"},
        {"A >> B >> C", true, "A >> B ", "C"},
        {">>MP4", false, "", ""},
        {"MP4", false, "", ""},
        {"Mobile >>", false, "", ""},
        {"スマートフォン >> MP4 (H.264/AAC) 720p", true, "スマートフォン ", "MP4 (H.264/AAC) 720p"},
    };
    // One matcher serves the whole table, so a row after a miss also checks that setting the
    // pattern and subject makes it search again.
    RegExpMatcher matcher;
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.title);
        matcher.SetPattern(kCataloguePattern);
        matcher.SetSubject(QString::fromUtf8(c.title));
        EXPECT_EQ(matcher.FindNext(), c.found);
        if (c.found) {
            EXPECT_EQ(matcher.GetSubMatch(0), QString::fromUtf8(c.group0));
            EXPECT_EQ(matcher.GetSubMatch(1), QString::fromUtf8(c.group1));
            EXPECT_EQ(matcher.MatchStart(), 0);
            // The last (.+) runs to the end of these one-line titles, so the next search would
            // begin at the end of the subject.
            EXPECT_EQ(matcher.SearchPos(), QString::fromUtf8(c.title).size());
        } else {
            EXPECT_EQ(matcher.MatchStart(), 0);
            EXPECT_EQ(matcher.SearchPos(), 0);
        }
    }
}

TEST(RegExpMatcher, SubMatchPastTheLastGroupOrOfAnIdleGroupIsEmpty)
{
    RegExpMatcher matcher;
    // On "xb" the second alternative matches at 1. Groups keep their numbers by position in the
    // pattern, so "b" is at index 1 even though (a) matched nothing.
    matcher.SetPattern(QStringLiteral("(a)|(b)(c)?"));
    matcher.SetSubject(QStringLiteral("xb"));
    ASSERT_TRUE(matcher.FindNext());
    EXPECT_EQ(matcher.MatchStart(), 1);
    EXPECT_TRUE(matcher.GetSubMatch(0).isEmpty()); // (a) took no part
    EXPECT_EQ(matcher.GetSubMatch(1), QStringLiteral("b"));
    EXPECT_TRUE(matcher.GetSubMatch(2).isEmpty()); // (c)? took no part, last group
    EXPECT_TRUE(matcher.GetSubMatch(3).isEmpty()); // no such group
    EXPECT_TRUE(matcher.GetSubMatch(-1).isEmpty());

    // The same without any FindNext: nothing to read.
    RegExpMatcher fresh;
    EXPECT_TRUE(fresh.GetSubMatch(0).isEmpty());
}

TEST(RegExpMatcher, SecondFindNextStartsWhereTheFirstMatchEnded)
{
    RegExpMatcher matcher;
    matcher.SetPattern(QStringLiteral("t=([0-9]+)"));
    matcher.SetSubject(QStringLiteral("ab t=12 cd t=345 e"));
    ASSERT_TRUE(matcher.FindNext());
    EXPECT_EQ(matcher.MatchStart(), 3);
    // The match "t=12" covers units 3 to 6, and SearchPos is the position just after it.
    EXPECT_EQ(matcher.SearchPos(), 7);
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("12"));

    ASSERT_TRUE(matcher.FindNext());
    EXPECT_EQ(matcher.MatchStart(), 11); // from the start of the subject, not of the search
    EXPECT_EQ(matcher.SearchPos(), 16);
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("345"));

    // The third search misses, which resets both positions and disarms the matcher.
    EXPECT_FALSE(matcher.FindNext());
    EXPECT_EQ(matcher.MatchStart(), 0);
    EXPECT_EQ(matcher.SearchPos(), 0);
    EXPECT_FALSE(matcher.Found());
    EXPECT_FALSE(matcher.FindNext()); // would find "t=12" again if it searched
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("345")); // the last match is kept

    // A new subject arms the matcher again and takes the search back to 0; the pattern stays set.
    matcher.SetSubject(QStringLiteral("t=9"));
    EXPECT_TRUE(matcher.FindNext());
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("9"));
}

TEST(RegExpMatcher, SearchFromTheMiddleTreatsThatPositionAsTheStart)
{
    // The rest of the subject is searched as a text of its own, so "^" matches where the
    // previous match ended.
    RegExpMatcher matcher;
    matcher.SetPattern(QStringLiteral("^[a-z]"));
    matcher.SetSubject(QStringLiteral("abc"));
    ASSERT_TRUE(matcher.FindNext());
    ASSERT_TRUE(matcher.FindNext());
    // Although "^" saw "bc" as a text of its own, the position is still counted in "abc".
    EXPECT_EQ(matcher.MatchStart(), 1);
}

TEST(RegExpMatcher, PositionsCountUtf16Units)
{
    RegExpMatcher matcher;
    matcher.SetPattern(QStringLiteral("x"));
    // U+1F3AC takes two UTF-16 units.
    matcher.SetSubject(QString::fromUtf8("\xF0\x9F\x8E\xAC"
                                         "あx"));
    ASSERT_TRUE(matcher.FindNext());
    // Two units for the first character and one for "あ" put "x" at 3; counting UTF-8 bytes would
    // give 7, counting characters 2.
    EXPECT_EQ(matcher.MatchStart(), 3);
    EXPECT_EQ(matcher.SearchPos(), 4);
}

TEST(RegExpMatcher, UnpairedSurrogatesDoNotStopTheSearch)
{
    RegExpMatcher matcher;
    matcher.SetPattern(QStringLiteral("(.+)[\\s]*>>[\\s]*(.+)"));
    QString title = QStringLiteral("Cat >> MP4");
    title.insert(1, QChar(0xD800));                      // high surrogate without its pair
    title.append(QChar(0xDC00));                         // low surrogate without its pair
    title.append(QString::fromUtf8("\xF0\x9F\x8E\xAC")); // a proper pair stays
    matcher.SetSubject(title);
    ASSERT_TRUE(matcher.FindNext());
    // Each lone surrogate is read as one U+FFFD, which is also one UTF-16 unit, so positions still
    // fit the original title: 10 units plus 1, 1 and 2 give 14.
    EXPECT_EQ(matcher.SearchPos(), title.size());
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("C\uFFFDat "));
    EXPECT_EQ(matcher.GetSubMatch(1), QString::fromUtf8("MP4\xEF\xBF\xBD\xF0\x9F\x8E\xAC"));
}

TEST(RegExpMatcher, InvalidPatternFindsNothing)
{
    RegExpMatcher matcher;
    matcher.SetPattern(QStringLiteral("(unclosed[")); // also an invalid class
    // The subject equals the pattern's text, so falling back to a literal search would show up as
    // a match.
    matcher.SetSubject(QStringLiteral("(unclosed["));
    EXPECT_FALSE(matcher.FindNext());
    EXPECT_TRUE(matcher.GetSubMatch(0).isEmpty());

    // A valid pattern set afterwards works on the same matcher.
    matcher.SetPattern(QStringLiteral("(uncl)"));
    matcher.SetSubject(QStringLiteral("(unclosed["));
    ASSERT_TRUE(matcher.FindNext());
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("uncl"));
}

TEST(RegExpMatcher, CaseMattersUnlessIgnoreCaseIsSet)
{
    const QString chunk = QStringLiteral("  duration: 00:00:02.00, start: 0.000000\n");
    RegExpMatcher matcher;
    matcher.SetIgnoreCase(false);
    matcher.SetPattern(kDurationPattern);
    matcher.SetSubject(chunk);
    EXPECT_FALSE(matcher.FindNext());

    // The pattern is set again after the switch, so this does not show whether a changed case
    // setting reaches a pattern already set.
    matcher.SetIgnoreCase(true);
    matcher.SetPattern(kDurationPattern);
    matcher.SetSubject(chunk);
    ASSERT_TRUE(matcher.FindNext());
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("00:00:02.00"));

    matcher.SetIgnoreCase(false);
    // This text has the pattern's own capital D, so it matches under either case setting.
    matcher.SetSubject(QStringLiteral("  Duration: 00:01:30.50, start"));
    ASSERT_TRUE(matcher.FindNext());
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("00:01:30.50"));
}

TEST(RegExpMatcher, DotTakesCarriageReturnButNotLineFeed)
{
    RegExpMatcher matcher;
    matcher.SetPattern(QStringLiteral("a.b"));
    matcher.SetSubject(QStringLiteral("a\rb"));
    EXPECT_TRUE(matcher.FindNext());
    matcher.SetSubject(QStringLiteral("a\nb"));
    EXPECT_FALSE(matcher.FindNext());

    // Progress records separated by carriage returns form one line, and the greedy ".*"
    // picks the last complete record in it.
    matcher.SetPattern(kTimePattern);
    matcher.SetSubject(QStringLiteral(
        "frame=   10 fps=0.0 q=28.0 size=       0kB time=00:00:00.40 bitrate=N/A\r"
        "frame=   30 fps=0.0 q=28.0 size=       5kB time=00:00:01.20 bitrate=34.1kbits/s\r"));
    ASSERT_TRUE(matcher.FindNext());
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("00:00:01.20"));

    // A line feed ends the line: the record before it is found on its own line.
    matcher.SetSubject(QStringLiteral("size=       0kB time=00:00:00.40 bitrate=N/A\n"
                                      "size=       5kB"));
    ASSERT_TRUE(matcher.FindNext());
    // The second line has "size=" but no "time=", and ".+" cannot cross the line feed to borrow
    // one.
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("00:00:00.40"));
}

TEST(RegExpMatcher, CaretAndDollarMatchAtLineEnds)
{
    // The version file: first line, second line, then everything after the second line feed.
    const QString pattern = QStringLiteral("^(.*)\n(.*)\n((.|\n)*)$");
    RegExpMatcher matcher;
    matcher.SetPattern(pattern);
    matcher.SetSubject(QStringLiteral("1.5\nhttp://example.invalid/\nline one\nline two"));
    ASSERT_TRUE(matcher.FindNext());
    EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("1.5"));
    EXPECT_EQ(matcher.GetSubMatch(1), QStringLiteral("http://example.invalid/"));
    // "$" would also match after "line one", but the greedy (.|\n)* goes on to the end of the
    // subject. The inner group is a further one, at index 3.
    EXPECT_EQ(matcher.GetSubMatch(2), QStringLiteral("line one\nline two"));

    matcher.SetPattern(QStringLiteral("^b$"));
    matcher.SetSubject(QStringLiteral("a\nb\nc"));
    ASSERT_TRUE(matcher.FindNext());
    EXPECT_EQ(matcher.MatchStart(), 2);
}

TEST(RegExpMatcher, PatternChangesBetweenSearchesTakeEffect)
{
    RegExpMatcher matcher;
    matcher.SetIgnoreCase(false);
    const QString chunk =
        QStringLiteral("  Duration: 00:00:02.00, start\nframe= 5 size= 1kB time=00:00:00.20 x");
    // Later rounds return to patterns used before, so a compiled pattern kept from an earlier
    // search would be caught.
    for (int i = 0; i < 3; ++i) {
        matcher.SetPattern(kDurationPattern);
        // Setting the same text again must restart the search: the duration lies before the point
        // where the previous round's time match ended.
        matcher.SetSubject(chunk);
        ASSERT_TRUE(matcher.FindNext());
        EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("00:00:02.00"));

        matcher.SetPattern(kTimePattern);
        matcher.SetSubject(chunk);
        ASSERT_TRUE(matcher.FindNext());
        EXPECT_EQ(matcher.GetSubMatch(0), QStringLiteral("00:00:00.20"));
    }
}

TEST(RegExpMatcher, FindNextBeforeAnySubjectFindsNothing)
{
    RegExpMatcher matcher;
    // This pattern matches even an empty text, so the miss comes from having no subject, not from
    // the pattern.
    matcher.SetPattern(QStringLiteral(".*"));
    EXPECT_FALSE(matcher.FindNext());
}

} // namespace
