/*
 * Checks how a command template becomes an argument list: splitting by shell quoting, replacing
 * markers with values, and the two together. The split rows call the splitter directly, and the
 * marker rows go through one helper that fixes the program directory and the time, so results can
 * be compared byte for byte. The last tests run the whole path and hold it to one rule: whatever a
 * value contains, it stays inside the argument where its marker stood.
 */
#include "engine/command_line.h"
#include "qt_print.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase
{
    const char* command;
    bool ok;
    // Compared only when ok is true; the rows that fail leave it empty.
    QStringList args;
};

TEST(SplitCommandLine, FollowsShellWordRulesWithoutExpansion)
{
    // A lone backslash at the end has nothing to escape and stays in the word. In the last row the
    // text is "esc\" with its quotes: the backslash escapes the second quote, so the first one is
    // never closed and the split fails.
    const SplitCase cases[] = {
        {"ffmpeg -i in.avi out.mp4", true, {"ffmpeg", "-i", "in.avi", "out.mp4"}},
        {"  a \t b  ", true, {"a", "b"}},
        {"", true, {}},
        {"'a b' \"c d\"", true, {"a b", "c d"}},
        {"x'a'\"b\"y", true, {"xaby"}},              // quoted parts join their word
        {"'' \"\"", true, {"", ""}},                 // empty quotes are empty arguments
        {"'a\\b' \"a\\b\"", true, {"a\\b", "a\\b"}}, // \b is no escape in either quote
        {R"("\" \\ \$ \`")", true, {R"(" \ $ `)"}},  // the four escapes inside "..."
        {R"(a\ b \'c \"d)", true, {"a b", "'c", "\"d"}},
        {"$(rm -rf x) `id` ; | & < > ~ *",
         true,
         {"$(rm", "-rf", "x)", "`id`", ";", "|", "&", "<", ">", "~", "*"}},
        {"trailing\\", true, {"trailing\\"}},
        {"'open", false, {}},
        {"\"open", false, {}},
        {"\"esc\\\"", false, {}},
    };
    for (const SplitCase& c : cases) {
        // Starts with an old entry, so a splitter that appends without clearing fails. The empty
        // command shows it best: its result must be an empty list.
        QStringList args{"stale"};
        EXPECT_EQ(SplitCommandLine(QString::fromUtf8(c.command), args), c.ok) << c.command;
        if (c.ok) {
            EXPECT_EQ(args, c.args) << c.command;
        }
    }
}

// One-digit month, day, hour, minute and second, so the expected 2024-03-05 07:08:09 also checks
// the zero padding.
const QDateTime kNow(QDate(2024, 3, 5), QTime(7, 8, 9));

// Paths and result are bytes, not QString, because a file name need not be valid UTF-8 and
// decoding would lose such bytes.
QByteArray Expand(const QString& command, const QByteArray& in = "/movies/a.b.avi",
                  const QByteArray& out = "/movies/Converted/a.b")
{
    return ExpandPlaceholders(command, MakePlaceholderValues(in, out, "/opt/reelmorph", kNow));
}

TEST(ExpandPlaceholders, ReplacesTheSixMarkersOfTheTemplateOnly)
{
    // Replacement is one pass over the template. With output x<%OutputFile%>y, the template
    // <%OutputFile%>y gives x<%OutputFile%>yy: the first y is from the value, the second from the
    // template. In <%<%Title%>%> only the inner marker is complete, so the outer signs stay.
    const struct
    {
        const char* command;
        QByteArray in;
        QByteArray out;
        QByteArray expected;
    } cases[] = {
        {"no markers here", "/movies/a.b.avi", "/o/a.b", "no markers here"},
        {"<%AppPath%>/ffmpeg -i <%InputFile%> <%OutputFile%>.mp4", "/movies/a.b.avi",
         "/movies/Converted/a.b",
         "/opt/reelmorph/ffmpeg -i /movies/a.b.avi /movies/Converted/a.b.mp4"},
        {"<%TemporaryFile%>|<%OutputFile%>|<%Title%>|<%TimeStamp%>", "/movies/a.b.avi",
         "/movies/Converted/a.b",
         "/movies/Converted/a.b|/movies/Converted/a.b|a.b.avi|2024-03-05 07:08:09"},
        {"<%Title%><%Title%>", "/m/a.avi", "", "a.avia.avi"},
        // Markers are case-sensitive, and unknown or broken ones stay.
        {"<%inputfile%> <%Other%> <%Title% <%<%Title%>%>", "/m/a.avi", "",
         "<%inputfile%> <%Other%> <%Title% <%a.avi%>"},
        // An empty output base path expands to nothing.
        {"[<%OutputFile%>][<%TemporaryFile%>]", "/a.avi", "", "[][]"},
        // Values go in as they are, never searched for markers again.
        {"<%InputFile%>", "/x/<%InputFile%><%Title%>.avi", "", "/x/<%InputFile%><%Title%>.avi"},
        {"-i <%InputFile%> <%OutputFile%>y", "/s/x<%OutputFile%>y.mp4", "/o/x<%OutputFile%>y",
         "-i /s/x<%OutputFile%>y.mp4 /o/x<%OutputFile%>yy"},
        {"<%Title%>", "/s/t<%TimeStamp%>.mp4", "", "t<%TimeStamp%>.mp4"},
        // A value's marker text and the template's next marker do not join up.
        {"<%InputFile%>Title%>", "/s/a<%", "", "/s/a<%Title%>"},
        // Bytes that are not UTF-8 go in unchanged, beside the template's own UTF-8.
        {"変換 <%InputFile%> → <%Title%>", "/s/bad\xff\xfe.mp4", "",
         "変換 /s/bad\xff\xfe.mp4 → bad\xff\xfe.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(QString::fromUtf8(c.command), c.in, c.out), c.expected) << c.command;
}

TEST(ExpandCommand, AFileNameNeverChangesTheArguments)
{
    // Markers stand inside double quotes, inside single quotes and bare, so each name meets all
    // three. A name with a single quote would end the second form early if values went in before
    // the split.
    const QString command =
        "\"<%AppPath%>/fake\" -i \"<%InputFile%>\" '<%OutputFile%>.mp4' --title=<%Title%>";
    const QList<QByteArray> names = {
        "plain",          "with space",      "quote\"double",
        "quote'single",   "$(touch x)",      "`id`",
        "a;b&c|d",        "new\nline",       "-leading",
        "back\\slash",    "日本語 ファイル", "x<%OutputFile%>y",
        "t<%TimeStamp%>", "bad\xff\xfe",     "\xc3",
    };
    for (const QByteArray& name : names) {
        const QByteArray in = "/m/" + name + ".avi";
        const ExpandedCommand c = ExpandCommandAt(command, in, "/o/" + name, "/opt/app", kNow);
        ASSERT_TRUE(c.splitOk) << Escaped(name);
        // Five arguments for every name. With "with space" the last one is --title=with space.avi,
        // still whole although its marker has no quotes around it.
        EXPECT_EQ(c.args, (QList<QByteArray>{"/opt/app/fake", "-i", in, "/o/" + name + ".mp4",
                                             "--title=" + name + ".avi"}))
            << Escaped(name);
        // The whole text, for the step kind, has the values put in (lossily decoded).
        EXPECT_TRUE(c.text.contains(QString::fromUtf8(in))) << Escaped(name);
    }
}

TEST(ExpandCommand, KeepsTheWholeTextForTheStepKindAndFailsOnAnOpenQuote)
{
    // Here ffmpeg occurs only in the directory of the input file, yet the text must contain it.
    // The byte ff is decoded with loss in the text but stays as it is in the argument.
    const ExpandedCommand c =
        ExpandCommandAt("tool <%InputFile%>", "/ffmpeg dir/x\xff.avi", "", "/opt", kNow);
    EXPECT_EQ(c.text, QString::fromUtf8("tool /ffmpeg dir/x\xff.avi"));
    EXPECT_TRUE(c.text.contains("ffmpeg"));
    EXPECT_EQ(c.args, (QList<QByteArray>{"tool", "/ffmpeg dir/x\xff.avi"}));

    // A failed split leaves no arguments, but the text is still filled in.
    const ExpandedCommand bad = ExpandCommandAt("ffmpeg -i '<%InputFile%>", "/a", "", "/o", kNow);
    EXPECT_FALSE(bad.splitOk);
    EXPECT_TRUE(bad.args.isEmpty());
    EXPECT_EQ(bad.text, "ffmpeg -i '/a");
}

TEST(ExpandCommand, TakesOneTimeStampForTextAndArguments)
{
    // This call is given no time, so no literal can be expected. Text and argument are compared
    // with each other instead; reading the clock twice could give two different seconds.
    const ExpandedCommand c = ExpandCommand("t \"<%TimeStamp%>\"", "/a", "");
    ASSERT_EQ(c.args.size(), 2);
    EXPECT_EQ(c.text, "t \"" + QString::fromUtf8(c.args.at(1)) + "\"");
    EXPECT_TRUE(
        QDateTime::fromString(QString::fromUtf8(c.args.at(1)), "yyyy-MM-dd HH:mm:ss").isValid());
}

} // namespace
