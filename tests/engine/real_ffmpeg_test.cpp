// Conversions with the real ffmpeg on a tiny clip made here, checked with ffprobe.
#include "catalogue/catalogue_file.h"
#include "engine/batch_runner.h"
#include "engine/command_line.h"
#include "engine_test_support.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <tuple>

using namespace engine_test;

namespace {

struct Probe
{
    bool ok = false;
    QString format;
    double duration = 0.0;
    QStringList videoCodecs;
    QStringList videoTags;  // codec tags as ffprobe spells them ("hvc1", "avc1", "[0][0][0][0]")
    QStringList frameSizes; // "WxH" of each video stream
    QStringList audioCodecs;
    QStringList audioLanguages;
    QStringList subtitleCodecs;
    QList<int> rotations; // the rotation flag of each video stream, 0 when it has none
};

Probe ProbeMedia(const QString& path)
{
    Probe probe;
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries",
                        "format=format_name,duration:stream=codec_type,codec_name,codec_tag_"
                        "string,width,height:stream_tags=language:stream_side_data=rotation",
                        "-of", "json", path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return probe;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    probe.format = root["format"].toObject()["format_name"].toString();
    probe.duration = root["format"].toObject()["duration"].toString().toDouble();
    for (const QJsonValue& s : root["streams"].toArray()) {
        const QJsonObject o = s.toObject();
        const QString type = o["codec_type"].toString();
        const QString codec = o["codec_name"].toString();
        if (type == "video") {
            probe.videoCodecs.append(codec);
            probe.videoTags.append(o["codec_tag_string"].toString());
            probe.frameSizes.append(
                QStringLiteral("%1x%2").arg(o["width"].toInt()).arg(o["height"].toInt()));
            int rotation = 0;
            for (const QJsonValue& side : o["side_data_list"].toArray())
                rotation = rotation != 0 ? rotation : side.toObject()["rotation"].toInt();
            probe.rotations.append(rotation);
        } else if (type == "audio") {
            probe.audioCodecs.append(codec);
            probe.audioLanguages.append(o["tags"].toObject()["language"].toString());
        } else if (type == "subtitle") {
            probe.subtitleCodecs.append(codec);
        }
    }
    probe.ok = true;
    return probe;
}

// Makes a clip with ffmpeg's test sources; the arguments go between the inputs and the output.
bool MakeClip(const QStringList& args, const QString& path)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + args +
                          QStringList{path});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0 && QFile::exists(path);
}

class RealFfmpegTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_clip = s_dir->filePath("clip source.mp4");
        MakeClip({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-f", "lavfi",
                  "-i", "sine=frequency=440:duration=2", "-c:v", "mpeg4", "-c:a", "aac",
                  "-shortest"},
                 s_clip);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(s_clip)) << "ffmpeg could not make the clip";
    }

    // A copy of the clip under `name` in a fresh folder of this test.
    QString Clip(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile::copy(s_clip, path);
        return path;
    }

    static QTemporaryDir* s_dir;
    static QString s_clip;
    QTemporaryDir m_dir;
};
QTemporaryDir* RealFfmpegTest::s_dir = nullptr;
QString RealFfmpegTest::s_clip;

TEST_F(RealFfmpegTest, ConvertsWithProgressAndRefusesToOverwrite)
{
    const QString in = Clip("my clip.mp4");
    const QByteArray sum = Checksum(in);
    // -re paces the input at its own rate, so ffmpeg writes a few progress records.
    const QString catalogue = WriteCatalogue(m_dir.path(), 0,
                                             {"ffmpeg -hide_banner -n -re -i \"<%InputFile%>\" "
                                              "-c:v mpeg4 -c:a aac \"<%OutputFile%>.mp4\""});
    RecordingView view;
    view.m_formatNo = 0;
    view.SetMode(0);
    view.m_folder = "Converted";
    RunBatch(view, catalogue, Argv({in}));
    // The record names what was made, with its extension.
    EXPECT_TRUE(view.Record().contains(QStringLiteral("出力先: ") +
                                       m_dir.filePath("Converted/my clip.mp4") + "\n"))
        << view.Record().toStdString();

    const Probe probe = ProbeMedia(m_dir.filePath("Converted/my clip.mp4"));
    ASSERT_TRUE(probe.ok);
    EXPECT_TRUE(probe.format.contains("mp4"));
    EXPECT_EQ(probe.videoCodecs, QStringList{"mpeg4"});
    EXPECT_EQ(probe.audioCodecs, QStringList{"aac"});
    EXPECT_NEAR(probe.duration, 2.0, 0.2);
    // Real clock-form positions give real percentages between 0 and 100.
    const QStringList statuses = view.Calls({"Status"});
    ASSERT_GE(statuses.size(), 3) << statuses.join(" | ").toStdString();
    bool sawMiddle = false;
    for (const QString& s : statuses) {
        const int pct = s.section(' ', 1).section('%', 0, 0).toInt();
        sawMiddle = sawMiddle || (s.endsWith("%完了") && pct > 0 && pct < 100);
    }
    EXPECT_TRUE(sawMiddle) << statuses.join(" | ").toStdString();
    EXPECT_EQ(statuses.mid(statuses.size() - 2),
              (QStringList{"Status 変換完了！", "Status 完了!"}));

    // Again: the output exists, ffmpeg -n refuses, the step fails, nothing changes.
    const QByteArray outSum = Checksum(m_dir.filePath("Converted/my clip.mp4"));
    RecordingView again;
    again.m_formatNo = 0;
    again.SetMode(0);
    again.m_folder = "Converted";
    // The output equal to its input: no sub-folder, same extension.
    RecordingView same;
    same.m_formatNo = 0;
    same.SetMode(0);
    RunBatch(again, catalogue, Argv({in}));
    RunBatch(same, catalogue, Argv({in}));
    for (const RecordingView* v : {&again, &same})
        EXPECT_EQ(v->Calls({"Status"}).last(2),
                  (QStringList{"Status 変換失敗", "Status 完了! (1件失敗)"}));
    EXPECT_EQ(Checksum(m_dir.filePath("Converted/my clip.mp4")), outSum);
    EXPECT_EQ(Checksum(in), sum);
}

const QString kDefaultCatalogue = testsupport::SourceDir() + QStringLiteral("/res/Transcoding.ini");

// What one entry of the default catalogue must make of the two sources.
enum class Size {
    None,        // audio only
    Kept,        // the source's size: short side 400 or 406, below every size the formats name
    ShortSide360 // scaled so that the short side is 360, shape kept, sides even
};

struct EntryCase
{
    int itemNo;
    const char* extension;
    const char* format;   // one of the names ffprobe gives the container
    const char* video;    // codec, "" for no video
    const char* videoTag; // codec tag, "" when any
    const char* audio;    // codec of every audio stream
    const char* subtitle; // codec of the kept subtitle, "" when the entry keeps only one audio
    Size size;
};

const EntryCase kEntryCases[] = {
    {0, "mp4", "mp4", "h264", "avc1", "aac", "", Size::ShortSide360},
    {1, "mp4", "mp4", "h264", "avc1", "aac", "", Size::Kept},
    {2, "mp4", "mp4", "h264", "avc1", "aac", "", Size::Kept},
    {3, "mp4", "mp4", "hevc", "hvc1", "aac", "", Size::Kept},
    {10, "webm", "webm", "vp9", "", "opus", "", Size::Kept},
    {11, "mp4", "mp4", "h264", "avc1", "aac", "", Size::Kept},
    {12, "webm", "webm", "av1", "", "opus", "", Size::Kept},
    {20, "mkv", "matroska", "hevc", "", "aac", "ass", Size::Kept},
    {21, "mkv", "matroska", "h264", "", "flac", "ass", Size::Kept},
    {22, "mkv", "matroska", "av1", "", "opus", "ass", Size::Kept},
    {30, "mp3", "mp3", "", "", "mp3", "", Size::None},
    {31, "m4a", "mp4", "", "", "aac", "", Size::None},
    {32, "opus", "ogg", "", "", "opus", "", Size::None},
    {33, "flac", "flac", "", "", "flac", "", Size::None},
    {90, "mp4", "mp4", "h264", "avc1", "aac", "mov_text", Size::Kept},
    {91, "mkv", "matroska", "mpeg4", "", "aac", "ass", Size::Kept},
    {92, "mov", "mov", "mpeg4", "", "aac", "mov_text", Size::Kept},
};

// The two sources, shaped like phone clips: MOV with a timecode data stream, a text subtitle
// and two audio streams (Japanese and English), one landscape and one portrait.
struct Source
{
    const char* name;
    const char* size;
    const char* kept;
    const char* shortSide360;
};
const Source kSources[] = {
    {"Landscape", "640x400", "640x400", "576x360"},
    // 720 * 360 / 406 = 638.4: rounded down to even.
    {"Portrait", "406x720", "406x720", "360x638"},
};

// The EBML DocType near the start of a Matroska file tells WebM from MKV, which ffprobe does
// not.
QString MatroskaDocType(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = f.read(64);
    return head.contains("webm") ? "webm" : head.contains("matroska") ? "matroska" : QString();
}

// Readable test names for the table rows.
void PrintTo(const EntryCase& entry, std::ostream* os)
{
    *os << "Item" << entry.itemNo;
}
void PrintTo(const Source& source, std::ostream* os)
{
    *os << source.name;
}

bool MakePhoneClip(const Source& source, const QString& folder, const QString& path)
{
    const QString subtitles = folder + "/subs.srt";
    WriteFile(subtitles, "1\n00:00:00,000 --> 00:00:00,800\nこんにちは\n");
    return MakeClip({"-f",
                     "lavfi",
                     "-i",
                     QStringLiteral("testsrc=size=%1:rate=10:duration=1").arg(source.size),
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=frequency=440:duration=1",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=frequency=660:duration=1",
                     "-i",
                     subtitles,
                     "-map",
                     "0:v",
                     "-map",
                     "1:a",
                     "-map",
                     "2:a",
                     "-map",
                     "3:s",
                     "-c:v",
                     "mpeg4",
                     "-c:a",
                     "aac",
                     "-c:s",
                     "mov_text",
                     "-metadata:s:a:0",
                     "language=jpn",
                     "-metadata:s:a:1",
                     "language=eng",
                     "-timecode",
                     "01:00:00:00"},
                    path);
}

class DefaultCatalogueEntry : public ::testing::TestWithParam<std::tuple<EntryCase, Source>>
{
protected:
    QTemporaryDir m_dir;
};

TEST_P(DefaultCatalogueEntry, ConvertsBothSourcesToItsContainerCodecsAndSize)
{
    const auto& [entry, source] = GetParam();
    const QString in = m_dir.filePath(QStringLiteral("phone clip.%1.mov").arg(source.name));
    ASSERT_TRUE(MakePhoneClip(source, m_dir.path(), in)) << "ffmpeg could not make the source";
    const QByteArray sum = Checksum(in);

    // The entries take turns at the three output-folder modes.
    const int row = int(std::find_if(std::begin(kEntryCases), std::end(kEntryCases),
                                     [&](const EntryCase& c) { return c.itemNo == entry.itemNo; }) -
                        std::begin(kEntryCases));
    const int mode = row % 3;
    const QString sub = QStringLiteral("Item%1").arg(entry.itemNo);
    RecordingView view;
    view.m_formatNo = entry.itemNo;
    view.SetMode(mode);
    view.m_folder = mode == 1 ? m_dir.filePath("chosen") : sub;
    if (mode == 1) {
        ASSERT_TRUE(QDir().mkpath(view.m_folder)); // mode 1 never creates its folder
    }
    RunBatch(view, kDefaultCatalogue, Argv({in}));
    EXPECT_EQ(view.Calls({"Status"}).last(), "Status 完了!");

    const QString folder = mode == 0   ? m_dir.filePath(sub)
                           : mode == 1 ? view.m_folder
                                       : QDir::homePath() + "/Desktop/" + sub;
    const QString out =
        QStringLiteral("%1/phone clip.%2.%3")
            .arg(folder, QString::fromUtf8(source.name), QString::fromUtf8(entry.extension));
    const Probe probe = ProbeMedia(out);
    ASSERT_TRUE(probe.ok) << out.toStdString();
    EXPECT_TRUE(probe.format.split(',').contains(entry.format)) << probe.format.toStdString();
    if (entry.format == QStringLiteral("webm") || entry.format == QStringLiteral("matroska")) {
        EXPECT_EQ(MatroskaDocType(out), entry.format);
    }

    if (entry.size == Size::None) {
        EXPECT_TRUE(probe.videoCodecs.isEmpty());
    } else {
        EXPECT_EQ(probe.videoCodecs, QStringList{entry.video});
        if (*entry.videoTag) {
            EXPECT_EQ(probe.videoTags, QStringList{entry.videoTag});
        }
        EXPECT_EQ(probe.frameSizes,
                  QStringList{entry.size == Size::Kept ? source.kept : source.shortSide360});
    }
    if (*entry.subtitle) {
        // Every audio stream in its order, and the subtitle in a codec the container holds.
        EXPECT_EQ(probe.audioCodecs, (QStringList{entry.audio, entry.audio}));
        EXPECT_EQ(probe.audioLanguages, (QStringList{"jpn", "eng"}));
        EXPECT_EQ(probe.subtitleCodecs, QStringList{entry.subtitle});
    } else {
        EXPECT_EQ(probe.audioCodecs, QStringList{entry.audio});
        EXPECT_TRUE(probe.subtitleCodecs.isEmpty());
    }
    EXPECT_NEAR(probe.duration, 1.0, 0.2);
    EXPECT_EQ(Checksum(in), sum);
}

INSTANTIATE_TEST_SUITE_P(Default, DefaultCatalogueEntry,
                         ::testing::Combine(::testing::ValuesIn(kEntryCases),
                                            ::testing::ValuesIn(kSources)),
                         [](const ::testing::TestParamInfo<std::tuple<EntryCase, Source>>& info) {
                             return QStringLiteral("Item%1_%2")
                                 .arg(std::get<0>(info.param).itemNo)
                                 .arg(std::get<1>(info.param).name)
                                 .toStdString();
                         });

// Converts `in` with one entry of the default catalogue into the folder "ItemN" beside it and
// returns the output base.
QString ConvertWithDefaultEntry(int itemNo, const QString& in, RecordingView& view)
{
    const QString sub = QStringLiteral("Item%1").arg(itemNo);
    view.m_formatNo = itemNo;
    view.SetMode(0);
    view.m_folder = sub;
    RunBatch(view, kDefaultCatalogue, Argv({in}));
    const QFileInfo source(in);
    return QStringLiteral("%1/%2/%3").arg(source.path(), sub, source.completeBaseName());
}

// A phone records a portrait clip as landscape frames with a rotation flag. Nothing may come
// out sideways without a word: re-encoding turns the picture upright, the MOV copy keeps the
// flag, and the MKV copy (whose flag ffmpeg 5.1 drops) refuses, naming the MOV copy.
TEST(DefaultCatalogueRotation, TurnsUprightKeepsTheFlagOrRefuses)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.mov");
    const QString in = dir.filePath("phone clip.mov");
    // ffmpeg 5.1 turns a "rotate" tag into the rotation flag when it copies a stream.
    ASSERT_TRUE(
        MakeClip({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-f", "lavfi",
                  "-i", "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "aac"},
                 plain));
    ASSERT_TRUE(MakeClip({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"}, in));
    ASSERT_EQ(ProbeMedia(in).rotations, QList<int>{90});
    const QByteArray sum = Checksum(in);

    struct Case
    {
        int itemNo;
        const char* extension;
        const char* frameSize; // "" when the entry refuses the clip
        int rotation;
    };
    const Case cases[] = {
        {0, "mp4", "120x160", 0},
        {21, "mkv", "120x160", 0},
        {92, "mov", "160x120", 90},
        {91, "mkv", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemNo);
        RecordingView view;
        const QString out = ConvertWithDefaultEntry(c.itemNo, in, view) + "." + c.extension;
        if (*c.frameSize) {
            EXPECT_EQ(view.Calls({"Status"}).last(), "Status 完了!");
            const Probe probe = ProbeMedia(out);
            ASSERT_TRUE(probe.ok) << out.toStdString();
            EXPECT_EQ(probe.frameSizes, QStringList{c.frameSize});
            EXPECT_EQ(probe.rotations, QList<int>{c.rotation});
            EXPECT_EQ(probe.audioCodecs.size(), 1);
            continue;
        }
        EXPECT_EQ(view.Calls({"Status"}).last(), "Status 完了! (1件失敗)");
        EXPECT_FALSE(QFile::exists(out));
        // The reason is the check's own line, and it names the entry that keeps the flag by
        // the title the list shows.
        const QString copyTitle =
            SplitCatalogueTitle(ReadFormatTitle(kDefaultCatalogue, 92).value_or(QString())).format;
        ASSERT_FALSE(copyTitle.isEmpty());
        const QString record = view.Record();
        EXPECT_TRUE(record.contains("理由: Command0: 終了コード 1\n")) << record.toStdString();
        EXPECT_TRUE(record.contains(QStringLiteral("    | 回転情報")) &&
                    record.contains(QStringLiteral("「%1」(Item92)").arg(copyTitle)))
            << record.toStdString();
    }
    EXPECT_EQ(Checksum(in), sum);
}

// A sound recording given to a format that keeps every stream comes out with its audio alone,
// never with ffmpeg's complaint that no video stream matched.
TEST(DefaultCatalogueAudioOnly, KeepingFormatsAndCopiesKeepTheAudio)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("voice memo.m4a");
    ASSERT_TRUE(
        MakeClip({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"}, in));
    QList<int> tried;
    for (const EntryCase& entry : kEntryCases) {
        if (!*entry.subtitle)
            continue; // the other formats let ffmpeg choose the streams
        tried.append(entry.itemNo);
        SCOPED_TRACE(entry.itemNo);
        RecordingView view;
        const QString out = ConvertWithDefaultEntry(entry.itemNo, in, view) + "." + entry.extension;
        EXPECT_EQ(view.Calls({"Status"}).last(), "Status 完了!") << view.Record().toStdString();
        const Probe probe = ProbeMedia(out);
        ASSERT_TRUE(probe.ok) << out.toStdString();
        EXPECT_TRUE(probe.format.split(',').contains(entry.format)) << probe.format.toStdString();
        EXPECT_TRUE(probe.videoCodecs.isEmpty());
        EXPECT_EQ(probe.audioCodecs, QStringList{entry.audio});
        EXPECT_NEAR(probe.duration, 1.0, 0.2);
    }
    EXPECT_EQ(tried, (QList<int>{20, 21, 22, 90, 91, 92}));
}

TEST(DefaultCatalogueTable, HasARowForEveryEntry)
{
    QList<int> listed;
    for (int n = 0; n < 100; ++n) {
        if (!ReadFormatCommands(kDefaultCatalogue, n).isEmpty())
            listed.append(n);
    }
    QList<int> rows;
    for (const EntryCase& entry : kEntryCases)
        rows.append(entry.itemNo);
    EXPECT_EQ(listed, rows);
}

} // namespace
