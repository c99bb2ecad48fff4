#include "engine/command_line.h"
#include "qt_print.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase
{
    const char* command;
    bool ok;
    QStringList args;
};

TEST(SplitCommandLine, FollowsShellWordRulesWithoutExpansion)
{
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
        QStringList args{"stale"};
        EXPECT_EQ(SplitCommandLine(QString::fromUtf8(c.command), args), c.ok) << c.command;
        if (c.ok)
            EXPECT_EQ(args, c.args) << c.command;
    }
}

const QDateTime kNow(QDate(2024, 3, 5), QTime(7, 8, 9));

QString Expand(const QString& command, const QString& in = "/movies/a.b.avi",
               const QString& out = "/movies/Converted/a.b")
{
    QString text = command;
    ExpandPlaceholdersAt(in, out, "/opt/reelmorph", kNow, text);
    return text;
}

TEST(ExpandPlaceholders, ReplacesEverySixMarkerInOrder)
{
    EXPECT_EQ(Expand("no markers here"), "no markers here");
    EXPECT_EQ(Expand("<%AppPath%>/ffmpeg -i <%InputFile%> <%OutputFile%>.mp4"),
              "/opt/reelmorph/ffmpeg -i /movies/a.b.avi /movies/Converted/a.b.mp4");
    EXPECT_EQ(Expand("<%TemporaryFile%>|<%OutputFile%>|<%Title%>|<%TimeStamp%>"),
              "/movies/Converted/a.b|/movies/Converted/a.b|a.b.avi|2024-03-05 07:08:09");
    EXPECT_EQ(Expand("<%Title%><%Title%>"), "a.b.avia.b.avi");
    // Markers are case-sensitive, and unknown ones stay.
    EXPECT_EQ(Expand("<%inputfile%> <%Other%>"), "<%inputfile%> <%Other%>");
    // An empty output base path expands to nothing.
    EXPECT_EQ(Expand("[<%OutputFile%>][<%TemporaryFile%>]", "/a.avi", ""), "[][]");
    // Text inserted by one marker is scanned by the later ones, never by its own.
    EXPECT_EQ(Expand("<%InputFile%>", "/x/<%InputFile%><%Title%>.avi"),
              "/x/<%InputFile%><%InputFile%><%Title%>.avi.avi");
}

TEST(ExpandCommand, AFileNameNeverChangesTheArguments)
{
    const QString command =
        "\"<%AppPath%>/fake\" -i \"<%InputFile%>\" '<%OutputFile%>.mp4' --title=<%Title%>";
    const QStringList names = {
        "plain",   "with space", "quote\"double", "quote'single", "$(touch x)",      "`id`",
        "a;b&c|d", "new\nline",  "-leading",      "back\\slash",  "日本語 ファイル",
    };
    for (const QString& name : names) {
        const QString in = "/m/" + name + ".avi";
        const CExpandedCommand c = ExpandCommandAt(command, in, "/o/" + name, "/opt/app", kNow);
        ASSERT_TRUE(c.bSplitOk) << name.toStdString();
        EXPECT_EQ(c.args, (QStringList{"/opt/app/fake", "-i", in, "/o/" + name + ".mp4",
                                       "--title=" + name + ".avi"}))
            << name.toStdString();
        // The whole text is the command with the plain values put in, for the step kind.
        EXPECT_TRUE(c.strText.contains(in));
    }
}

TEST(ExpandCommand, KeepsTheWholeTextForTheStepKindAndFailsOnAnOpenQuote)
{
    const CExpandedCommand c =
        ExpandCommandAt("tool <%InputFile%>", "/ffmpeg dir/x.avi", "", "/opt", kNow);
    EXPECT_EQ(c.strText, "tool /ffmpeg dir/x.avi");
    EXPECT_EQ(c.args, (QStringList{"tool", "/ffmpeg dir/x.avi"}));

    const CExpandedCommand bad = ExpandCommandAt("ffmpeg -i '<%InputFile%>", "/a", "", "/o", kNow);
    EXPECT_FALSE(bad.bSplitOk);
    EXPECT_TRUE(bad.args.isEmpty());
    EXPECT_EQ(bad.strText, "ffmpeg -i '/a");
}

TEST(ExpandCommand, TakesOneTimeStampForTextAndArguments)
{
    const CExpandedCommand c = ExpandCommand("t \"<%TimeStamp%>\"", "/a", "");
    ASSERT_EQ(c.args.size(), 2);
    EXPECT_EQ(c.strText, "t \"" + c.args.at(1) + "\"");
    EXPECT_TRUE(QDateTime::fromString(c.args.at(1), "yyyy-MM-dd HH:mm:ss").isValid());
}

} // namespace
