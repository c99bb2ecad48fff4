#include "app/settings_store.h"
#include "check_run.h"
#include "platform/ini_profile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using namespace updatetest;

QString ReadSetting(const QString& file, const QString& key)
{
    return platform::ReadProfileValue("DEFAULT", key, 256, file).value_or("###");
}

TEST(UpdateSettingsStore, CheckReadsAndWritesTheSettingsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("setting.ini");
    SettingsStore store;
    store.SetFilePath(file);
    const UpdateSettings settings = StoreUpdateSettings(store);

    // Defaults on a missing file: the check is on and there has been none yet.
    EXPECT_EQ(settings.checkUpdate(), 1);
    EXPECT_EQ(settings.lastCheckTime(), QString());

    CheckRun run(Ok("1.0\nhttps://reelmorph.example.org/\nold"));
    run.options.now = [] { return QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5)); };
    run.settings = settings;
    EXPECT_EQ(run.Run(), Outcome::NotNewer);
    EXPECT_EQ(ReadSetting(file, "LastCheckUpdateTime"), "2011/01/02 03:04:05");
    EXPECT_EQ(settings.lastCheckTime(), "2011/01/02 03:04:05");
}

TEST(UpdateSettingsStore, CheckUpdateThatIsNotANumberSwitchesTheCheckOff)
{
    struct Case
    {
        const char* value;
        bool starts;
    };
    const Case cases[] = {{"0", false}, {"abc", false}, {"", false}, {" 2", true}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QTemporaryDir dir;
        const QString file = dir.filePath("setting.ini");
        ASSERT_TRUE(platform::WriteProfileValue("DEFAULT", "CheckUpdate", c.value, file));
        ASSERT_TRUE(
            platform::WriteProfileValue("DEFAULT", "LastCheckUpdateTime", "2010/10/04", file));
        SettingsStore store;
        store.SetFilePath(file);

        CheckRun run(Ok("1.0\nhttps://reelmorph.example.org/\nold"));
        run.options.now = [] { return QDateTime(QDate(2010, 10, 5), QTime(12, 0)); };
        run.settings = StoreUpdateSettings(store);
        EXPECT_EQ(run.Run(), c.starts ? std::optional(Outcome::NotNewer) : std::nullopt);
        EXPECT_EQ(run.server.Requests().size(), c.starts ? 1 : 0);
    }
}

} // namespace
