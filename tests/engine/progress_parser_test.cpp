#include "engine/encoder_runner.h"
#include "qt_print.h"
#include "regex/reg_exp_matcher.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseDuration, ReadsHoursMinutesSecondsLikeScanf)
{
    const struct
    {
        const char* text;
        double seconds;
    } cases[] = {
        {"01:02:03.50", 3723.5}, {"00:00:02.04", 2.04}, {"1:2", 3720.0},
        {"5", 18000.0},          {"::", 0.0},           {"", 0.0},
        {"x:1:1", 0.0},          {"0:1:x", 60.0},       {" 1: 1: 1.5", 3661.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseDuration(c.text), c.seconds) << c.text;
}

// Feeds chunks in order; returns the percentages reported ("-" for a chunk without one).
QStringList Feed(CProgressParser& parser, const QStringList& chunks)
{
    CRegExpMatcher matcher;
    QStringList out;
    for (const QString& chunk : chunks) {
        int nPercent = -1;
        out.append(parser.ParseChunk(matcher, chunk, nPercent) ? QString::number(nPercent)
                                                               : QStringLiteral("-"));
    }
    return out;
}

TEST(ProgressParser, TurnsDurationAndPositionsIntoPercentages)
{
    const struct
    {
        const char* name;
        QStringList chunks;
        QStringList expected;
        double D;
    } cases[] = {
        {"seconds form",
         {"  Duration: 01:02:03.50, start: 0", "frame= 1 size= 10kB time=1861.75 bitrate"},
         {"-", "50"},
         3723.5},
        {"clock form as every ffmpeg writes it",
         {"Duration: 00:01:40.00,", "frame=  9 fps=0 size=  256kB time=00:00:42.50 bitrate=1"},
         {"-", "42"},
         100.0},
        {"beyond the duration", {"Duration: 00:01:40.00", "size=1 time=150 "}, {"-", "150"}, 100},
        {"no duration: 0 until the end",
         {"size=1 time=00:00:05.00 x", "size=2 time=9 "},
         {"0", "0"},
         0.0},
        {"duration in a later chunk",
         {"size=1 time=00:00:01.00 ", "banner", "Duration: 00:00:10.00",
          "size=1 time=00:00:05.00 "},
         {"0", "-", "-", "50"},
         10.0},
        {"a chunk with both gives only the duration",
         {"Duration: 00:00:10.00\nframe=1 size=1kB time=00:00:09.00 x"},
         {"-"},
         10.0},
        {"N/A and garbage keep the last position",
         {"Duration: 00:00:10.00", "size=1 time=00:00:03.00 ", "size=N/A time=N/A ",
          "size=1 time=-577014:32:22.77 ", "size=1 time=abc "},
         {"-", "30", "30", "30", "30"},
         10.0},
        {"carriage-return records: the last complete one of the line",
         {"Duration: 00:00:10.00",
          "frame=1 size=1 time=00:00:01.00 b=1\rframe=2 size=1 time=00:00:02.00 b=1\r"
          "frame=3 size=1 time=00:00:03.00"},
         {"-", "20"},
         10.0},
        {"zero duration is looked for again",
         {"Duration: 00:00:00.00", "Duration: 00:00:04.00", "size=1 time=1 "},
         {"-", "-", "25"},
         4.0},
        {"no report without a blank after the value",
         {"Duration: 0:0:10.0", "size=1 time=5"},
         {"-", "-"},
         10.0},
    };
    for (const auto& c : cases) {
        CProgressParser parser;
        EXPECT_EQ(Feed(parser, c.chunks), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(parser.D, c.D) << c.name;
    }
}

} // namespace
