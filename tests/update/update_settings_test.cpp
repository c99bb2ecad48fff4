#include "app/settings_store.h"
#include "http_test_server.h"
#include "platform/ini_profile.h"
#include "update/update_checker.h"
#include "update_fakes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

QString ReadSetting(const QString& file, const QString& key)
{
    return platform::GetProfileString("DEFAULT", key, "###", 256, file);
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

    TestHttpServer server;
    server.SetReply(
        "/reelmorph.txt",
        {TestHttpServer::Response(200, "1.0\nhttps://reelmorph.example.org/\nold"), false});
    UpdateCheckOptions options;
    options.versionFileUrl = QUrl(server.Url("/reelmorph.txt"));
    options.now = [] { return QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5)); };
    FakeUpdateNotice notice;
    EXPECT_EQ(RunUpdateCheck(notice, settings, options), 0);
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
        ASSERT_TRUE(platform::WriteProfileString("DEFAULT", "CheckUpdate", c.value, file));
        ASSERT_TRUE(
            platform::WriteProfileString("DEFAULT", "LastCheckUpdateTime", "2010/10/04", file));
        SettingsStore store;
        store.SetFilePath(file);

        TestHttpServer server;
        UpdateCheckOptions options;
        options.versionFileUrl = QUrl(server.Url("/reelmorph.txt"));
        options.now = [] { return QDateTime(QDate(2010, 10, 5), QTime(12, 0)); };
        std::promise<int> finished;
        std::future<int> result = finished.get_future();
        options.onFinished = [&finished](int result) { finished.set_value(result); };
        const bool started = CheckUpdateIfDue(std::make_shared<FakeUpdateNotice>(),
                                              StoreUpdateSettings(store), options);
        EXPECT_EQ(started, c.starts);
        if (started) {
            ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        }
        EXPECT_EQ(server.Requests().size(), c.starts ? 1 : 0);
    }
}

} // namespace
