// Two threads writing one file, and readers that look at the file while it is rewritten.
#include "platform/ini_document.h"
#include "platform/ini_profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using platform::IniDocument;
using platform::ReadProfileValue;
using platform::WriteProfileValue;

namespace {

// A file that is missing or cannot be opened gives empty bytes. The reader thread below counts
// that as a torn read, because empty bytes do not end in a line end.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(IniProfileConcurrency, TwoWritersLoseNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.ini"));
    constexpr int kWrites = 1000;
    // Results are ignored here because a failed write shows up later as a missing key. The two
    // prefixes keep the threads off each other's keys, so a key can go missing through an
    // overlapping read-modify-write but not through a plain overwrite.
    auto writer = [&](const QString& prefix) {
        for (int i = 0; i < kWrites; ++i)
            (void)WriteProfileValue("DEFAULT", prefix + QString::number(i), QString::number(i),
                                    path);
    };
    std::thread ui(writer, QStringLiteral("Ui"));
    std::thread update(writer, QStringLiteral("Update"));
    ui.join();
    update.join();

    // Parsed afresh from the bytes on disk, not from anything the writers remember.
    const IniDocument doc = IniDocument::FromBytes(ReadBytes(path));
    // One header and 2000 keys make 2001 lines. Fewer means a lost write, more means a section or
    // key added twice.
    EXPECT_EQ(doc.LineCount(), 1 + 2 * kWrites);
    for (int i = 0; i < kWrites; ++i) {
        for (const char* prefix : {"Ui", "Update"}) {
            ASSERT_EQ(doc.Find("DEFAULT", prefix + QString::number(i)), QString::number(i))
                << prefix << i;
        }
    }
}

TEST(IniProfileConcurrency, ReadersNeverSeeHalfAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.ini"));
    constexpr int kFiller = 300;
    for (int i = 0; i < kFiller; ++i)
        ASSERT_TRUE(
            WriteProfileValue("Filler", "Key" + QString::number(i), QString(40, u'f'), path));
    // Left over from a write that was killed half-way: it must not be taken for the file.
    {
        QFile stale(dir.filePath(QStringLiteral(".setting.ini.tmp-AbC123")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("[Filler]\nKey0=trunc");
    }

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        int last = -1;
        while (!done.load()) {
            // Straight from the disk, bypassing the profile layer and its lock.
            const QByteArray bytes = ReadBytes(path);
            const IniDocument doc = IniDocument::FromBytes(bytes);
            const std::optional<QString> value = doc.Find("State", "Counter");
            const bool hasCounter = value.has_value();
            // Starts as true only when there is no counter yet; otherwise toInt decides, so a
            // value cut off to nothing fails.
            bool isNumber = !hasCounter;
            const int n = hasCounter ? value->toInt(&isNumber) : -1;
            // A whole file has 301 lines before the first counter write and 303 after it, for the
            // [State] header and its one key.
            const bool whole = doc.LineCount() == 1 + kFiller + (hasCounter ? 2 : 0) &&
                               bytes.endsWith('\n') && isNumber;
            // A missing counter counts as -1. After a read of 7, both a 6 and a counter that has
            // vanished are therefore torn.
            if (!whole || n < last)
                ++torn;
            last = n;
            ++reads;
        }
    });
    for (int i = 0; i < 500; ++i)
        (void)WriteProfileValue("State", "Counter", QString::number(i), path);
    done = true;
    reader.join();

    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    // Without at least one read, the zero above would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(ReadProfileValue("State", "Counter", 16, path), "499");
    // The stale temporary file has "trunc" for this key, so the full value shows that it was not
    // picked up.
    EXPECT_EQ(ReadProfileValue("Filler", "Key0", 64, path), QString(40, u'f'));
}

} // namespace
