/*
 * Checks how ffmpeg's error text becomes a duration, a percentage, a speed and a kept tail of
 * lines. Table rows are fed to an EncoderOutput in chunks or fixed-size pieces, since a pipe can
 * cut the text at any byte. The reader carries state from one feed to the next: the duration, the
 * newest position and an unfinished record. Feeding therefore comes before TakeReport, which hands
 * out a report once and then returns false until another arrives. ParseDuration and ReadSpeed are
 * also tested directly, on text without a reader.
 */
#include "engine/encoder_output.h"
#include "engine/encoder_runner.h"
#include "qt_print.h"
#include "regex/reg_exp_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Fields are read from the left and reading stops at the first that fails, keeping what came
// before: "1:2" is 1 * 3600 + 2 * 60 = 3720, "0:1:x" keeps its 60 seconds, and "x:1:1" gives 0. A
// lone "5" counts as hours, so 18000.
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

// Feeds chunks in order, taking a report after each; returns the percentages ("-" for a
// chunk after which there was none).
QStringList Feed(EncoderOutput& output, const QStringList& chunks)
{
    QStringList out;
    for (const QString& chunk : chunks) {
        output.Feed(chunk.toUtf8());
        int percent = -1;
        // The condition runs before either branch, so percent already holds the new value when it
        // is turned into text. Several reports in one chunk still give one entry, the newest.
        out.append(output.TakeReport(percent) ? QString::number(percent) : QStringLiteral("-"));
    }
    return out;
}

// Percentages are cut to whole numbers, not rounded: 42.5 of 100 seconds gives 42. A position that
// can't be used, such as N/A or a negative time, still counts as a report and repeats the last
// percentage. A value with no blank after it may be incomplete, so it gives no report yet.
TEST(ProgressParser, TurnsDurationAndPositionsIntoPercentages)
{
    const struct
    {
        const char* name;
        QStringList chunks;
        QStringList expected;
        // The duration the reader must hold after the last chunk; 0 when none was found.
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
        {"beyond the duration: 100",
         {"Duration: 00:01:40.00", "size=1 time=150 "},
         {"-", "100"},
         100},
        {"no duration: 0 until the end",
         {"size=1 time=00:00:05.00 x", "size=2 time=9 "},
         {"0", "0"},
         0.0},
        {"duration in a later chunk",
         {"size=1 time=00:00:01.00 ", "banner", "Duration: 00:00:10.00",
          "size=1 time=00:00:05.00 "},
         {"0", "-", "-", "50"},
         10.0},
        {"a report read together with the duration",
         {"Duration: 00:00:10.00\nframe=1 size=1kB time=00:00:09.00 x"},
         {"90"},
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
        // A new reader for each row, because a duration or position left from the row before would
        // change the result.
        EncoderOutput output;
        EXPECT_EQ(Feed(output, c.chunks), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(output.Duration(), c.D) << c.name;
    }
}

} // namespace

namespace {

void FeedInPieces(EncoderOutput& output, const QByteArray& bytes, qsizetype piece)
{
    // The last piece may be shorter, and a piece larger than the text feeds it all in one call.
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        output.Feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
}

// A carriage return ends a report, so a speed after it belongs to the next one. Without a complete
// number followed by 'x' the result is -1, which keeps "unknown" apart from a real speed.
TEST(ReadSpeed, TakesTheSpeedOfItsOwnReportOnly)
{
    const struct
    {
        const char* rest; // a report's text after its position
        double speed;
    } cases[] = {
        {"bitrate= 512.0kbits/s speed=1.02x    \r", 1.02},
        {"bitrate=N/A speed=  12x", 12.0},
        {"bitrate=N/A speed=N/A    \r", -1.0},
        {"bitrate=N/A\rframe=2 size=1kB time=00:00:02.00 speed=3x", -1.0}, // the next report's
        {"bitrate=N/A speed=1.5", -1.0},                                   // cut before its 'x'
        {"", -1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ReadSpeed(QString::fromLatin1(c.rest)), c.speed) << c.rest;

    EncoderOutput output;
    output.Feed("Duration: 00:01:40.00\nframe=1 size=1kB time=00:00:25.00 bitrate=1k speed=0.5x\r");
    EncoderReport report;
    ASSERT_TRUE(output.TakeReport(report));
    EXPECT_EQ(report.percent, 25);
    EXPECT_DOUBLE_EQ(report.speed, 0.5);
    // Media seconds still to encode, not clock time: 100 - 25 = 75, with the speed of 0.5 left
    // out.
    EXPECT_DOUBLE_EQ(report.mediaLeft, 75.0);
}

TEST(EncoderOutput, FindsTheDurationAndTheNewestReportHoweverTheReadsCutThem)
{
    QByteArray warnings;
    // About 11 KB of warnings, far more than the 4 KiB tail, so the duration must be remembered by
    // itself and not looked up again in the kept text.
    for (int i = 0; i < 200; ++i)
        warnings +=
            "[mpegts @ 0x55] Packet corrupt (stream = 0, dts = " + QByteArray::number(i) + ").\n";
    const QByteArray output = "banner\n" + warnings +
                              "  Duration: 00:01:40.00, start: 0.000000, bitrate: 1 kb/s\n"
                              "frame=1 size=1kB time=00:00:10.00 x\r" +
                              warnings +
                              "frame=2 size=2kB time=00:00:42.50 x\r"
                              "frame=3 size=2kB time=00:00:4"; // still being written
    // From one byte at a time, which splits every keyword and number, up to the whole text in a
    // single read.
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(100), output.size()}) {
        SCOPED_TRACE(piece);
        EncoderOutput reader;
        FeedInPieces(reader, output, piece);
        EXPECT_DOUBLE_EQ(reader.Duration(), 100.0);
        int percent = -1;
        EXPECT_TRUE(reader.TakeReport(percent));
        EXPECT_EQ(percent, 42);
        EXPECT_FALSE(reader.TakeReport(percent)); // nothing new
        // Joins the "00:00:4" left over from the earlier feed to make 00:00:45.00, hence 45
        // percent below.
        reader.Feed("5.00 x\r");                  // the report that was being written
        EXPECT_TRUE(reader.TakeReport(percent));
        EXPECT_EQ(percent, 45);
    }
}

TEST(EncoderOutput, KeepsTheLastTwentyLinesAndFourKiB)
{
    QByteArray lines25;
    QByteArray last20;
    for (int i = 1; i <= 25; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + "\n";
        lines25 += line;
        if (i > 5)
            last20 += line;
    }
    // 3-byte characters cut by the 4 KiB limit: the tail starts on the next whole one.
    const QByteArray kana = QString(2000, QChar(0x30A2)).toUtf8(); // 6000 bytes
    const struct
    {
        const char* name;
        QByteArray output;
        QByteArray tail;
    } cases[] = {
        {"short", "a\nb", "a\nb"},
        {"more than twenty lines", lines25, last20},
        {"no final line end", lines25 + "tail", last20.mid(last20.indexOf('\n') + 1) + "tail"},
        {"one long line of characters", "x\n" + kana, kana.right(4095)},
    };
    for (const auto& c : cases) {
        // Pieces of 5 bytes cut through the 3-byte characters, 4096 matches the limit itself, and
        // 1 << 20 exceeds every row, so the tail may not depend on how the reads fell.
        for (const qsizetype piece : {qsizetype(5), qsizetype(4096), qsizetype(1) << 20}) {
            EncoderOutput reader;
            FeedInPieces(reader, c.output, piece);
            EXPECT_EQ(reader.Tail(), c.tail) << c.name << ", pieces of " << piece;
        }
    }
}

} // namespace
