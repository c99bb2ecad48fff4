// What a batch's sources stand for: natural order, the media types, a folder's tree listed
// with what must stay out of it, and the output tree the files of a folder go to.
#include "engine/media_types.h"
#include "engine/output_choice.h"
#include "engine/source_listing.h"
#include "engine_test_support.h"
#include "platform/byte_path.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace engine_test;

namespace {

TEST(NaturalOrder, NumbersByValueLettersWithoutCaseAndATotalOrder)
{
    // Each list is in natural order.
    const QList<QList<QByteArray>> orders = {
        {"clip2.mp4", "clip10.mp4", "clip100.mp4"},
        {"a", "B", "c"},
        {"x1y2", "x1y10", "x2y1"},
        {"007", "8", "10"},
        {"clip", "clip1", "clip1a", "clip2"},
        {"episode 9", "Episode 10"},
        // Equal but for case or leading zeros: still one order, byte for byte.
        {"Clip", "clip"},
        {"01", "1"},
        // Bytes past ASCII after ASCII, by value.
        {"z", "\xc3\xa9", "\xff"},
    };
    for (const QList<QByteArray>& order : orders) {
        for (qsizetype i = 0; i < order.size(); ++i) {
            for (qsizetype j = 0; j < order.size(); ++j) {
                EXPECT_EQ(NaturalLess(order[i], order[j]), i < j)
                    << Escaped(order[i]) << " / " << Escaped(order[j]);
            }
        }
    }
    // Digits longer than any integer.
    EXPECT_TRUE(NaturalLess("v99999999999999999999999", "v100000000000000000000000"));
}

TEST(MediaTypes, ExtensionsOfTheListInAnyCase)
{
    const struct
    {
        QByteArray name;
        bool media;
    } cases[] = {
        {"clip.mp4", true},     {"CLIP.MKV", true}, {"a.b.Mov", true},        {"song.flac", true},
        {"track.opus", true},   {"x.m2ts", true},   {"clip.mp4.part", false}, {"notes.txt", false},
        {".mp4", false},        {"mp4", false},     {"clip.", false},         {"clip.mp44", false},
        {"\xff\xfe.wav", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMediaFileName(c.name), c.media) << Escaped(c.name);
    // The list is read from res/media_types.txt, lower case, each once.
    const QList<QByteArray>& all = MediaExtensions();
    EXPECT_TRUE(all.contains("webm"));
    EXPECT_EQ(all.count("flac"), 1);
    for (const QByteArray& ext : all)
        EXPECT_EQ(ext, ext.toLower());
}

// A folder of clips as people keep them, with everything that must not be converted.
class TreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = QFile::encodeName(m_dir.path());
        m_clips = m_root + "/Clips";
        for (const char* file :
             {"Clips/clip10.mp4", "Clips/clip2.MP4", "Clips/clip1.mkv", "Clips/notes.txt",
              "Clips/.hidden.mp4", "Clips/Sub 10/a.mp4", "Clips/Sub 2/b.mp4",
              "Clips/Sub 2/Deep/c.avi", "Clips/.cache/d.mp4", "Clips/Converted/old.mkv",
              "Clips/Sub 2/Converted/old2.mkv", "Clips/Docs/readme.txt", "outside/real.mov"})
            Make(file);
        QDir().mkpath(m_dir.filePath("Clips/Empty"));
        Link("../outside/real.mov", "Clips/link.mov"); // a link to a file: taken
        Link("nowhere.mp4", "Clips/broken.mp4");       // a link to nothing
        Link(".", "Clips/loop");                       // a link to a folder: not followed
        Link("../Clips", "Clips/Sub 2/up.mp4");        // to a folder, with a media name
        ASSERT_EQ(::mkfifo((m_clips + "/fifo.mp4").constData(), 0600), 0);
    }

    void Make(const char* relative)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(relative));
        QDir().mkpath(QFileInfo(path).path());
        WriteFile(path, "media");
    }
    void Link(const char* target, const char* relative)
    {
        ASSERT_EQ(::symlink(target, (m_root + '/' + relative).constData()), 0) << relative;
    }

    // The listing as "tree folder|path below the root" lines.
    QStringList Listed(const SourceListing& listing) const
    {
        QStringList lines;
        for (const SourceFile& file : listing.files)
            lines << QString::fromUtf8(file.treeFolder + '|' + file.path.mid(m_root.size() + 1));
        return lines;
    }

    QTemporaryDir m_dir;
    QByteArray m_root;
    QByteArray m_clips;
};

TEST_F(TreeTest, AFolderStandsForItsMediaFilesInNaturalOrderWithoutItsOutputs)
{
    const QStringList ownFiles = {"Clips|Clips/clip1.mkv", "Clips|Clips/clip2.MP4",
                                  "Clips|Clips/clip10.mp4", "Clips|Clips/link.mov"};
    const QStringList sub2 = {"Clips/Sub 2|Clips/Sub 2/b.mp4"};
    const QStringList deep = {"Clips/Sub 2/Deep|Clips/Sub 2/Deep/c.avi"};
    const QStringList sub10 = {"Clips/Sub 10|Clips/Sub 10/a.mp4"};
    const QStringList converted = {"Clips/Converted|Clips/Converted/old.mkv"};
    const QStringList sub2Converted = {"Clips/Sub 2/Converted|Clips/Sub 2/Converted/old2.mkv"};
    // Outputs of an earlier run in a chosen folder inside the tree, and in the folder that
    // mirrors the tree when the tree itself is the chosen folder.
    Make("Clips/Out/earlier.mp4");
    Make("Clips/Clips/earlier.mp4");
    const QStringList out = {"Clips/Out|Clips/Out/earlier.mp4"};
    const QStringList mirror = {"Clips/Clips|Clips/Clips/earlier.mp4"};

    const struct
    {
        const char* name;
        OutputChoice output;
        QStringList expected;
    } cases[] = {
        // Each folder's Converted is where its own files' outputs go.
        {"same folder, Converted",
         {SaveFolderMode::SameFolder, "Converted"},
         ownFiles + mirror + out + sub2 + deep + sub10},
        // Outputs beside their sources: no folder of the tree is theirs.
        {"same folder, none",
         {SaveFolderMode::SameFolder, ""},
         ownFiles + mirror + converted + out + sub2 + sub2Converted + deep + sub10},
        {"a chosen folder inside the tree",
         {SaveFolderMode::ChosenFolder, QString::fromUtf8(m_clips + "/Out")},
         ownFiles + mirror + converted + sub2 + sub2Converted + deep + sub10},
        {"the tree itself as the chosen folder",
         {SaveFolderMode::ChosenFolder, QString::fromUtf8(m_clips)},
         ownFiles + converted + out + sub2 + sub2Converted + deep + sub10},
        {"a chosen folder elsewhere",
         {SaveFolderMode::ChosenFolder, QString::fromUtf8(m_root + "/outside")},
         ownFiles + mirror + converted + out + sub2 + sub2Converted + deep + sub10},
        {"no mode",
         {std::nullopt, "Converted"},
         ownFiles + mirror + converted + out + sub2 + sub2Converted + deep + sub10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceListing listing = ListSources({m_clips}, c.output);
        EXPECT_EQ(Listed(listing), c.expected);
        EXPECT_TRUE(listing.foldersWithoutMedia.isEmpty());
    }
}

TEST_F(TreeTest, TheDesktopsOutputFolderInsideTheTreeIsSkipped)
{
    // The home folder dropped in Desktop mode: the desktop's Converted holds the outputs.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", m_root);
    Make("Desktop/on desktop.mp4");
    Make("Desktop/Converted/output.mp4");
    const SourceListing listing =
        ListSources({m_root + "/Desktop"}, {SaveFolderMode::Desktop, "Converted"});
    qputenv("HOME", home);
    EXPECT_EQ(Listed(listing), QStringList{"Desktop|Desktop/on desktop.mp4"});
}

TEST_F(TreeTest, GivenPathsKeepTheirPlaceAndEmptyFoldersAreNamed)
{
    Make("single.mov");
    const QByteArray missing = m_root + "/gone.mp4";
    const QByteArray notMedia = m_clips + "/notes.txt";
    const SourceListing listing =
        ListSources({m_root + "/single.mov", m_clips + "/Empty/", missing, m_clips + "/Sub 10",
                     m_clips + "/Docs", notMedia, m_clips + "/Sub 10/a.mp4", m_clips + "/loop"},
                    {SaveFolderMode::SameFolder, "Converted"});
    // A file given itself is taken as it is, even a missing one (the batch refuses it) and
    // one whose name is not a media type; a file listed twice once; a link to a folder given
    // itself is that folder.
    EXPECT_EQ(Listed(listing),
              (QStringList{"|single.mov", "|gone.mp4", "Sub 10|Clips/Sub 10/a.mp4",
                           "|Clips/notes.txt", "loop|Clips/loop/clip1.mkv",
                           "loop|Clips/loop/clip2.MP4", "loop|Clips/loop/clip10.mp4",
                           "loop|Clips/loop/link.mov", "loop/Sub 2|Clips/loop/Sub 2/b.mp4",
                           "loop/Sub 2/Deep|Clips/loop/Sub 2/Deep/c.avi",
                           "loop/Sub 10|Clips/loop/Sub 10/a.mp4"}));
    EXPECT_EQ(listing.foldersWithoutMedia,
              (QList<QByteArray>{m_clips + "/Empty", m_clips + "/Docs"}));
}

TEST_F(TreeTest, OutputsOfAFoldersFilesRepeatTheTree)
{
    const QByteArray input = m_clips + "/Sub 2/Deep/c.avi";
    const QByteArray desktop = QFile::encodeName(QDir::homePath()) + "/Desktop";
    const QByteArray chosen = m_root + "/chosen";
    QDir().mkpath(QString::fromUtf8(chosen));
    const struct
    {
        OutputChoice output;
        QByteArray expected;
        bool madeFolder;
    } cases[] = {
        {{SaveFolderMode::SameFolder, "Converted"}, m_clips + "/Sub 2/Deep/Converted/c", true},
        {{SaveFolderMode::ChosenFolder, QString::fromUtf8(chosen)},
         chosen + "/Clips/Sub 2/Deep/c",
         true},
        {{SaveFolderMode::Desktop, "変換済み"}, desktop + "/変換済み/Clips/Sub 2/Deep/c", true},
        {{SaveFolderMode::Desktop, ""}, desktop + "/Clips/Sub 2/Deep/c", true},
        // A chosen folder that is not there is never made, nor the tree inside it.
        {{SaveFolderMode::ChosenFolder, QString::fromUtf8(m_root + "/typo")},
         m_root + "/typo/Clips/Sub 2/Deep/c",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const std::optional<QByteArray> base = OutputBasePath(c.output, input, "Clips/Sub 2/Deep");
        ASSERT_TRUE(base.has_value());
        EXPECT_EQ(*base, c.expected);
        EXPECT_EQ(platform::KindOf(platform::FolderOf(*base)) == platform::FileKind::Folder,
                  c.madeFolder);
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(m_root + "/typo")));
}

} // namespace
