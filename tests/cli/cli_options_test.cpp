// The command line: modes, options, usage errors, and file names kept as bytes.
#include "cli/batch_choice.h"
#include "cli/cli_options.h"
#include "engine/qt_print.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Builds the argument list the parser gets, with the program name in slot 0. ParseCliOptions skips
// that slot, so Args({}) stands for a start without arguments and Args({"a.mp4"}) yields one file,
// not two. The literals are copied as bytes up to their terminating NUL, so "\xff" reaches the
// parser unchanged.
QList<QByteArray> Args(std::initializer_list<const char*> args)
{
    QList<QByteArray> out{"reelmorph"};
    for (const char* a : args)
        out.append(QByteArray(a));
    return out;
}

// Table of command lines that must parse, each with the full set of fields expected afterwards. A
// row therefore also pins the defaults of the options it doesn't mention, such as jobs 1 and an
// empty format.
TEST(ParseCliOptions, ReadsModesAndOptions)
{
    const struct
    {
        QList<QByteArray> argv;
        CliMode mode;
        QString format;
        // nullopt means that no folder option was given, which is not the same as an empty folder:
        // --same-folder "" must yield SameFolder with "", so that the saved sub-folder is not used
        // in its place.
        std::optional<SaveFolderMode> saveFolderMode;
        // Bytes, like the files and unlike the format: a path need not be valid UTF-8, and a trip
        // through QString would lose bytes such as \xff.
        QByteArray folder;
        int jobs;
        QList<QByteArray> files;
    } cases[] = {
        {Args({}), CliMode::Window, "", std::nullopt, "", 1, {}},
        {Args({"a.mp4", "b c.mov"}),
         CliMode::Window,
         "",
         std::nullopt,
         "",
         1,
         {"a.mp4", "b c.mov"}},
        {Args({"--help"}), CliMode::Help, "", std::nullopt, "", 1, {}},
        {Args({"-h"}), CliMode::Help, "", std::nullopt, "", 1, {}},
        {Args({"--version"}), CliMode::Version, "", std::nullopt, "", 1, {}},
        {Args({"--list-formats"}), CliMode::ListFormats, "", std::nullopt, "", 1, {}},
        {Args({"--edit-catalogue"}), CliMode::EditCatalogue, "", std::nullopt, "", 1, {}},
        {Args({"--convert", "x.flac"}), CliMode::Convert, "", std::nullopt, "", 1, {"x.flac"}},
        // The cap the window's Jobs setting shares is taken as it is.
        {Args({"--convert", "--jobs", "64", "x"}),
         CliMode::Convert,
         "",
         std::nullopt,
         "",
         64,
         {"x"}},
        {Args({"--convert", "--format", "30", "--jobs", "0", "x"}),
         CliMode::Convert,
         "30",
         std::nullopt,
         "",
         0,
         {"x"}},
        {Args({"--convert", "--format=音声のみ >> MP3 192kbps", "x"}),
         CliMode::Convert,
         "音声のみ >> MP3 192kbps",
         std::nullopt,
         "",
         1,
         {"x"}},
        {Args({"--convert", "--same-folder", "", "x"}),
         CliMode::Convert,
         "",
         SaveFolderMode::SameFolder,
         "",
         1,
         {"x"}},
        {Args({"--convert", "--folder", "out", "x"}),
         CliMode::Convert,
         "",
         SaveFolderMode::ChosenFolder,
         "out",
         1,
         {"x"}},
        {Args({"--convert", "--desktop=Sub", "x"}),
         CliMode::Convert,
         "",
         SaveFolderMode::Desktop,
         "Sub",
         1,
         {"x"}},
        // After "--" everything is a file, even what looks like an option.
        {Args({"--convert", "--", "--jobs", "-x"}),
         CliMode::Convert,
         "",
         std::nullopt,
         "",
         1,
         {"--jobs", "-x"}},
        // Bytes that are not UTF-8 stay as they are, in files and in the folder value.
        {Args({"--convert", "--folder=o\xff", "bad\xff\xfe.mp4"}),
         CliMode::Convert,
         "",
         SaveFolderMode::ChosenFolder,
         "o\xff",
         1,
         {"bad\xff\xfe.mp4"}},
        {Args({"--convert", "--folder", "\xfe", "\xff"}),
         CliMode::Convert,
         "",
         SaveFolderMode::ChosenFolder,
         "\xfe",
         1,
         {"\xff"}},
    };
    for (const auto& c : cases) {
        // Fresh options for each row, so that a value set by one command line can't satisfy the
        // next.
        CliOptions o;
        // An ASSERT, because the fields mean nothing after a failed parse. The first row that
        // fails ends the whole test.
        ASSERT_TRUE(ParseCliOptions(c.argv, o))
            << c.argv.join(' ').toStdString() << ": " << o.error.toStdString();
        EXPECT_EQ(int(o.mode), int(c.mode)) << c.argv.join(' ').toStdString();
        EXPECT_EQ(o.format, c.format);
        EXPECT_EQ(o.saveFolderMode, c.saveFolderMode);
        EXPECT_EQ(o.saveFolder, c.folder);
        EXPECT_EQ(o.jobs, c.jobs);
        EXPECT_EQ(o.files, c.files) << c.argv.join(' ').toStdString();
    }
}

// Table of command lines that must be refused. For --jobs, 64 is accepted above and 65 is not. The
// twenty-digit value doesn't fit in 64 bits, yet must be reported as too large rather than as
// something that is not a number.
TEST(ParseCliOptions, RefusesBadUsageWithAMessage)
{
    const struct
    {
        QList<QByteArray> argv;
        const char* message; // a part of the error text
        // Expected maybeToolkitOption. It is true just for single-dash words given without a mode:
        // "-platform offscreen" alone sets it, while the same words after --list-formats are a
        // plain usage error.
        bool toolkit;
    } cases[] = {
        {Args({"--bogus"}), "bogus", false},
        {Args({"--convert"}), "no files", false},
        {Args({"--convert", "--jobs", "-1", "x"}), "--jobs", false},
        {Args({"--convert", "--jobs", "two", "x"}), "two", false},
        {Args({"--convert", "--jobs"}), "jobs", false},
        // A plain number only, and no more than the cap.
        {Args({"--convert", "--jobs", " 2", "x"}), "not \" 2\"", false},
        {Args({"--convert", "--jobs", "+2", "x"}), "+2", false},
        {Args({"--convert", "--jobs", "2 ", "x"}), "--jobs", false},
        {Args({"--convert", "--jobs", "65", "x"}), "at most 64", false},
        {Args({"--convert", "--jobs", "100000", "x"}), "at most 64", false},
        {Args({"--convert", "--jobs", "99999999999999999999", "x"}), "at most 64", false},
        // A sub-folder is below each source or the desktop, never a path of its own.
        {Args({"--convert", "--same-folder", "/tmp/x", "x"}), "not the full path \"/tmp/x\"",
         false},
        {Args({"--convert", "--desktop=/tmp/x", "x"}), "--desktop takes a sub-folder", false},
        {Args({"--convert", "--folder", "a", "--desktop", "b", "x"}), "only one", false},
        {Args({"--convert", "--folder", "", "x"}), "--folder", false},
        {Args({"--convert", "--format", "", "x"}), "--format", false},
        {Args({"--convert", "--format", "1", "--format", "2", "x"}), "more than once", false},
        {Args({"--format", "1", "x"}), "--convert", false},
        {Args({"--jobs", "2", "x"}), "--convert", false},
        {Args({"--convert", "--list-formats", "x"}), "exclude", false},
        {Args({"--list-formats", "x"}), "no files", false},
        {Args({"--edit-catalogue", "--list-formats"}), "exclude", false},
        // The GUI toolkit's own options: the window path strips them and parses again.
        {Args({"-platform", "offscreen"}), "platform", true},
        {Args({"-display", ":1", "a.mp4"}), "display", true},
        // A mode without a window takes none: the toolkit is never started for it. To
        // --convert the word is most likely a file, which goes after "--".
        {Args({"--convert", "--format", "32", "a.flac", "-dash.flac"}), "after '--'", false},
        {Args({"-dash.flac", "--convert", "a.flac"}), "'-dash.flac'", false},
        {Args({"--list-formats", "-platform", "offscreen"}), "platform", false},
        {Args({"-display", ":1", "--edit-catalogue"}), "display", false},
        {Args({"--help", "-platform", "xcb"}), "platform", false},
        {Args({"-v", "-platform", "xcb"}), "platform", false},
    };
    for (const auto& c : cases) {
        CliOptions o;
        EXPECT_FALSE(ParseCliOptions(c.argv, o)) << c.argv.join(' ').toStdString();
        EXPECT_TRUE(o.error.contains(QString::fromUtf8(c.message)))
            << c.argv.join(' ').toStdString() << ": " << o.error.toStdString();
        // Checked for ordinary errors too: a flag wrongly set on "--bogus" would present a typing
        // mistake as a possible toolkit option.
        EXPECT_EQ(o.maybeToolkitOption, c.toolkit) << c.argv.join(' ').toStdString();
    }
}

// Built to provoke mix-ups. Item 5 has the title "30", which is also the ID of another item; 31
// and 32 share a title; and the IDs have gaps, so a position in the list is not an ID (item 30 is
// at index 2).
const QList<CatalogueTitle> kTitles = {
    {0, "動画 >> MP4"},       {5, "30"}, {30, "音声のみ >> MP3 192kbps"}, {31, "音声のみ >> Same"},
    {32, "音声のみ >> Same"},
};

// Digits are looked up as a decimal ID before titles count: "30" picks item 30 although item 5
// bears that title, and "030" is 30 too, not octal 24. Other text must equal one whole title, and
// a title held by two items is refused with both IDs named.
TEST(ChooseFormat, TakesAnIdOrAWholeTitle)
{
    const struct
    {
        QString format;
        // Matters when the format is empty; the rows that do name a format leave it at 0.
        int saved;
        int expected; // -1: refused
        const char* message;
    } cases[] = {
        {"30", 0, 30, ""},
        {"030", 0, 30, ""},
        {"音声のみ >> MP3 192kbps", 0, 30, ""},
        {"", 31, 31, ""},                         // the saved choice
        {"", 7, -1, "saved format 7"},            // saved, but not in the catalogue
        {"5", 0, 5, ""},                          // digits are always an ID...
        {"30 ", 0, -1, "no format"},              // ...and a title is compared whole
        {"MP3 192kbps", 0, -1, "no format"},      // the part after >> alone is not a title
        {"音声のみ >> same", 0, -1, "no format"}, // case matters
        {"7", 0, -1, "no format \"7\""},
        {"音声のみ >> Same", 0, -1, "IDs 31, 32"},
    };
    for (const auto& c : cases) {
        CatalogueTitle chosen;
        QString error;
        const bool ok = ChooseFormat(kTitles, c.format, c.saved, chosen, error);
        EXPECT_EQ(ok, c.expected >= 0) << c.format.toStdString();
        // The chosen title is read after a success and the error text after a refusal, so the
        // message of an accepted row is left empty.
        if (ok) {
            EXPECT_EQ(chosen.itemNo, c.expected) << c.format.toStdString();
        } else {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.message)))
                << c.format.toStdString() << ": " << error.toStdString();
        }
    }
}

// Checks the merge of command line and saved settings: a folder option replaces both the saved
// mode and the saved folder, and without one the saved type decides which saved folder is used.
TEST(ChooseBatch, FillsWhatTheCommandLineLeavesFromTheSavedChoices)
{
    QTemporaryDir dir;
    // Passed in as the current folder, so "--folder out" must resolve inside the temporary folder,
    // wherever the test itself runs.
    const QByteArray cwd = dir.path().toUtf8();
    // Has to exist before the loop: a folder named by --folder is refused when it is missing, as
    // the last row shows.
    QDir(dir.path()).mkpath("out");
    SavedChoices saved;
    // No row gives --format, so this saved ID is where the 30 expected in each accepted row comes
    // from.
    saved.selectItemNo = 30;
    saved.saveFolderType = 0;
    saved.saveFolderCreate = "Converted";
    // Accepted as it stands when the saved type is 1, although the test never creates it.
    saved.saveFolderPath = "/saved/path";

    // Runs the real parser, so the rows hold what a user would type. The parse result is not
    // passed on, so a new row needs a command line that parses.
    auto options = [](std::initializer_list<const char*> args) {
        CliOptions o;
        ParseCliOptions(Args(args), o);
        return o;
    };
    const struct
    {
        CliOptions options;
        int savedType;
        // The same numbering as the saved type: 0 is beside the source, 1 a chosen folder, 2 the
        // desktop. With saved type 1, --same-folder "" must give 0 and an empty folder, neither
        // "/saved/path" nor "Converted".
        int mode; // -1: refused
        QString folder;
    } cases[] = {
        {options({"--convert", "x"}), 0, 0, "Converted"},
        {options({"--convert", "x"}), 2, 2, "Converted"},
        {options({"--convert", "x"}), 1, 1, "/saved/path"},
        {options({"--convert", "x"}), -1, -1, ""},
        {options({"--convert", "--same-folder", "", "x"}), 1, 0, ""},
        {options({"--convert", "--desktop", "Sub", "x"}), 0, 2, "Sub"},
        {options({"--convert", "--folder", "out", "x"}), 0, 1, dir.filePath("out")},
        {options({"--convert", "--folder", "./out/", "x"}), 0, 1, dir.filePath("out")},
        {options({"--convert", "--folder", "missing", "x"}), 0, -1, ""},
    };
    for (const auto& c : cases) {
        SavedChoices s = saved;
        s.saveFolderType = c.savedType;
        BatchChoice choice;
        QString error;
        const bool ok = ChooseBatch(c.options, kTitles, s, cwd, choice, error);
        EXPECT_EQ(ok, c.mode >= 0) << error.toStdString();
        if (!ok)
            continue;
        EXPECT_EQ(choice.format.itemNo, 30);
        EXPECT_EQ(SaveFolderModeIndex(choice.saveFolderMode), c.mode);
        EXPECT_EQ(choice.saveFolder, c.folder);
    }
    // A saved folder that is not a full path would land files wherever the batch was started.
    SavedChoices relative = saved;
    // Type 1 makes the saved path count. With type 0 the same settings would be accepted, as in
    // the first row, and "rel" would go unnoticed. A relative --folder is fine by contrast, since
    // the user typed it in the current folder.
    relative.saveFolderType = 1;
    relative.saveFolderPath = "rel";
    BatchChoice choice;
    QString error;
    EXPECT_FALSE(ChooseBatch(options({"--convert", "x"}), kTitles, relative, cwd, choice, error));
}

// The work is done on the text alone: "." parts, doubled slashes and a trailing slash go, but ".."
// stays. Folding "/work/../a.mp4" into "/a.mp4" would name another file if /work were a symbolic
// link.
TEST(AbsolutePathBytes, JoinsAndTidiesWithoutResolving)
{
    const struct
    {
        QByteArray path;
        QByteArray expected;
    } cases[] = {
        {"a.mp4", "/work/a.mp4"},
        {"./a.mp4", "/work/a.mp4"},
        {"sub//b\xff.mp4", "/work/sub/b\xff.mp4"},
        {"../a.mp4", "/work/../a.mp4"},
        {"/abs/./x", "/abs/x"},
        {"dir/", "/work/dir"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbsolutePathBytes(c.path, "/work"), c.expected) << c.path.toStdString();
}

TEST(SavedChoices, AreReadWithoutWritingAnything)
{
    QTemporaryDir dir;
    const QString exe = dir.filePath("app");
    const QString config = dir.filePath("config");
    QDir().mkpath(exe);
    // Neither folder holds a setting.ini yet, and the answer is an empty path, which
    // ReadSavedChoices takes as "use the defaults".
    EXPECT_EQ(ExistingSettingsFile(exe, config), QString());
    const SavedChoices none = ReadSavedChoices(QString());
    EXPECT_EQ(none.selectItemNo, 0);
    EXPECT_EQ(none.saveFolderCreate, "Converted");

    QDir().mkpath(config + "/Reelmorph");
    const QString user = config + "/Reelmorph/setting.ini";
    QFile f(user);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // SaveFolderCreate is present but empty and SaveFolderPath is absent, so the checks below can
    // tell an empty value from a missing key.
    f.write("[DEFAULT]\nSelectItemNo=31\nSaveFolderType=2\nSaveFolderCreate=\n");
    // Closing flushes the buffered text; the reads that follow open the file anew and could
    // otherwise find it incomplete.
    f.close();
    // Taken before ReadSavedChoices runs, to be compared byte for byte with the file afterwards.
    const QByteArray before = [&] {
        QFile r(user);
        r.open(QIODevice::ReadOnly);
        return r.readAll();
    }();
    EXPECT_EQ(ExistingSettingsFile(exe, config), user);
    const SavedChoices saved = ReadSavedChoices(user);
    EXPECT_EQ(saved.selectItemNo, 31);
    EXPECT_EQ(saved.saveFolderType, 2);
    EXPECT_EQ(saved.saveFolderCreate, QString()); // empty stays empty
    EXPECT_EQ(saved.saveFolderPath, QString());
    QFile r(user);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(r.readAll(), before); // no default written back
    // Reading must not create a settings file in the program's folder either.
    EXPECT_FALSE(QFileInfo::exists(exe + "/setting.ini"));
}

} // namespace
