#include "update/update_check.h"
#include "update/version_file.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionFile, ComparesPublishedNumberWithTheProgramsOwn)
{
    struct Case
    {
        const char* published;
        bool newer;
    };
    const Case cases[] = {
        {"1.4", false},    {"1.41", true},      {"2", true},
        {"1.10", false},   {"1.5 beta", true},  {"1.3", false},
        {"  \t1.5", true}, {"1.5\r", true},     {"v2.0", false},
        {"", false},       {"新版 2.0", false}, {"1,5", false},
        {"+1.5", true},    {"-2", false},       {"1.40000000001", true},
        {"nan", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.published);
        EXPECT_EQ(IsNewerVersion(QString::fromUtf8(c.published), "1.4"), c.newer);
    }
}

TEST(VersionFile, ReadsTheNumberAsTheCLocaleDoesWhateverTheUsersLocale)
{
    EXPECT_EQ(ReadVersionNumber("1.10"), 1.1);
    EXPECT_EQ(ReadVersionNumber("1.5 beta"), 1.5);
    EXPECT_EQ(ReadVersionNumber("beta"), std::nullopt);
}

TEST(VersionFile, SplitsIntoFirstLineSecondLineAndTheRest)
{
    struct Case
    {
        const char* name;
        QString text;
        bool found;
        VersionFile parts;
    };
    const Case cases[] = {
        {"three lines",
         "2.0\nhttp://a/\nline one\nline two",
         true,
         {"2.0", "http://a/", "line one\nline two"}},
        {"CRLF keeps the CRs",
         "2.0\r\nhttp://a/\r\ntext\r\nmore\r\n",
         true,
         {"2.0\r", "http://a/\r", "text\r\nmore\r\n"}},
        {"final line feed, nothing after", "2.0\nhttp://a/\n", true, {"2.0", "http://a/", ""}},
        {"one line feed only", "2.0\nhttp://a/", false, {}},
        {"no line feed", "2.0", false, {}},
        {"empty", "", false, {}},
        {"blank lines", "\n\n\n", true, {"", "", "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<VersionFile> file = ParseVersionFile(c.text);
        ASSERT_EQ(file.has_value(), c.found);
        if (!file)
            continue;
        EXPECT_EQ(file->version, c.parts.version);
        EXPECT_EQ(file->address, c.parts.address);
        EXPECT_EQ(file->text, c.parts.text);
    }
}

TEST(VersionFile, ParsesATextAsLongAsTheBodyCap)
{
    // Every byte a character, line feeds among them: the longest text a capped body makes.
    QString text = "2.0\nhttp://a/\n";
    while (text.size() < kMaxVersionFileBytes)
        text += QStringLiteral("0123456\r\n").left(int(kMaxVersionFileBytes - text.size()));
    const std::optional<VersionFile> file = ParseVersionFile(text);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->text.size(), kMaxVersionFileBytes - 14);
}

TEST(VersionFile, OpensOnlyWebAddressesWithHostAndNoUserInfo)
{
    struct Case
    {
        const char* address;
        const char* expect; // nullptr: not opened
    };
    const Case cases[] = {
        {"https://reelmorph.example.org/download/", "https://reelmorph.example.org/download/"},
        {"http://reelmorph.example.org/a?b=1#c", "http://reelmorph.example.org/a?b=1#c"},
        {"HTTP://reelmorph.example.org/", "http://reelmorph.example.org/"},
        {"https://reelmorph.example.org/\r", "https://reelmorph.example.org/"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"http://user@reelmorph.example.org/", nullptr},
        {"http://user:secret@reelmorph.example.org/", nullptr},
        {"http:///etc/passwd", nullptr},
        {"http:reelmorph.example.org", nullptr},
        {"/etc/passwd", nullptr},
        {"ftp://reelmorph.example.org/", nullptr},
        {"smb://server/share", nullptr},
        {"mailto:someone@example.org", nullptr},
        {"reelmorph.example.org", nullptr},
        {"https://reelmorph.example.org/a b", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::optional<QUrl> url = SafeUpdateAddress(QString::fromUtf8(c.address));
        if (!c.expect) {
            EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
        } else {
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->toString(), c.expect);
        }
    }
}

} // namespace
