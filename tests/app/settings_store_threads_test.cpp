// The one settings store used at once by the window's thread and the update check's thread.
#include "app/settings_store.h"
#include "platform/ini_document.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <thread>

namespace {

TEST(SettingsStoreThreads, WindowAndUpdateCheckReadAndWriteAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.ini"));
    SettingsStore store;
    store.SetFilePath(path);
    constexpr int kRounds = 200;

    // The window remembers the chosen format; the check reads its switch and records its time.
    // A read may find a key missing (first round) and write its default back at the same time
    // as the other thread writes its own key.
    int badFormat = -1;
    std::thread window([&] {
        for (int i = 0; i < kRounds; ++i) {
            (void)store.SetSettingInt(QStringLiteral("SelectItemNo"), i);
            const int read = store.GetSettingInt(QStringLiteral("SelectItemNo"));
            if (read != i && badFormat < 0)
                badFormat = read;
        }
    });
    int badSwitch = -1;
    std::thread check([&] {
        for (int i = 0; i < kRounds; ++i) {
            const int on = store.GetSettingInt(QStringLiteral("CheckUpdate"));
            if (on != 1 && badSwitch < 0)
                badSwitch = on;
            (void)store.SetSetting(
                QStringLiteral("LastCheckUpdateTime"),
                QStringLiteral("2024/01/%1").arg(i % 28 + 1, 2, 10, QChar(u'0')));
        }
    });
    window.join();
    check.join();
    EXPECT_EQ(badFormat, -1) << "the window read back another format";
    EXPECT_EQ(badSwitch, -1) << "the check read another switch than the default";

    // Parsed afresh from the bytes on disk: the last value of each thread, nothing lost.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const platform::IniDocument doc = platform::IniDocument::FromBytes(file.readAll());
    EXPECT_EQ(doc.Find("DEFAULT", "SelectItemNo"), QString::number(kRounds - 1));
    EXPECT_EQ(doc.Find("DEFAULT", "CheckUpdate"), "1");
    EXPECT_EQ(doc.Find("DEFAULT", "LastCheckUpdateTime"),
              QStringLiteral("2024/01/%1").arg((kRounds - 1) % 28 + 1, 2, 10, QChar(u'0')));
}

} // namespace
