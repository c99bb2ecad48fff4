// The encoding of a settings file or catalogue, decided once for the whole file: short files
// in the legacy Japanese encodings read exactly, and the first write turns the whole file into
// UTF-8 without changing a character.
#include "platform/ini_document.h"
#include "platform/ini_profile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <ostream>

static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Each a file of its own: short Japanese texts that a guess per line, or a detector, reads
// wrong. EUC-JP ビデオ is also valid CP932 (as half-width katakana); CP932 表示 and 能力 end
// their first character with a backslash byte.
struct Line
{
    const char* key;
    const char* value;
};
const Line kLines[] = {
    {"SaveFolderCreate", "変換済み"}, {"SaveFolderCreate", "ビデオ"}, {"Title", "動画 >> 携帯"},
    {"Title", "表示 >> 能力"},        {"Title", "iPod >> 高画質"},
};

QByteArray Encode(const QString& text, const char* charset, bool mark)
{
    const std::pair<const char*, QStringConverter::Encoding> unicode[] = {
        {"UTF-16LE", QStringConverter::Utf16LE},
        {"UTF-16BE", QStringConverter::Utf16BE},
        {"UTF-32LE", QStringConverter::Utf32LE},
        {"UTF-32BE", QStringConverter::Utf32BE},
    };
    for (const auto& [name, encoding] : unicode) {
        if (qstrcmp(charset, name) != 0)
            continue;
        QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom
                                              : QStringConverter::Flag::Default);
        return encoder.encode(text);
    }
    // The legacy encodings come from Python's codecs, an implementation apart from the one
    // the program reads with.
    static const QByteArray cp932[] = {
        "\x95\xcf\x8a\xb7\x8d\xcf\x82\xdd", "\x83\x72\x83\x66\x83\x49",
        "\x93\xae\x89\xe6 >> \x8c\x67\x91\xd1", "\x95\x5c\x8e\xa6 >> \x94\x5c\x97\xcd",
        "iPod >> \x8d\x82\x89\xe6\x8e\xbf"};
    static const QByteArray eucJp[] = {
        "\xca\xd1\xb4\xb9\xba\xd1\xa4\xdf", "\xa5\xd3\xa5\xc7\xa5\xaa",
        "\xc6\xb0\xb2\xe8 >> \xb7\xc8\xc2\xd3", "\xc9\xbd\xbc\xa8 >> \xc7\xbd\xce\xcf",
        "iPod >> \xb9\xe2\xb2\xe8\xbc\xc1"};
    QByteArray bytes = text.toUtf8();
    for (size_t i = 0; i < std::size(kLines); ++i) {
        const QByteArray utf8 = QByteArray(kLines[i].value);
        bytes.replace(utf8, qstrcmp(charset, "CP932") == 0 ? cp932[i] : eucJp[i]);
    }
    return bytes;
}

struct Case
{
    const char* charset;
    const char* eol;
    bool mark = false; // a byte-order mark first (kept as UTF-8's on the write)
};

class IniEncodingTest : public ::testing::TestWithParam<Case>
{
protected:
    QTemporaryDir m_dir;
};

TEST_P(IniEncodingTest, ShortFilesReadExactlyAndAreRewrittenWholeInUtf8)
{
    const Case& c = GetParam();
    const QString eol = QString::fromLatin1(c.eol);
    const QByteArray mark = c.mark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (const Line& line : kLines) {
        const QString value = QString::fromUtf8(line.value);
        SCOPED_TRACE(line.value);
        // A user who turned the update check off: no write may turn it on again.
        const QString text = "; " + value + eol + "[DEFAULT]" + eol + "CheckUpdate=0" + eol +
                             QString::fromLatin1(line.key) + "=" + value + eol;
        const QByteArray bytes = Encode(text, c.charset, c.mark);
        ASSERT_NE(bytes, text.toUtf8());
        const QString path = m_dir.filePath(QStringLiteral("setting.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();

        EXPECT_EQ(platform::IniDocument::FromBytes(bytes).Charset(), c.charset);
        EXPECT_EQ(platform::ReadProfileValue("DEFAULT", line.key, 4096, path), value);
        EXPECT_EQ(platform::ReadProfileValue("DEFAULT", "CheckUpdate", 4096, path), "0");
        // A default filled in on a read only where the key is missing: it is not.
        ASSERT_TRUE(
            platform::WriteProfile({"DEFAULT", {{"CheckUpdate", "1"}}, true, {}, {}}, path));
        // The comment above the section is rewritten too: the file is never left mixed.
        ASSERT_TRUE(platform::WriteProfileValue("DEFAULT", "SelectItemNo", "2", path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), mark + (text + "SelectItemNo=2" + eol).toUtf8());
        file.close();
        EXPECT_EQ(platform::ReadProfileValue("DEFAULT", line.key, 4096, path), value);
    }
}

INSTANTIATE_TEST_SUITE_P(Charsets, IniEncodingTest,
                         ::testing::Values(Case{"CP932", "\r\n"}, Case{"EUC-JP", "\n"},
                                           Case{"UTF-16LE", "\r\n"}, Case{"UTF-16BE", "\n"},
                                           Case{"UTF-32LE", "\r\n", true},
                                           Case{"UTF-32BE", "\n", true}, Case{"UTF-32LE", "\n"}),
                         [](const auto& info) {
                             QByteArray name = info.param.charset;
                             name.replace('-', '_');
                             return (info.param.mark ? name + "_mark" : name).toStdString();
                         });

} // namespace
