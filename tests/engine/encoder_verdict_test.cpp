// Write failures that ffmpeg survives with exit status 0, found in its error output, and the
// check that an encoder step left anything under its output base.
#include "engine/encoder_verdict.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace engine_test;

namespace {

// The end of ffmpeg 5.1's error output for a stream copy onto a full disk, where it exits 0.
const QByteArray kFullDiskCopy =
    "Stream mapping:\n  Stream #0:0 -> #0:0 (copy)\n"
    "frame=    0 fps=0.0 q=-1.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=   0x    "
    "Error writing trailer of /o/clip.mp4: No space left on device\n"
    "frame=  500 fps=0.0 q=-1.0 Lsize=     768kB time=00:00:20.01 bitrate= 314.3kbits/s "
    "speed= 894x    \n"
    "video:786kB audio:169kB subtitle:0kB other streams:0kB global headers:0kB muxing "
    "overhead: unknown\n"
    "Error closing file /o/clip.mp4: No space left on device\n";

TEST(EncoderErrorScan, FindsWriteFailuresOnly)
{
    const struct
    {
        const char* name;
        QByteArray text;
        QByteArray errorLine; // empty: no failure
    } cases[] = {
        {"full disk, stream copy", kFullDiskCopy,
         "Error writing trailer of /o/clip.mp4: No space left on device"},
        {"full disk, re-encode",
         "frame=    1 fps=0.0 q=4.7 size=       0kB time=00:00:00.04 bitrate=   7.6kbits/s "
         "speed=  18x    av_interleaved_write_frame(): No space left on device\n",
         "av_interleaved_write_frame(): No space left on device"},
        {"conversion failed, last line without end", "frame=1\rConversion failed!",
         "Conversion failed!"},
        {"I/O error writing", "av_interleaved_write_frame(): Input/output error\n",
         "av_interleaved_write_frame(): Input/output error"},
        {"I/O error naming the output", "[mp4 @ 0x1] /o/clip.mp4: Input/output error\r",
         "[mp4 @ 0x1] /o/clip.mp4: Input/output error"},
        {"I/O error on an input only", "/in/clip.avi: Input/output error\n", ""},
        {"a clean run with warnings",
         "[h264 @ 0x2] error while decoding MB 3 4\nframe=  10 time=00:00:01.00 speed=1x\r"
         "video:10kB audio:1kB\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and cut at every byte: a line split between two reads is still found.
        for (qsizetype cut = 0; cut <= c.text.size(); ++cut) {
            EncoderErrorScan scan("/o/clip");
            scan.Feed(QByteArrayView(c.text).first(cut));
            scan.Feed(QByteArrayView(c.text).sliced(cut));
            scan.Finish();
            ASSERT_EQ(scan.Failed(), !c.errorLine.isEmpty()) << "cut at " << cut;
            ASSERT_EQ(scan.ErrorLine(), c.errorLine) << "cut at " << cut;
        }
    }
}

TEST(EncoderErrorScan, KeepsLookingPastAVeryLongLine)
{
    EncoderErrorScan scan;
    scan.Feed(QByteArray(1 << 20, 'w'));
    scan.Feed("\nError writing trailer of x: No space left on device\n");
    EXPECT_EQ(scan.ErrorLine(), "Error writing trailer of x: No space left on device");
}

TEST(OutputExistsUnder, LooksForAFileOrAFilledFolderUnderTheBase)
{
    const struct
    {
        const char* name;
        QStringList files;   // made under the test's folder
        QStringList folders; // empty folders made there
        bool exists;
    } cases[] = {
        {"nothing", {}, {}, false},
        {"output with extension", {"clip.mp4"}, {}, true},
        {"output with suffix", {"clip_small.mp4"}, {}, true},
        {"segments in a folder", {"clip/part1.ts"}, {}, true},
        {"empty folder", {}, {"clip"}, false},
        {"other file", {"clap.mp4", "my clip.mp4"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (const QString& f : c.folders)
            ASSERT_TRUE(QDir().mkpath(dir.filePath(f)));
        for (const QString& f : c.files) {
            QDir().mkpath(QFileInfo(dir.filePath(f)).path());
            WriteFile(dir.filePath(f), ""); // even an empty file is an output
        }
        EXPECT_EQ(OutputExistsUnder(QFile::encodeName(dir.filePath("clip"))), c.exists);
    }
    EXPECT_TRUE(OutputExistsUnder(QByteArray()));
    EXPECT_FALSE(OutputExistsUnder("/reelmorph-none/clip"));
}

} // namespace
