// Variables the program changes for itself alone: the process sees the new value, every child
// still gets what the program received.
#include "engine/engine_test_support.h"
#include "platform/child_environment.h"
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

using namespace engine_test;

namespace {

TEST(ChildEnvironment, ChildrenGetTheEnvironmentTheProgramReceived)
{
    // Names of this test's own, so nothing else in the process depends on them.
    qputenv("REELMORPH_TEST_CHANGED", "received");
    qputenv("REELMORPH_TEST_REMOVED", "received too");
    qunsetenv("REELMORPH_TEST_ADDED");
    platform::SetForThisProcessOnly("REELMORPH_TEST_CHANGED", QByteArray("ours"));
    platform::SetForThisProcessOnly("REELMORPH_TEST_REMOVED", std::nullopt);
    platform::SetForThisProcessOnly("REELMORPH_TEST_ADDED", QByteArray("ours"));
    // A second change keeps the value received first.
    platform::SetForThisProcessOnly("REELMORPH_TEST_CHANGED", QByteArray("ours again"));
    // A variable changed the ordinary way reaches children as it is now.
    qputenv("REELMORPH_TEST_PLAIN", "now");

    EXPECT_STREQ(std::getenv("REELMORPH_TEST_CHANGED"), "ours again");
    EXPECT_EQ(std::getenv("REELMORPH_TEST_REMOVED"), nullptr);
    EXPECT_STREQ(std::getenv("REELMORPH_TEST_ADDED"), "ours");
    EXPECT_EQ(platform::ReceivedEnvironment("REELMORPH_TEST_CHANGED"), QByteArray("received"));
    EXPECT_EQ(platform::ReceivedEnvironment("REELMORPH_TEST_REMOVED"), QByteArray("received too"));
    EXPECT_EQ(platform::ReceivedEnvironment("REELMORPH_TEST_ADDED"), std::nullopt);
    EXPECT_EQ(platform::ReceivedEnvironment("REELMORPH_TEST_PLAIN"), QByteArray("now"));

    QTemporaryDir dir;
    const QString out = dir.filePath("env.txt");
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start(Argv({"/bin/sh", "-c", "env > \"$0\"", out}),
                            platform::ChildProcess::Output::Null));
    ASSERT_TRUE(child.WaitForEnd(20000));
    child.Reap();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QList<QByteArray> ours;
    for (const QByteArray& line : lines)
        if (line.startsWith("REELMORPH_TEST_"))
            ours.append(line);
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours,
              (QList<QByteArray>{"REELMORPH_TEST_CHANGED=received", "REELMORPH_TEST_PLAIN=now",
                                 "REELMORPH_TEST_REMOVED=received too"}));
}

} // namespace
