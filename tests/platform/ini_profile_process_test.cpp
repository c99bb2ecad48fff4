// Two instances of the program writing one settings file, and an instance killed half-way
// through a write.
#include "platform/ini_document.h"
#include "platform/ini_profile.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using platform::IniDocument;

namespace {

const QString kWriter = testsupport::HelperPath("ini_writer");

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Temporaries(const QTemporaryDir& dir)
{
    return QDir(dir.path())
        .entryList({QStringLiteral(".setting.ini.tmp-*")}, QDir::Files | QDir::Hidden);
}

// A large file makes each read-modify-write long, so that without a lock across processes
// nearly every round loses a key written by the other instance.
TEST(IniProfileProcesses, TwoInstancesSavingAtOnceLoseNoKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.ini"));
    QByteArray filler = "[DEFAULT]\n";
    for (int i = 0; i < 20000; ++i)
        filler += "Filler" + QByteArray::number(i) + "=" + QByteArray(40, 'f') + "\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(filler);
    file.close();

    constexpr int kKeys = 25;
    QProcess first;
    QProcess second;
    first.start(kWriter, {path, QStringLiteral("First"), QString::number(kKeys)});
    second.start(kWriter, {path, QStringLiteral("Second"), QString::number(kKeys)});
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << "writes that failed";
    }

    const IniDocument doc = IniDocument::FromBytes(ReadBytes(path));
    EXPECT_EQ(doc.LineCount(), 1 + 20000 + 2 * kKeys);
    int lost = 0;
    for (int i = 0; i < kKeys; ++i) {
        for (const char* prefix : {"First", "Second"}) {
            if (doc.Find("DEFAULT", prefix + QString::number(i)) !=
                QStringLiteral("value %1").arg(i))
                ++lost;
        }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(Temporaries(dir).isEmpty()) << Temporaries(dir).join(u' ').toStdString();
}

// A save killed between making its temporary file and renaming it leaves the temporary file
// behind; the next save removes it, and the file still reads whole.
TEST(IniProfileProcesses, NextSaveRemovesWhatAKilledSaveLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.ini"));
    ASSERT_TRUE(platform::WriteProfileValue("DEFAULT", "Kept", "1", path));
    QStringList left;
    for (int attempt = 0; attempt < 20 && left.isEmpty(); ++attempt) {
        QProcess writer;
        writer.start(kWriter, {path, QStringLiteral("Big"), QStringLiteral("1000"),
                               QStringLiteral("4000000")});
        ASSERT_TRUE(writer.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (Temporaries(dir).isEmpty() && clock.elapsed() < 30000)
            QThread::usleep(200);
        writer.kill();
        writer.waitForFinished(10000);
        left = Temporaries(dir);
    }
    ASSERT_FALSE(left.isEmpty()) << "no save was caught half-way in 20 attempts";

    ASSERT_TRUE(platform::WriteProfileValue("DEFAULT", "After", "2", path));
    EXPECT_TRUE(Temporaries(dir).isEmpty()) << Temporaries(dir).join(u' ').toStdString();
    const IniDocument doc = IniDocument::FromBytes(ReadBytes(path));
    EXPECT_EQ(doc.Find("DEFAULT", "Kept"), "1");
    EXPECT_EQ(doc.Find("DEFAULT", "After"), "2");
}

} // namespace
