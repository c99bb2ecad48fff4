// Conversions with the real ffmpeg on a tiny clip made here, checked with ffprobe.
#include "catalogue/catalogue_file.h"
#include "engine/batch_worker.h"
#include "engine/command_line.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace engine_test;

namespace {

struct CProbe
{
    bool bOk = false;
    QString format;
    double duration = 0.0;
    QStringList videoCodecs;
    QStringList audioCodecs;
};

CProbe Probe(const QString& path)
{
    CProbe probe;
    QProcess p;
    p.start("ffprobe",
            {"-v", "error", "-show_entries",
             "format=format_name,duration:stream=codec_type,codec_name", "-of", "json", path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return probe;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    probe.format = root["format"].toObject()["format_name"].toString();
    probe.duration = root["format"].toObject()["duration"].toString().toDouble();
    for (const QJsonValue& s : root["streams"].toArray()) {
        const QJsonObject o = s.toObject();
        (o["codec_type"].toString() == "video" ? probe.videoCodecs : probe.audioCodecs)
            .append(o["codec_name"].toString());
    }
    probe.bOk = true;
    return probe;
}

class RealFfmpegTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_clip = s_dir->filePath("clip source.mp4");
        QProcess p;
        p.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc=size=160x120:rate=10:duration=2", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=2", "-c:v", "mpeg4", "-c:a", "aac",
                           "-shortest", s_clip});
        p.waitForFinished(120000);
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
    CBatchState m_state;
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
    CRecordingView view(m_state);
    view.m_nFormatNo = 0;
    view.m_nMode = 0;
    view.m_strFolder = "Converted";
    RunBatch(view, m_state, catalogue, Argv({in}));

    const CProbe probe = Probe(m_dir.filePath("Converted/my clip.mp4"));
    ASSERT_TRUE(probe.bOk);
    EXPECT_TRUE(probe.format.contains("mp4"));
    EXPECT_EQ(probe.videoCodecs, QStringList{"mpeg4"});
    EXPECT_EQ(probe.audioCodecs, QStringList{"aac"});
    EXPECT_NEAR(probe.duration, 2.0, 0.2);
    // Real clock-form positions give real percentages between 0 and 100.
    const QStringList statuses = view.Calls({"Status"});
    ASSERT_GE(statuses.size(), 3) << statuses.join(" | ").toStdString();
    bool bSawMiddle = false;
    for (const QString& s : statuses) {
        const int pct = s.section(' ', 1).section('%', 0, 0).toInt();
        bSawMiddle = bSawMiddle || (s.endsWith("%完了") && pct > 0 && pct < 100);
    }
    EXPECT_TRUE(bSawMiddle) << statuses.join(" | ").toStdString();
    EXPECT_EQ(statuses.mid(statuses.size() - 2),
              (QStringList{"Status 変換完了！", "Status 完了!"}));

    // Again: the output exists, ffmpeg -n refuses, the step fails, nothing changes.
    const QByteArray outSum = Checksum(m_dir.filePath("Converted/my clip.mp4"));
    CRecordingView again(m_state);
    again.m_nFormatNo = 0;
    again.m_nMode = 0;
    again.m_strFolder = "Converted";
    // The output equal to its input: no sub-folder, same extension.
    CRecordingView same(m_state);
    same.m_nFormatNo = 0;
    same.m_nMode = 0;
    RunBatch(again, m_state, catalogue, Argv({in}));
    RunBatch(same, m_state, catalogue, Argv({in}));
    for (const CRecordingView* v : {&again, &same})
        EXPECT_EQ(v->Calls({"Status"}).last(2),
                  (QStringList{"Status 変換失敗", "Status 完了! (1件失敗)"}));
    EXPECT_EQ(Checksum(m_dir.filePath("Converted/my clip.mp4")), outSum);
    EXPECT_EQ(Checksum(in), sum);
}

// What ffprobe should find for the -c:v / -c:a options of a command.
QString CodecName(const QString& encoder)
{
    static const QHash<QString, QString> names = {
        {"libx264", "h264"},   {"libx265", "hevc"}, {"libvpx-vp9", "vp9"},
        {"libmp3lame", "mp3"}, {"libopus", "opus"}, {"aac", "aac"},
        {"flac", "flac"},      {"mpeg4", "mpeg4"},  {"libvorbis", "vorbis"},
    };
    return names.value(encoder, encoder);
}

QString FormatFor(const QString& extension)
{
    static const QHash<QString, QString> formats = {
        {"mp4", "mp4"}, {"m4a", "mp4"},  {"mkv", "matroska"}, {"webm", "webm"},
        {"mp3", "mp3"}, {"opus", "ogg"}, {"flac", "flac"},
    };
    return formats.value(extension, extension);
}

TEST_F(RealFfmpegTest, EveryDefaultCatalogueEntryConvertsTheClipInEveryFolderMode)
{
    const QString catalogue = QStringLiteral(REELMORPH_SOURCE_DIR "/res/Transcoding.ini");
    const QString in = Clip("source clip.avi.mp4");
    const QByteArray sum = Checksum(in);
    QDir().mkpath(m_dir.filePath("chosen"));
    int nEntries = 0;
    for (int n = 0; n < 100; ++n) {
        QStringList commands;
        ReadFormatCommands(catalogue, n, commands);
        if (commands.isEmpty())
            continue;
        const int mode = nEntries++ % 3;
        const QString sub = QStringLiteral("Item%1").arg(n);
        CRecordingView view(m_state);
        view.m_nFormatNo = n;
        view.m_nMode = mode;
        view.m_strFolder = mode == 1 ? m_dir.filePath("chosen/" + sub) : sub;
        if (mode == 1)
            QDir().mkpath(view.m_strFolder); // mode 1 never creates its folder
        RunBatch(view, m_state, catalogue, Argv({in}));
        EXPECT_EQ(view.Calls({"Status"}).last(), "Status 完了!") << sub.toStdString();

        // The expected container and codecs, read off the entry's own last command.
        QStringList args;
        ASSERT_TRUE(SplitCommandLine(commands.last(), args));
        const QString extension = args.last().section('.', -1);
        const QString folder = mode == 0   ? m_dir.filePath(sub)
                               : mode == 1 ? view.m_strFolder
                                           : QDir::homePath() + "/Desktop/" + sub;
        const CProbe probe = Probe(folder + "/source clip.avi." + extension);
        ASSERT_TRUE(probe.bOk) << sub.toStdString();
        EXPECT_TRUE(probe.format.split(',').contains(FormatFor(extension)))
            << sub.toStdString() << " " << probe.format.toStdString();
        const qsizetype cv = args.indexOf("-c:v");
        const qsizetype ca = args.indexOf("-c:a");
        if (args.contains("-vn"))
            EXPECT_TRUE(probe.videoCodecs.isEmpty()) << sub.toStdString();
        else if (cv >= 0)
            EXPECT_EQ(probe.videoCodecs, QStringList{CodecName(args.at(cv + 1))})
                << sub.toStdString();
        if (ca >= 0)
            EXPECT_EQ(probe.audioCodecs, QStringList{CodecName(args.at(ca + 1))})
                << sub.toStdString();
        EXPECT_NEAR(probe.duration, 2.0, 0.2) << sub.toStdString();
    }
    EXPECT_GT(nEntries, 0);
    EXPECT_EQ(Checksum(in), sum);
}

} // namespace
