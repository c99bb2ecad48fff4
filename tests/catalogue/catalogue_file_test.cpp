/*
 * Writes or picks catalogue files, reads them through the catalogue reader and compares what comes
 * back with literal expectations. Two paths are followed: LoadCatalogue turns a whole file into
 * ordered groups of numbered titles, while ReadFormatTitle and ReadFormatCommands look up one
 * entry by its number. The splitting of a title into category and format is checked against a
 * table and against a regular expression used as a second opinion. The remaining tests cover cut
 * values, UTF-16, random bytes, long command lists and the choice of which catalogue file is used.
 */
#include "catalogue/catalogue_file.h"
#include "engine/qt_print.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

namespace {

using Groups = std::vector<std::pair<QString, std::vector<std::pair<int, QString>>>>;

// Copies the groups into plain vectors and pairs, which compare with == in one step. Order is
// kept, so a comparison also fails when groups or items come in another order.
Groups Flatten(const TranscodingGroupList& groupList)
{
    Groups groups;
    for (const TranscodingGroup& group : groupList) {
        std::vector<std::pair<int, QString>> items;
        for (const TranscodingItem& item : group.items)
            items.emplace_back(item.itemNo, item.title);
        groups.emplace_back(group.name, items);
    }
    return groups;
}

// For catalogues kept with the test sources. Tests that need other content write their own through
// the CatalogueFile fixture.
QString Fixture(const QString& name)
{
    return testsupport::FixturesDir() + QStringLiteral("/catalogue/") + name;
}

QStringList Commands(const QString& path, int itemNo)
{
    return ReadFormatCommands(path, itemNo);
}

const QString kNone = QString::fromUtf8(kNoCategory);

// Fixture for tests that create catalogues. The temporary folder also stands in for an
// installation, with program and configuration folders made inside it.
class CatalogueFile : public ::testing::Test
{
protected:
    // An existing file of that name is emptied first, so a loop can reuse one name. The name may
    // contain folders, but they must exist already because opening a file does not create them.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST(CatalogueFileExample, LoadsTheWorkedExample)
{
    const QString path = Fixture("worked_example.ini");
    const TranscodingGroupList groupList = LoadCatalogue(path);

    // Entries without a category come first, so number 4 stands ahead of 0 and 1. The blank before
    // the arrow stays in the group name "Phone ".
    const Groups expected = {
        {kNone, {{4, "Audio only MP3"}}},
        {"Phone ", {{0, "MP4 320x240"}, {1, "3GP"}}},
    };
    EXPECT_EQ(Flatten(groupList), expected);

    EXPECT_EQ(Commands(path, 0),
              QStringList{R"(<%AppPath%>\ffmpeg.exe -i "<%InputFile%>" "<%OutputFile%>.mp4")"});
    EXPECT_EQ(Commands(path, 1),
              QStringList{R"(<%AppPath%>\ffmpeg.exe -i "<%InputFile%>" "<%OutputFile%>.3gp")"});
    EXPECT_EQ(Commands(path, 4),
              QStringList{R"(<%AppPath%>\ffmpeg.exe -i "<%InputFile%>" "<%OutputFile%>.mp3")"});
    EXPECT_TRUE(Commands(path, 2).isEmpty());  // hidden entry without commands
    EXPECT_TRUE(Commands(path, 3).isEmpty());  // no such section
    EXPECT_TRUE(Commands(path, -1).isEmpty()); // no format selected
}

TEST(CatalogueFileExample, HidesSplitsAndOrdersEntries)
{
    const TranscodingGroupList groupList = LoadCatalogue(Fixture("edge_cases.ini"));
    // After the uncategorised group, the groups follow the lowest number in each: 0, 3, 9, 10.
    // "Phone " and "Phone" differ by one blank and stay two groups, and the equal titles of 0 and
    // 11 are both kept.
    const Groups expected = {
        {kNone, {{5, "ng"}, {8, ">>MP4"}, {99, "Last of all"}}},
        {"Phone ", {{0, "MP4"}, {11, "MP4"}}},
        {"Phone", {{3, "3GP"}}},
        {"A >> B ", {{9, "C"}}},
        {"Audio ", {{10, "MP3"}}},
    };
    EXPECT_EQ(Flatten(groupList), expected);
}

TEST(CatalogueFileExample, ATitleThatIsMissingEmptyOrNgIsNone)
{
    // This lookup returns the title unsplit, unlike LoadCatalogue, where number 9 appears as "C"
    // under "A >> B ".
    const QString path = Fixture("edge_cases.ini");
    const std::pair<int, std::optional<QString>> cases[] = {
        {9, "A >> B >> C"},  // whole, as written
        {5, "ng"},           // lower case is an ordinary title
        {6, std::nullopt},   // empty
        {7, std::nullopt},   // NG
        {4, std::nullopt},   // no such section
        {100, std::nullopt}, // beyond the last entry: never read
        {-1, std::nullopt},
    };
    for (const auto& [itemNo, expected] : cases) {
        SCOPED_TRACE(itemNo);
        EXPECT_EQ(ReadFormatTitle(path, itemNo), expected);
    }
}

TEST(CatalogueFileExample, CommandListsEndAtTheFirstMissingEmptyOrNgValue)
{
    const QString path = Fixture("edge_cases.ini");
    const std::pair<int, QStringList> cases[] = {
        {0, {"first", "second"}}, // Command2 missing: Command3 is never read
        {3, {"only"}},            // Command1 is NG
        {5, {"ng"}},              // lower case is an ordinary command
        {8, {}},                  // Command0 is empty
        {9, {"one"}},             // Command1 is empty
        {10, {"nG", "Ng"}},       // only NG in capitals ends the list
        {99, {}},                 // no commands at all
        {100, {}},                // beyond the last entry: never read
        {-1, {}},
    };
    for (const auto& [itemNo, expected] : cases) {
        SCOPED_TRACE(itemNo);
        EXPECT_EQ(Commands(path, itemNo), expected);
    }
}

TEST(CatalogueTitleSplit, SplitsAtTheLastArrowKeepingBlanksBeforeIt)
{
    struct Case
    {
        const char* title;
        const char* category; // nullptr: no category
        const char* formatTitle;
    };
    // An arrow splits only with text on both sides, so ">>MP4" and "Phone >>" stay whole. Blanks
    // right after the arrow are dropped, while those before it and at the end of the title are
    // kept: "Phone  >>\t 3GP " gives "Phone  " and "3GP ".
    const Case cases[] = {
        {"A >> B >> C", "A >> B ", "C"},
        {">>MP4", nullptr, ">>MP4"},
        {"ng", nullptr, "ng"},
        {"Phone >> MP4", "Phone ", "MP4"},
        {"Phone>>3GP", "Phone", "3GP"},
        {"Phone  >>\t 3GP ", "Phone  ", "3GP "},
        {"Phone >>", nullptr, "Phone >>"},
        {"音声のみ >> MP3", "音声のみ ", "MP3"},
    };
    // Declared outside the loop on purpose: ">>MP4" follows a title that matched, so captures left
    // over from that match would show up as a wrong category.
    RegExpMatcher shared;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString expectedCategory = c.category ? QString::fromUtf8(c.category) : kNone;
        const CatalogueTitleParts parts = SplitCatalogueTitle(QString::fromUtf8(c.title));
        EXPECT_EQ(parts.category, expectedCategory);
        EXPECT_EQ(parts.format, QString::fromUtf8(c.formatTitle));

        // The pattern itself, through a matcher reused across titles, gives the same answers.
        const CatalogueTitleParts byPattern =
            SplitCatalogueTitleByPattern(shared, QString::fromUtf8(c.title));
        EXPECT_EQ(byPattern.category, expectedCategory);
        EXPECT_EQ(byPattern.format, QString::fromUtf8(c.formatTitle));
    }
}

TEST(CatalogueTitleSplit, AgreesWithThePatternOnEveryShortTitle)
{
    // Every title of up to five characters made of arrows' halves, each kind of blank the
    // pattern's \s takes, a line break, a letter and an ideographic space (which \s does not
    // take).
    const QString alphabet = QString::fromUtf8("a> \t\v\r\n\u3000");
    RegExpMatcher matcher;
    int disagreements = 0;
    // The empty title is the seed from which the titles of length 1 are built.
    QList<QString> titles = {QString()};
    for (int length = 1; length <= 5; ++length) {
        // Each round appends every character to every title of the round before, so titles must
        // hold exactly the previous length when the round starts.
        QList<QString> longer;
        for (const QString& title : titles) {
            for (QChar c : alphabet)
                longer.append(title + c);
        }
        titles = std::move(longer);
        for (const QString& title : titles) {
            const CatalogueTitleParts split = SplitCatalogueTitle(title);
            const CatalogueTitleParts byPattern = SplitCatalogueTitleByPattern(matcher, title);
            if (split.category != byPattern.category || split.format != byPattern.format) {
                // Percent-encoded, so that every blank shows.
                const auto shown = [](const QString& text) {
                    return text.toUtf8().toPercentEncoding().toStdString();
                };
                // Every disagreement is counted, but only the first five are printed, so a broken
                // split does not flood the log.
                if (++disagreements <= 5)
                    ADD_FAILURE() << "title " << shown(title) << ": split as ("
                                  << shown(split.category) << ", " << shown(split.format)
                                  << "), the pattern gives (" << shown(byPattern.category) << ", "
                                  << shown(byPattern.format) << ")";
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
}

TEST_F(CatalogueFile, MissingFileGivesAnEmptyCatalogue)
{
    // A missing file is no error to the caller: the catalogue and the command list are simply
    // empty.
    EXPECT_TRUE(LoadCatalogue(m_dir.filePath("Transcoding.ini")).empty());
    EXPECT_TRUE(Commands(m_dir.filePath("Transcoding.ini"), 0).isEmpty());
}

TEST_F(CatalogueFile, LongValuesAreCutToTheReadBuffers)
{
    const QByteArray longText(20000, 'x');
    const QString path =
        Write("long.ini", "[Item0]\nTitle=" + longText + "\n[Item1]\nTitle=Cat >> " + longText +
                              "\nCommand0=" + longText + "\n");
    const TranscodingGroupList groupList = LoadCatalogue(path);
    // The title is cut to 8191 characters before it is split. "Cat >> " takes 7 of them, which
    // leaves 8184 for the format title.
    const Groups expected = {
        {kNone, {{0, QString(8191, 'x')}}},
        {"Cat ", {{1, QString(8191 - 7, 'x')}}},
    };
    EXPECT_EQ(Flatten(groupList), expected);
    // Commands have a limit of their own, 8195 characters, slightly above that of titles.
    EXPECT_EQ(Commands(path, 1), QStringList{QString(8195, 'x')});
}

TEST_F(CatalogueFile, ReadsUtf16WithByteOrderMark)
{
    QFile example(Fixture("worked_example.ini"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    // Item4 gets a category outside ASCII, so a wrong decoding or byte order would show in a group
    // name and not only in blanks or Latin letters.
    const QString text = QString::fromUtf8(example.readAll())
                             .replace("Audio only MP3", QString::fromUtf8("音声のみ >> MP3"));
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        // A new encoder for each byte order, because the mark is written only at the start of an
        // encoder's output.
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        const QString path = Write("utf16.ini", encoder.encode(text));
        const TranscodingGroupList groupList = LoadCatalogue(path);
        // With Item4 now in a category, no uncategorised group is left and none is listed. The new
        // group follows "Phone ", since 4 is higher than 0.
        const Groups expected = {
            {"Phone ", {{0, "MP4 320x240"}, {1, "3GP"}}},
            {QString::fromUtf8("音声のみ "), {{4, "MP3"}}},
        };
        EXPECT_EQ(Flatten(groupList), expected);
        EXPECT_EQ(Commands(path, 1),
                  QStringList{R"(<%AppPath%>\ffmpeg.exe -i "<%InputFile%>" "<%OutputFile%>.3gp")"});
    }
}

TEST_F(CatalogueFile, GarbageBytesDoNotBreakTheScan)
{
    // The fixed seed makes each run produce the same bytes, so a failure can be repeated.
    QRandomGenerator random(20261214);
    for (int round = 0; round < 20; ++round) {
        QByteArray bytes(4096, '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        // Sprinkle the bytes that give a file its structure, so the reader meets half-formed
        // sections and keys too.
        for (int i = 0; i < 200; ++i)
            bytes[random.bounded(bytes.size())] = "[]=\n\r"[random.bounded(5)];
        // The leading line break ends whatever line the garbage stopped in, so that [Item7] begins
        // a line of its own.
        const QString path = Write("garbage.ini", bytes + "\n[Item7]\nTitle=Found >> it\n");
        const TranscodingGroupList groupList = LoadCatalogue(path);
        QSet<QString> names;
        QSet<int> numbers;
        for (const TranscodingGroup& group : groupList) {
            // These hold for any input: no group is empty, no group name occurs twice, and each
            // number lies in 0 to 99 and belongs to one group only.
            EXPECT_FALSE(group.items.empty());
            EXPECT_FALSE(names.contains(group.name));
            names.insert(group.name);
            for (const TranscodingItem& item : group.items) {
                EXPECT_TRUE(item.itemNo >= 0 && item.itemNo <= 99);
                EXPECT_FALSE(numbers.contains(item.itemNo));
                numbers.insert(item.itemNo);
            }
        }
        // The structured tail is still read as written after the garbage before it.
        EXPECT_TRUE(numbers.contains(7));
        EXPECT_TRUE(names.contains("Found "));
        // Runs one past the valid numbers at both ends. What the garbage yields is not
        // predictable, so the results are dropped and the calls only have to return.
        for (int n = -1; n <= 100; ++n)
            (void)ReadFormatCommands(path, n);
        // Item7 was given a title but no Command0, and a format can be listed without having
        // commands.
        EXPECT_TRUE(Commands(path, 7).isEmpty());
    }
}

TEST_F(CatalogueFile, ReadsThousandsOfCommands)
{
    // The limit of 99 applies to entries, not to the commands within one. The first and last
    // values show that the list is in number order and complete.
    QByteArray text = "[Item3]\nTitle=Many\n";
    constexpr int kCount = 5000;
    for (int k = 0; k < kCount; ++k)
        text += "Command" + QByteArray::number(k) + "=step " + QByteArray::number(k) + "\n";
    const QString path = Write("many.ini", text);
    const QStringList commands = Commands(path, 3);
    ASSERT_EQ(commands.size(), kCount);
    EXPECT_EQ(commands.front(), "step 0");
    EXPECT_EQ(commands.back(), QStringLiteral("step %1").arg(kCount - 1));
}

TEST_F(CatalogueFile, ResolvesBesideTheProgramElseInTheParentFolder)
{
    // One level below the temporary folder, which therefore acts as the parent folder in this
    // test.
    const QString program = m_dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(program));

    // Neither file exists: the parent folder's is named all the same.
    EXPECT_EQ(ResolveCatalogPathIn(program), program + "/../Transcoding.ini");

    Write("Transcoding.ini", "[Item0]\nTitle=Parent\n");
    const QString fromParent = ResolveCatalogPathIn(program);
    // Canonical paths are compared here because the result goes through "..". Both sides name an
    // existing file, without which the canonical path would be empty.
    EXPECT_EQ(QFileInfo(fromParent).canonicalFilePath(),
              QFileInfo(m_dir.filePath("Transcoding.ini")).canonicalFilePath());
    const TranscodingGroupList groupList = LoadCatalogue(fromParent);
    ASSERT_EQ(groupList.size(), 1u);
    EXPECT_EQ(groupList.front().items.front().title, "Parent");

    Write("bin/Transcoding.ini", "[Item0]\nTitle=Beside\n");
    // The parent's file is still there, so this shows the one beside the program winning and not
    // merely being the only one.
    EXPECT_EQ(ResolveCatalogPathIn(program), program + "/Transcoding.ini");
    // A trailing slash on the folder does not end up doubled in the result.
    EXPECT_EQ(ResolveCatalogPathIn(program + "/"), program + "/Transcoding.ini");

    // This call takes its folders from the running process, so only the file name is predictable.
    const QString resolved = ResolveCatalogPath();
    EXPECT_TRUE(resolved.endsWith("/Transcoding.ini")) << resolved.toStdString();
}

TEST_F(CatalogueFile, PrefersTheUsersOwnCatalogue)
{
    const QString program = m_dir.filePath("lib/reelmorph");
    const QString config = m_dir.filePath("config");
    const QString user = config + "/Reelmorph/Transcoding.ini";
    ASSERT_TRUE(QDir().mkpath(program));
    Write("lib/reelmorph/Transcoding.ini", "[Item0]\nTitle=Beside\n");
    EXPECT_EQ(UserCataloguePath(config), user);
    // Without a configuration folder there is no user path at all, rather than one starting at the
    // root.
    EXPECT_EQ(UserCataloguePath(QString()), QString());

    // No user catalogue yet, even with its folder there (it holds setting.ini).
    ASSERT_TRUE(QDir().mkpath(config + "/Reelmorph"));
    EXPECT_EQ(ResolveCatalogPathFor(config, program), program + "/Transcoding.ini");
    // A folder by that name is no catalogue.
    ASSERT_TRUE(QDir().mkpath(user));
    EXPECT_EQ(ResolveCatalogPathFor(config, program), program + "/Transcoding.ini");
    // The folder has to go before a file can take its name.
    ASSERT_TRUE(QDir().rmdir(user));

    Write("config/Reelmorph/Transcoding.ini", "[Item7]\nTitle=Mine >> My format\n");
    EXPECT_EQ(ResolveCatalogPathFor(config, program), user);
    // With no configuration folder given, the user's file is passed over although it now exists.
    EXPECT_EQ(ResolveCatalogPathFor(QString(), program), program + "/Transcoding.ini");
    EXPECT_EQ(Flatten(LoadCatalogue(ResolveCatalogPathFor(config, program))),
              (Groups{{"Mine ", {{7, "My format"}}}}));

    // The program's own resolution looks in $XDG_CONFIG_HOME.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // The variable belongs to the whole process and names a folder that goes away with this test,
    // so it is set for just one call.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const QString resolved = ResolveCatalogPath();
    qputenv("XDG_CONFIG_HOME", savedConfig);
    EXPECT_EQ(resolved, user);
}

} // namespace
