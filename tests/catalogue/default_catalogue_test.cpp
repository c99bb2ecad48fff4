// The catalogue shipped beside the program must work for a new user as it stands.
#include "catalogue/catalogue_file.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kShippedCatalogue = testsupport::SourceDir() + QStringLiteral("/res/Transcoding.ini");

TEST(DefaultCatalogue, EveryEntryHasACategoryTitleAndSafeFfmpegCommands)
{
    ASSERT_TRUE(QFileInfo::exists(kShippedCatalogue));
    const TranscodingGroupList groupList = LoadCatalogue(kShippedCatalogue);

    const QString none = QString::fromUtf8(kNoCategory);
    // Both placeholders quoted, the output with an extension of its own.
    const QRegularExpression input(QStringLiteral("\"<%InputFile%>\""));
    const QRegularExpression output(QStringLiteral("\"<%OutputFile%>\\.[a-z0-9]+\""));
    const QRegularExpression noOverwrite(QStringLiteral("(^| )-n( |$)"));

    int formats = 0;
    int uncategorised = 0;
    QSet<QString> categories;
    QSet<QString> outputs;
    // Two entries that run the same commands would be one format under two names.
    QHash<QString, int> entryByCommands;
    for (const TranscodingGroup& group : groupList) {
        if (group.name == none)
            uncategorised += int(group.items.size());
        else
            categories.insert(group.name.trimmed());
        for (const TranscodingItem& item : group.items) {
            SCOPED_TRACE(item.itemNo);
            ++formats;
            EXPECT_FALSE(item.title.trimmed().isEmpty());
            EXPECT_FALSE(item.title.contains(QStringLiteral(">>")));

            const QStringList commands = ReadFormatCommands(kShippedCatalogue, item.itemNo);
            ASSERT_FALSE(commands.isEmpty());
            const QString joined = commands.join(QLatin1Char('\n'));
            EXPECT_FALSE(entryByCommands.contains(joined))
                << "same commands as Item" << entryByCommands.value(joined);
            entryByCommands.insert(joined, item.itemNo);
            for (const QString& command : commands) {
                SCOPED_TRACE(command.toStdString());
                // ffmpeg itself, or a check in sh that ends by handing over to ffmpeg.
                EXPECT_TRUE(command.startsWith(QStringLiteral("ffmpeg ")) ||
                            (command.startsWith(QStringLiteral("sh -c '")) &&
                             command.contains(QStringLiteral("; exec ffmpeg -hide_banner -n "))));
                EXPECT_TRUE(command.contains(input));
                const QRegularExpressionMatch out = output.match(command);
                ASSERT_TRUE(out.hasMatch());
                EXPECT_TRUE(command.endsWith(out.captured(0)));
                EXPECT_TRUE(command.contains(noOverwrite));
                EXPECT_FALSE(command.contains(QStringLiteral(" -y")));
                outputs.insert(out.captured(0));
            }
        }
    }
    EXPECT_GE(formats, 10);
    EXPECT_GE(categories.size(), 4);
    EXPECT_GE(uncategorised, 1);
    // Containers for phones, the web, archiving and audio.
    for (const char* ext : {".mp4", ".webm", ".mkv", ".mov", ".mp3", ".m4a", ".opus", ".flac"})
        EXPECT_TRUE(outputs.contains(QStringLiteral("\"<%OutputFile%>") + ext + "\"")) << ext;
}

} // namespace
