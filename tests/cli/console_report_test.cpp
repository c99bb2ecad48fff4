// What the headless batch prints: live lines on a terminal, plain lines elsewhere.
#include "cli/console_report.h"
#include "engine/batch_log.h"
#include "engine/qt_print.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Everything written to a temporary FILE*.
class Capture
{
public:
    Capture() : m_file(std::tmpfile()) {}
    // Closing a tmpfile() stream also deletes the file. Each test declares its report after the
    // Capture, so the report is destroyed while the stream is still open.
    ~Capture() { std::fclose(m_file); }
    std::FILE* File() const { return m_file; }
    QString Text() const
    {
        // Flushing and rewinding are what allow a read after writes on the same stream. The loop
        // then reads to the end, so a second call returns the whole text again.
        std::fflush(m_file);
        std::rewind(m_file);
        QByteArray data;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            data.append(buffer, qsizetype(n));
        return QString::fromUtf8(data);
    }

private:
    std::FILE* m_file;
};

FileRecord Record(FileResult result, const QByteArray& outputBase, const QString& reason = {})
{
    FileRecord record;
    record.result = result;
    record.outputBase = outputBase;
    record.reason = reason;
    return record;
}

TEST(ConsoleReport, PlainOutputHasOneLineAtStartAndOneAtEnd)
{
    Capture out;
    // Two slots, three files. FileStarted takes a slot from 0 and a file number from 1; slot 0 is
    // used again for file 3 once file 1 has ended.
    ConsoleReport report(out.File(), false, 2, 3);
    report.FileStarted(0, 1, "/m/a.flac");
    report.FileStarted(1, 2, "/m/b.flac");
    // Progress adds no line here: the next line expected after the two starts is the failure.
    report.FileProgress(0, 50);
    report.FileStatus(1, "変換失敗"); // the record's reason says more
    report.FileEnded(1, Record(FileResult::Failed, "/o/b", "Command0: exit status 1"));
    report.FileEnded(0, Record(FileResult::Converted, "/o/a"));
    report.FileStarted(0, 3, "/m/c.flac");
    report.Warning("ffmpegの起動に失敗しました\nno such program");
    report.Warning("ffmpegの起動に失敗しました\nno such program"); // once only
    report.FileEnded(0, Record(FileResult::Cancelled, "/o/c"));
    report.Finish(1, 1, 1);

    const QStringList lines = out.Text().split('\n');
    // Eight printed lines, plus the empty string that split() leaves after the last newline.
    ASSERT_EQ(lines.size(), 9) << out.Text().toStdString();
    EXPECT_EQ(lines[0], "[1/3] started    /m/a.flac");
    EXPECT_EQ(lines[1], "[2/3] started    /m/b.flac");
    // The match stops inside the elapsed time, so a run of up to nine seconds still passes.
    EXPECT_TRUE(lines[2].startsWith("[2/3] FAILED     /m/b.flac: Command0: exit status 1  (0:0"))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("[1/3] converted  /m/a.flac -> /o/a  (0:0"));
    EXPECT_EQ(lines[4], "[3/3] started    /m/c.flac");
    // The line break inside the warning becomes ": ", which keeps one message on one line.
    EXPECT_EQ(lines[5], "reelmorph: ffmpegの起動に失敗しました: no such program");
    EXPECT_EQ(lines[6], "[3/3] cancelled  /m/c.flac");
    EXPECT_TRUE(lines[7].startsWith("3 file(s): 1 converted, 1 failed, 1 cancelled  ("));
    EXPECT_FALSE(out.Text().contains("\x1b")); // no terminal codes in a log
}

TEST(ConsoleReport, TerminalOutputRedrawsTheRunningFilesInPlace)
{
    Capture out;
    ConsoleReport report(out.File(), true, 2, 4);
    report.FileStarted(0, 1, "/m/a.flac");
    report.FileStarted(1, 2, "/m/b.flac");
    report.FileProgress(1, 40, 2.5, 10.0);
    report.FileEnded(0, Record(FileResult::Converted, "/o/a"));
    const QString text = out.Text();
    // The last block drawn: b still running with its percent, speed and time left (10 s of
    // media at 2.5x), then the total: 1 of 4 done and (100 + 40) / 4 = 35 %.
    const qsizetype last = text.lastIndexOf("\x1b[J");
    // The sequence erases from the cursor to the end of the screen; its last use starts the final
    // redraw, and the three characters of it are skipped below.
    ASSERT_GE(last, 0) << text.toStdString();
    const QString block = text.mid(last + 3);
    EXPECT_TRUE(block.startsWith("[1/4] converted  a.flac -> /o/a  (0:00)\n"))
        << block.toStdString();
    EXPECT_TRUE(block.contains("  b.flac   40%  2.50x  0:04 left\n")) << block.toStdString();
    EXPECT_TRUE(block.contains("[1/4 done, 1 running]  35%")) << block.toStdString();
    // Two spaces follow the name only in a live line; the finished line has "a.flac ->".
    EXPECT_FALSE(block.contains("a.flac  ")); // a's live line is gone
}

TEST(ConsoleReport, FitsLinesToTheTerminalWidth)
{
    // A character that does not fit whole is dropped with all that follows: at 5 columns a third
    // wide character would need 6, so two remain. The last case is one character held as two
    // QString units, which must not be split.
    const struct
    {
        QString text;
        int columns;
        QString expected;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 10, "abc"},
        {"変換済みファイル", 5, "変換"}, // two columns each
        {"a変b", 2, "a"},
        {QString::fromUtf8("\xF0\x9F\x8E\xAC"
                           "x"),
         2, QString::fromUtf8("\xF0\x9F\x8E\xAC")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleReport::FitColumns(c.text, c.columns), c.expected) << c.text.toStdString();

    // Seconds round to the nearest, so 59.6 carries into the minute; hours show only when reached
    // (3723 = 3600 + 2 * 60 + 3), and negatives count as zero.
    const struct
    {
        double seconds;
        const char* expected;
    } durations[] = {{0, "0:00"}, {59.6, "1:00"}, {61, "1:01"}, {3723, "1:02:03"}, {-5, "0:00"}};
    for (const auto& d : durations)
        EXPECT_EQ(FormatDuration(d.seconds), d.expected) << d.seconds;
}

} // namespace
