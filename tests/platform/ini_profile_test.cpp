// Reading and writing INI files: names, trimming, encodings, in-place edits and bad files.
#include "platform/ini_document.h"
#include "platform/ini_profile.h"
#include "platform/platform_texts.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

// Has to sit in the global namespace with QString: gtest finds PrintTo by argument-dependent
// lookup, which would pass over one in the anonymous namespace below.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// Percent-encodes all but plain characters and INI punctuation, so a failure shows line ends and
// marks: "[S]\r\n" prints as "[S]%0D%0A".
static void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << QString::fromLatin1(b.toPercentEncoding("[]=;# ")).toStdString() << '"';
}

using platform::ReadProfileValue;
using platform::WriteProfileValue;

namespace {

// A file that cannot be opened gives a null array, which == cannot tell from an empty file. CRLF
// arrives unchanged, as QIODevice::Text is not set.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT_ macros need it. A failure here ends just this helper; the
// calling test goes on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Fixture(const char* name)
{
    return ReadBytes(testsupport::FixturesDir() + QStringLiteral("/ini/") +
                     QString::fromLatin1(name));
}

QByteArray Utf16(const QString& text, bool bigEndian)
{
    // The mark comes first, then two bytes per UTF-16 code unit: '[' (U+005B) becomes 5B 00 in
    // little-endian order and 00 5B in big-endian.
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Bytes that are neither text nor any encoding: NULs, control bytes, invalid UTF-8.
QByteArray Garbage()
{
    QByteArray bytes;
    // 167 is odd, so the sequence runs through all 256 byte values before it repeats. It starts 0D
    // B4 5B and is the same in every run, so a failure can be repeated.
    for (int i = 0; i < 600; ++i)
        bytes += static_cast<char>((i * 167 + 13) % 256);
    return bytes;
}

// gtest builds a new fixture object for each test and each parameter, so every case starts in an
// empty folder of its own.
class IniFileTest : public ::testing::Test
{
protected:
    QString Path(const QString& name = QStringLiteral("test.ini")) const
    {
        return m_dir.filePath(name);
    }
    QTemporaryDir m_dir;
};

struct ReadCase
{
    const char* name;
    QByteArray file; // empty: no file at all
    const char* section;
    const char* key;
    std::optional<QString> expected; // nothing: missing
    // Counts one place for a terminator, so at most bufferChars - 1 characters come back: 4095 of
    // the 5000 in kLong with the default, none with 1.
    int bufferChars = 4096;
};

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(IniReadTest, ReadsValueOrNothing)
{
    const ReadCase& c = GetParam();
    // Tests for null, not for empty: "" makes an empty but non-null array, so the EmptyFile case
    // does write a file of zero bytes, while QByteArray() writes none.
    if (!c.file.isNull())
        WriteBytes(Path(), c.file);
    EXPECT_EQ(ReadProfileValue(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                               c.bufferChars, Path()),
              c.expected);
}

const QString kLong = QString(5000, u'x');
// Longer than the 8192 that HugeLines asks for. That case also uses it as a line without '=', to
// be passed over before the key is reached.
const QString kHugeLine = QString(100000, u'y');

// FirstSectionWins looks for j, which stands only in the second section: sections of the same name
// are not merged, so nothing is found. In MissingSection, k=1 comes before any header and belongs
// to no section. ValueEndsAtNul passes the length 12 because the array would otherwise stop at the
// embedded NUL. The names become parts of test names, so they must be unique and free of blanks
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"NoFile", QByteArray(), "S", "k", std::nullopt},
        ReadCase{"EmptyFile", "", "S", "k", std::nullopt},
        ReadCase{"NamesIgnoreCase", "[Default]\nselectITEMno=5\n", "DEFAULT", "SelectItemNo", "5"},
        ReadCase{"NamesFoldUnicodeCase", "[ÄRGER]\nSchlüssel=ja\n", "ärger", "SCHLÜSSEL", "ja"},
        ReadCase{"BlanksTrimmed", "  [ S ]  \n \t Key \t=  a b \t\n", "S", "key", "a b"},
        ReadCase{"FirstKeyWins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
        ReadCase{"FirstSectionWins", "[S]\nk=1\n[s]\nk=2\nj=3\n", "S", "j", std::nullopt},
        ReadCase{"EmptyValueIsNotMissing", "[S]\nk=\n", "S", "k", ""},
        ReadCase{"MissingKey", "[S]\nk=1\n", "S", "j", std::nullopt},
        ReadCase{"MissingSection", "k=1\n[T]\nk=2\n", "S", "k", std::nullopt},
        ReadCase{"CommentsSkipped", "[S]\n;k=1\n# k=2\nk=3\n", "S", "k", "3"},
        ReadCase{"ValueKeepsEqualsSigns", "[S]\nk = a=b = c\n", "S", "k", "a=b = c"},
        ReadCase{"Crlf", "[S]\r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"NoFinalLineEnd", "[S]\nk=v", "S", "k", "v"},
        ReadCase{"Utf8Bom", "\xEF\xBB\xBF[S]\r\nk=ビデオ\r\n", "S", "k", "ビデオ"},
        ReadCase{"Utf16LeBom", Utf16("[S]\r\nk=変換済み\r\n", false), "s", "K", "変換済み"},
        ReadCase{"Utf16BeBom", Utf16("[S]\nk=変換済み\n", true), "S", "k", "変換済み"},
        ReadCase{"ShiftJis", Fixture("shift_jis.ini"), "DEFAULT", "Title",
                 "携帯電話 >> 動画変換（高画質）"},
        ReadCase{"EucJp", Fixture("euc_jp.ini"), "DEFAULT", "SaveFolderPath",
                 "/home/user/ビデオ/変換済み"},
        ReadCase{"ValueCutToBuffer", "[S]\nk=" + kLong.toUtf8() + "\n", "S", "k", kLong.left(4095)},
        ReadCase{"BufferOfOneHoldsNothing", "[S]\nk=v\n", "S", "k", "", 1},
        ReadCase{"ValueEndsAtNul", QByteArray("[S]\nk=ab\0cd\n", 12), "S", "k", "ab"},
        ReadCase{"Garbage", Garbage(), "S", "k", std::nullopt},
        ReadCase{"KeyAfterGarbage", Garbage() + "\n[S]\nk=v\n", "S", "k", "v"},
        ReadCase{"HugeLines", "[S]\n" + kHugeLine.toUtf8() + "\nk=" + kHugeLine.toUtf8() + "\n",
                 "S", "k", kHugeLine.left(8191), 8192}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteCase
{
    const char* name;
    std::optional<QByteArray> before; // nullopt: no file
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

class IniWriteTest : public IniFileTest, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(IniWriteTest, EditsOnlyThatLine)
{
    const WriteCase& c = GetParam();
    if (c.before)
        WriteBytes(Path(), *c.before);
    ASSERT_TRUE(WriteProfileValue(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                  QString::fromUtf8(c.value), Path()));
    // The bytes show that nothing else moved; the read after them shows that the same names now
    // lead to the new value, duplicates or not.
    EXPECT_EQ(ReadBytes(Path()), c.after);
    EXPECT_EQ(
        ReadProfileValue(QString::fromUtf8(c.section), QString::fromUtf8(c.key), 4096, Path()),
        QString::fromUtf8(c.value));
}

// In the in-place case "  Key = 1 " becomes "  Key = 9": the indent, the key's own spelling and
// the blanks around '=' stay, the blank after the old value goes. A new key lands directly after
// the section's last key, ahead of trailing comments and blank lines. AddsSectionAtEnd starts from
// a last line without a line end, so that line is ended first, with the CRLF the file already
// uses.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    ::testing::Values(
        WriteCase{"CreatesFile", std::nullopt, "DEFAULT", "SelectItemNo", "3",
                  "[DEFAULT]\nSelectItemNo=3\n"},
        WriteCase{"EmptyFile", "", "S", "k", "v", "[S]\nk=v\n"},
        WriteCase{"ReplacesInPlaceKeepingEverythingElse",
                  "; top\r\n[S]\r\n  Key = 1 \r\nB=2\r\n# end of S\r\n\r\n[T]\r\nkey=x\r\n", "s",
                  "KEY", "9",
                  "; top\r\n[S]\r\n  Key = 9\r\nB=2\r\n# end of S\r\n\r\n[T]\r\nkey=x\r\n"},
        WriteCase{"AddsKeyAfterSectionsLastKey", "[S]\nA=1\n; note\n\n[T]\nB=2\n", "S", "C", "3",
                  "[S]\nA=1\nC=3\n; note\n\n[T]\nB=2\n"},
        WriteCase{"AddsKeyToEmptySection", "[S]\n\n[T]\n", "S", "k", "v", "[S]\nk=v\n\n[T]\n"},
        WriteCase{"AddsSectionAtEnd", "[S]\r\nA=1", "T", "B", "", "[S]\r\nA=1\r\n[T]\r\nB=\r\n"},
        WriteCase{"KeepsUtf8Bom", "\xEF\xBB\xBF[S]\r\nA=1\r\n", "S", "A", "ビデオ",
                  "\xEF\xBB\xBF[S]\r\nA=ビデオ\r\n"},
        WriteCase{"Utf16BecomesUtf8", Utf16("[S]\r\nA=動画\r\nB=2\r\n", false), "S", "B", "3",
                  "\xEF\xBB\xBF[S]\r\nA=動画\r\nB=3\r\n"},
        WriteCase{"DuplicateKeyFirstEdited", "[S]\nk=1\nk=2\n[S]\nk=3\n", "S", "K", "0",
                  "[S]\nk=0\nk=2\n[S]\nk=3\n"},
        WriteCase{"HugeLinesKept",
                  "[S]\n" + kHugeLine.toUtf8() + "\nk=" + kHugeLine.toUtf8() + "\n", "S", "j", "1",
                  "[S]\n" + kHugeLine.toUtf8() + "\nk=" + kHugeLine.toUtf8() + "\nj=1\n"},
        WriteCase{"ShiftJisRewrittenAsUtf8", Fixture("shift_jis.ini"), "DEFAULT", "Title", "MP4",
                  QByteArray(Fixture("expected_utf8.ini"))
                      .replace("携帯電話 >> 動画変換（高画質）", "MP4")},
        WriteCase{"EucJpRewrittenAsUtf8", Fixture("euc_jp.ini"), "DEFAULT", "New", "1",
                  Fixture("expected_utf8.ini") + "New=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, RefusesWritesThatCannotWork)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("folder"));
    ASSERT_TRUE(
        QFile::link(Path(QStringLiteral("nowhere/x.ini")), Path(QStringLiteral("dangling"))));
    // Kept apart from the folder, the link and the FIFO, so that the listing at the end sees just
    // what writes to test.ini leave behind.
    QDir(m_dir.path()).mkdir(QStringLiteral("sub"));
    const QString good = Path(QStringLiteral("sub/test.ini"));
    const QString missingFolder = Path(QStringLiteral("no/such/folder/x.ini"));
    // Nobody writes to the FIFO: a read or a write that opened it plainly would wait forever.
    const QString fifo = Path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    // /dev/null would accept the bytes and drop them, so its refusal cannot come from a failed
    // write. /proc/version can be read but holds no [S], so reading finds nothing there either.
    for (const QString& path :
         {Path(QStringLiteral("folder")), Path(QStringLiteral("dangling")), missingFolder,
          QStringLiteral("/proc/version"), QString(), fifo, QStringLiteral("/dev/null")}) {
        EXPECT_FALSE(WriteProfileValue("S", "k", "v", path)) << path.toStdString();
        EXPECT_EQ(ReadProfileValue("S", "k", 10, path), std::nullopt) << path.toStdString();
    }
    // Not a regular file: this user can never write it, and the reason says so.
    for (const QString& path : {Path(QStringLiteral("folder")), fifo}) {
        // The braces fill the first argument by position: section, key and value pairs, then three
        // members left false or empty. Reordering that type's members would change this call.
        const platform::ProfileWriteResult result =
            platform::WriteProfile({"S", {{"k", "v"}}, false, {}, {}}, path);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().fileUnwritable);
        EXPECT_EQ(result.error().reason,
                  path + ": " + QString::fromUtf8(platform::kTextNotRegularFile));
        EXPECT_EQ(platform::InspectProfileFile(path), platform::ProfileFileState::Unwritable);
    }
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("folder"))).isDir());
    // Renaming a finished temporary file over the FIFO would succeed and turn it into a regular
    // file, which this check would show.
    EXPECT_EQ(QFileInfo(fifo).isFile(), false);
    EXPECT_FALSE(QFileInfo::exists(missingFolder));

    // Names and values that would read back as something else, or spill onto other lines.
    WriteBytes(good, "[S]\nk=1\n");
    // Section, key, value. Written as they stand, "a\nb=c" would add a second key b, the key "a=b"
    // would read back as a with the value "b=v", ";k" would be a comment, and " " trims to no
    // name.
    const char* bad[][3] = {{"S", "k", "a\nb=c"}, {"S", "k", "a\rb"}, {"S", "a=b", "v"},
                            {"S]", "k", "v"},     {"", "k", "v"},     {"S", " ", "v"},
                            {"S", ";k", "v"}};
    for (const auto& b : bad)
        EXPECT_FALSE(WriteProfileValue(b[0], b[1], b[2], good)) << b[0] << " " << b[1];
    EXPECT_EQ(ReadBytes(good), "[S]\nk=1\n");
    // No temporary file is left behind by a write that failed or succeeded.
    ASSERT_TRUE(WriteProfileValue("S", "k", "2", good));
    // QDir::Hidden matters: a temporary file with a leading dot in its name would otherwise be
    // missing from the list.
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("test.ini")});
}

// A file that no one encoding reads whole: what can be read is read, and nothing is ever
// written into it, since writing would garble the lines that could not be read.
TEST_F(IniFileTest, NeverWritesAFileItCannotDecode)
{
    // The last case gives its length because of the NULs: 15 bytes are seven whole UTF-16 units
    // and half of the final line feed. In the Latin-1 cases E9 would open a three-byte UTF-8
    // sequence, which the blank or line feed after it makes invalid.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* key;
        std::optional<QString> readable; // nothing: the key cannot be read
    } cases[] = {
        {"garbage then keys", Garbage() + "\n[S]\nk=v\n", "k", "v"},
        // One Latin-1 comment in a UTF-8 file: reading it all as Latin-1 would garble the
        // Japanese, reading it as UTF-8 cannot read the comment.
        {"utf-8 and latin-1 lines", "[S]\nk=ビデオ変換\n; caf\xe9 cr\xe8me\n", "k", "ビデオ変換"},
        {"latin-1 value among utf-8", "[S]\nj=変換\nk=caf\xe9\n", "k", std::nullopt},
        {"utf-8 mark then other bytes", "\xEF\xBB\xBF[S]\nk=v\nj=\xff\xfe\x01\n", "k", "v"},
        {"utf-16 without a mark, cut short", QByteArray("[\0S\0]\0\n\0k\0=\0v\0\n", 15), "k",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(), c.bytes);
        EXPECT_EQ(ReadProfileValue("S", c.key, 100, Path()), c.readable);
        // n is a new key: adding it would not touch the unreadable line, and the write must still
        // be refused.
        const platform::ProfileWriteResult result =
            platform::WriteProfile({"S", {{"n", "1"}}, false, {}, {}}, Path());
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().fileUnwritable);
        EXPECT_EQ(result.error().reason,
                  Path() + ": " + QString::fromUtf8(platform::kTextUndecodable));
        EXPECT_EQ(ReadBytes(Path()), c.bytes);
        EXPECT_EQ(platform::InspectProfileFile(Path()), platform::ProfileFileState::Unwritable);
    }
}

TEST_F(IniFileTest, WriteThroughSymlinkUpdatesTarget)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("real"));
    const QString target = Path(QStringLiteral("real/setting.ini"));
    WriteBytes(target, "[S]\nA=1\n");
    ASSERT_TRUE(QFile::link(target, Path(QStringLiteral("link.ini"))));
    ASSERT_TRUE(WriteProfileValue("S", "B", "2", Path(QStringLiteral("link.ini"))));
    // Renaming a new file onto the link's own path would replace the link and leave the target
    // with its old content.
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("link.ini"))).isSymLink());
    EXPECT_EQ(ReadBytes(target), "[S]\nA=1\nB=2\n");
    EXPECT_EQ(ReadProfileValue("S", "B", 10, Path(QStringLiteral("link.ini"))), "2");
}

TEST_F(IniFileTest, KeepsFileMode)
{
    WriteBytes(Path(), "[S]\nA=1\n");
    // 0640 differs from the 0644 a new file gets under umask 022 and from the 0600 usual for
    // temporary files, so it cannot match by chance.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0640), 0);
    ASSERT_TRUE(WriteProfileValue("S", "A", "2", Path()));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, SeesChangesMadeByOthers)
{
    // Overwritten in place, same size, usually within one tick of the file clock: a cache
    // that trusted the file's stamp alone would answer with an older value.
    WriteBytes(Path(), "[S]\nk=0\n");
    for (int i = 0; i < 200; ++i) {
        const QByteArray value = QByteArray::number(i % 10);
        QFile file(Path());
        // ReadWrite does not truncate, so the same file keeps its 8 bytes and just the digit
        // changes. i % 10 differs from the round before, also when 9 turns to 0.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write("[S]\nk=" + value + "\n"), 8);
        file.close();
        ASSERT_EQ(ReadProfileValue("S", "k", 10, Path()), QString::fromLatin1(value)) << i;
    }
    // "own" and "new" have the same length, so the size gives no hint that a value remembered from
    // this program's own write is out of date.
    ASSERT_TRUE(WriteProfileValue("S", "k", "own", Path()));
    WriteBytes(Path(), "[S]\nk=new\n");
    EXPECT_EQ(ReadProfileValue("S", "k", 10, Path()), "new");
}

} // namespace
