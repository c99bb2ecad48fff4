// Two threads writing thousands of settings while another process reads the file in a loop:
// every read it makes parses, nothing it has seen ever goes missing, and at the end every
// completed write is in the file.
#include "platform/ini_document.h"
#include "platform/ini_profile.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>

using platform::IniDocument;
using platform::WriteProfileValue;

namespace {

constexpr int kWritesPerThread = 5000;

TEST(IniProfileStress, TwoWriterThreadsAndAReaderProcess)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.ini"));
    const QString stop = dir.filePath(QStringLiteral("stop"));

    QProcess reader;
    // The settings file does not exist yet; the first write creates it, so the reader may start
    // before there is anything to read.
    reader.start(testsupport::HelperPath("ini_reader"), {path, stop});
    ASSERT_TRUE(reader.waitForStarted(10000));

    // Different keys per thread; a key is only counted once its write has returned true.
    std::atomic<int> completed[2] = {0, 0};
    std::atomic<int> failed{0};
    auto writer = [&](int thread, const QString& prefix) {
        for (int i = 0; i < kWritesPerThread; ++i) {
            if (!WriteProfileValue(QStringLiteral("DEFAULT"), prefix + QString::number(i),
                                   QStringLiteral("value %1").arg(i), path)) {
                // A failure is counted and the loop goes on, so one bad write does not hide how
                // many others fail.
                ++failed;
                continue;
            }
            // Holds the last successful index plus one, not a tally: if write 10 fails and 11
            // succeeds it reads 12. Only the failed counter shows such a gap, so both are checked
            // at the end.
            completed[thread] = i + 1;
        }
    };
    QElapsedTimer timer;
    timer.start();
    // The prefixes keep the key sets apart while both threads change the same section, so an
    // update lost between them shows up as a missing key.
    std::thread ui(writer, 0, QStringLiteral("Ui"));
    std::thread update(writer, 1, QStringLiteral("Update"));
    ui.join();
    update.join();
    const qint64 writeMs = timer.elapsed();

    // Created only after both joins, so that the reader can still see the complete file before it
    // stops.
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(reader.waitForFinished(60000));
    const QString report = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    std::printf("%d writes in %lld ms (%.1f ms each); reader: %s\n", 2 * kWritesPerThread,
                static_cast<long long>(writeMs), double(writeMs) / (2 * kWritesPerThread),
                qPrintable(report));
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader.exitCode(), 0) << qPrintable(report);
    // The spaces on both sides make the number exact: " keys=10000 " does not match 100000.
    EXPECT_TRUE(report.contains(QStringLiteral(" keys=%1 ").arg(2 * kWritesPerThread)))
        << qPrintable(report);

    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(completed[0].load(), kWritesPerThread);
    EXPECT_EQ(completed[1].load(), kWritesPerThread);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const IniDocument doc = IniDocument::FromBytes(file.readAll());
    // One section line plus 10000 keys gives 10001. A duplicated key or stray line would raise the
    // count, which the lookups below would not notice.
    EXPECT_EQ(doc.LineCount(), 1 + 2 * kWritesPerThread);
    int missing = 0;
    for (int i = 0; i < kWritesPerThread; ++i) {
        for (const char* prefix : {"Ui", "Update"}) {
            // An absent key and a wrong value both count as missing; Ui7 and Update7 must each
            // hold "value 7".
            if (doc.Find(QStringLiteral("DEFAULT"), prefix + QString::number(i)) !=
                QStringLiteral("value %1").arg(i))
                ++missing;
        }
    }
    EXPECT_EQ(missing, 0);
}

} // namespace
