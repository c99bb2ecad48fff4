// What the catalogue checker tells a person who edits Transcoding.ini by hand.
#include "catalogue/catalogue_check.h"
#include "catalogue/catalogue_file.h"
#include "engine/qt_print.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Gives each test a temporary folder of its own, which goes away with everything in it when the
// test ends, so file names can repeat between tests.
class CatalogueCheckTest : public ::testing::Test
{
protected:
    // Hands back the full path that the checker is then given. The file closes as this returns, so
    // all bytes are on disk before a caller opens the path. A failed open is recorded as a test
    // failure but does not stop the test.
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

// Little-endian on every host and led by a byte order mark, which tells a reader that the bytes
// are not UTF-8.
QByteArray Utf16(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

TEST_F(CatalogueCheckTest, NamesWhyAFileGivesNoFormat)
{
    // The literal is split after \x7f because the E of ELF is a hex digit and would be taken into
    // the escape. The length of 7 counts the bytes of both pieces.
    QByteArray elf("\x7f"
                   "ELF\x02\x01\x01",
                   7);
    // A well-formed titled section lies between the NUL bytes, so merely finding a format is not
    // enough to pass: the file must still be refused as NotText.
    elf += QByteArray(64, '\0') + "[Item0]\nTitle=in a binary\n" + QByteArray(32, '\0');
    // Written first and locked afterwards, since Write itself has to open the file.
    const QString unreadable = Write("locked.ini", "[Item0]\nTitle=A\n");
    ::chmod(QFile::encodeName(unreadable).constData(), 0);
    // Tried for real instead of asking for the user id. When the open succeeds despite mode 0, the
    // locked case below is skipped.
    const bool rootReads = QFile(unreadable).open(QIODevice::ReadOnly); // root reads anything

    const struct
    {
        const char* name;
        QByteArray bytes; // empty name of a file: not written
        std::optional<CatalogueFault> fault;
    } cases[] = {
        {"empty.ini", "", CatalogueFault::Empty},
        {"blank.ini", " \n\r\n\t\n", CatalogueFault::Empty},
        {"blank16.ini", Utf16(" \r\n"), CatalogueFault::Empty},
        {"program.ini", elf, CatalogueFault::NotText},
        {"comments.ini", "; nothing yet\n[DEFAULT]\nA=1\n", CatalogueFault::NoFormat},
        {"untitled.ini", "[Item3]\nCommand0=true\n[Item4]\nTitle=NG\n", CatalogueFault::NoFormat},
        {"beyond.ini", "[Item100]\nTitle=A\nCommand0=true\n", CatalogueFault::NoFormat},
        {"good.ini", "[Item0]\nTitle=A\n", std::nullopt},
        {"good16.ini", Utf16("[Item0]\r\nTitle=音声 >> A\r\n"), std::nullopt},
    };
    for (const auto& c : cases) {
        const CatalogueCheck check = CheckCatalogue(Write(c.name, c.bytes));
        EXPECT_EQ(check.unusable.has_value(), c.fault.has_value()) << c.name;
        // Reads the two faults only when both exist. If just one does, the check above has already
        // failed and names the file.
        if (check.unusable && c.fault) {
            EXPECT_EQ(int(check.unusable->fault), int(*c.fault)) << c.name;
        }
    }

    const CatalogueCheck missing = CheckCatalogue(m_dir.filePath("missing.ini"));
    ASSERT_TRUE(missing.unusable);
    EXPECT_EQ(missing.unusable->fault, CatalogueFault::Unreadable);
    EXPECT_EQ(missing.unusable->detail, "No such file or directory");
    // A folder exists but cannot be read as a file, so it counts as Unreadable too.
    const CatalogueCheck folder = CheckCatalogue(m_dir.path());
    ASSERT_TRUE(folder.unusable);
    EXPECT_EQ(folder.unusable->fault, CatalogueFault::Unreadable);
    if (!rootReads) {
        const CatalogueCheck locked = CheckCatalogue(unreadable);
        ASSERT_TRUE(locked.unusable);
        EXPECT_EQ(locked.unusable->fault, CatalogueFault::Unreadable);
        EXPECT_EQ(locked.unusable->detail, "Permission denied");
    }
}

TEST_F(CatalogueCheckTest, ReportsSectionsTheReaderPassesOver)
{
    const QString path = Write("sections.ini", "[Item0]\n"   // 1
                                               "Title=A\n"   // 2
                                               "[Options]\n" // 3
                                               "X=1\n"       // 4
                                               "[item0]\n"   // 5: the same, in any case
                                               "Title=B\n"   // 6
                                               "[ Item7 ]\n" // 7: blanks are trimmed
                                               "Title=C\n"   // 8
                                               "[Item07]\n"  // 9
                                               "[Item100]\n" // 10
                                               "[Item7]\n"); // 11
    const CatalogueCheck check = CheckCatalogue(path);
    EXPECT_FALSE(check.unusable);
    ASSERT_EQ(check.skipped.size(), 5);
    const struct
    {
        SkippedSectionKind kind;
        int line;
        const char* name;
        int firstLine;
    } expected[] = {
        {SkippedSectionKind::NotAFormat, 3, "Options", 0},
        {SkippedSectionKind::Repeated, 5, "item0", 1},
        {SkippedSectionKind::NotAFormat, 9, "Item07", 0},
        {SkippedSectionKind::NotAFormat, 10, "Item100", 0},
        {SkippedSectionKind::Repeated, 11, "Item7", 7},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(check.skipped[i].kind, expected[i].kind) << i;
        EXPECT_EQ(check.skipped[i].line, expected[i].line) << i;
        EXPECT_EQ(check.skipped[i].name, expected[i].name) << i;
        EXPECT_EQ(check.skipped[i].firstLine, expected[i].firstLine) << i;
    }
    // The reader agrees: the first header of a name is the one read.
    EXPECT_EQ(ReadFormatTitle(path, 0), "A");
}

TEST_F(CatalogueCheckTest, FindsTheFirstCommandTheReaderWouldCut)
{
    // Both commands are sized from the reader's own limit, so the test follows if that limit
    // changes.
    const int limit = MaxCommandChars();
    const QByteArray fits(limit, 'x');
    const QByteArray cut(limit + 1, 'y');
    // In Item1 the first command fits exactly and the second is one character over. In Item2 the
    // long one comes after NG.
    const QString path =
        Write("long.ini", "[Item1]\nTitle=A\nCommand0=" + fits + "\nCommand1=" + cut +
                              "\n[Item2]\nTitle=B\n"
                              "Command0=" +
                              fits + "\nCommand1=NG\nCommand2=" + cut + "\n");
    const std::optional<OverlongCommand> found = FindOverlongCommand(path, 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->commandNo, 1);
    // The length is that of the command as written, not of what is left after the cut.
    EXPECT_EQ(found->length, limit + 1);
    EXPECT_EQ(ReadFormatCommands(path, 1).at(1).size(), limit); // what the cut would have run
    // Only the commands that are run count: the list ends at the first NG.
    EXPECT_FALSE(FindOverlongCommand(path, 2));
    EXPECT_FALSE(FindOverlongCommand(path, 3));
    EXPECT_FALSE(FindOverlongCommand(path, -1));
}

} // namespace
