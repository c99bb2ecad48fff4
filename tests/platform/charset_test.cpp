// Decoding bytes of unknown encoding: marks, UTF-8, legacy Japanese, and what cannot be told.
#include "platform/charset.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, which for a QString searches the global
// namespace; inside the unnamed namespace below it would not be found, and failures would not show
// the text in readable form.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray Fixture(const char* name)
{
    QFile f(testsupport::FixturesDir() + QStringLiteral("/ini/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kText = QStringLiteral("新しいバージョンがあります。\r\nVersion=1.5");

QByteArray WithMark(QStringConverter::Encoding encoding, QByteArrayView mark)
{
    // Without the WriteBom flag the encoder emits no mark, so the one passed in is the only one in
    // the bytes.
    QStringEncoder encoder(encoding);
    return mark.toByteArray() + QByteArray(encoder.encode(kText));
}

TEST(DecodeDetectedCharset, DecodesKnownEncodings)
{
    const QString fixtureText = QString::fromUtf8(Fixture("expected_utf8.ini"));
    // An unreadable fixture comes back empty, and empty input decodes to an empty string, so
    // without this check missing files would match each other and pass.
    ASSERT_FALSE(fixtureText.isEmpty());
    // ISO-2022-JP of "日本語のテキストです。変換します" after an ASCII line.
    const QByteArray iso2022 = "[S]\nk=\x1b$BF|K\\8l$N%F%-%9%H$G$9!#JQ49$7$^$9\x1b(B\n";
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"utf-8", kText.toUtf8(), kText},
        {"utf-8 with mark", WithMark(QStringConverter::Utf8, "\xEF\xBB\xBF"), kText},
        {"utf-16le with mark", WithMark(QStringConverter::Utf16LE, "\xFF\xFE"), kText},
        {"utf-16be with mark", WithMark(QStringConverter::Utf16BE, "\xFE\xFF"), kText},
        // FF FE 00 00 is UTF-32LE's mark, not UTF-16LE's followed by a NUL.
        {"utf-32le with mark", WithMark(QStringConverter::Utf32LE, {"\xFF\xFE\0\0", 4}), kText},
        {"utf-32be with mark", WithMark(QStringConverter::Utf32BE, {"\0\0\xFE\xFF", 4}), kText},
        {"shift_jis", Fixture("shift_jis.ini"), fixtureText},
        {"euc-jp", Fixture("euc_jp.ini"), fixtureText},
        {"iso-2022-jp", iso2022, QStringLiteral("[S]\nk=日本語のテキストです。変換します\n")},
        {"empty", QByteArray(), QString()},
    };
    for (const auto& c : cases) {
        const std::optional<QString> decoded = platform::DecodeDetectedCharset(c.bytes);
        // Ends the test before an empty optional is dereferenced; a mere mismatch below lets the
        // remaining cases run.
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(*decoded, c.expected) << c.name;
    }
}

TEST(DecodeDetectedCharset, RefusesWhatItCannotTell)
{
    QByteArray garbage;
    // 167 is odd, so 256 consecutive steps yield each byte value once: 13, 180, 91 and so on. The
    // 600 bytes therefore hold every value at least twice, in the same order on each run.
    for (int i = 0; i < 600; ++i)
        garbage += static_cast<char>((i * 167 + 13) % 256);
    const QByteArray cases[] = {
        garbage, QByteArray("\x82\xa0\xff\xfe\x00\x81", 6),
        QByteArray("\xEF\xBB\xBF\xff\xfe ok"), // a UTF-8 mark before bytes that are not UTF-8
    };
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(platform::DecodeDetectedCharset(bytes), std::nullopt)
            << bytes.toHex().constData();
}

} // namespace
