// `reelmorph-cli --convert --jobs 2` killed mid-encode: the next start of the same command
// cleans up after it (says so on one line), logs the killed batch and converts the files.
#include "support/paths.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

// A file that can't be opened reads as empty, so a missing log fails the checks for its entries
// instead of stopping the test here.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Has ffmpeg generate a 440 Hz tone at 8000 samples per second. False covers a program that did
// not start, one that ran past a minute and one that exited with an error.
bool MakeTone(const QString& path, int seconds)
{
    QProcess p;
    p.start("ffmpeg",
            {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
             QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds), "-c:a",
             "flac", path});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The live children of `parent`, by their command name.
QList<pid_t> ChildrenOf(pid_t parent, const QByteArray& comm)
{
    QList<pid_t> pids;
    // /proc also holds directories that are not processes, and a process may end between the
    // listing and the open; entries whose stat can't be opened are skipped.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/" + entry + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // The command name stands in parentheses and may itself hold spaces or ')', so its end is
        // the last ')'. In "12 (a) b) S 7 ..." the name is "a) b", and the fields after it start
        // with the state "S" and the parent 7.
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toInt() == parent &&
            stat.mid(open + 1, close - open - 1) == comm)
            pids.append(pid_t(entry.toInt()));
    }
    return pids;
}

// A zombie still has a stat file but no longer executes, so state Z counts as not running, just
// like a missing file.
bool IsRunning(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    return f.open(QIODevice::ReadOnly) && !f.readAll().contains(") Z ");
}

TEST(JournalProgram, TheSameCommandAfterASigkillCleansUpLogsAndConverts)
{
    QTemporaryDir dir;
    const QString app = dir.filePath("app");
    QDir().mkpath(app);
    // The program is copied into a folder of its own so that the two ini files written next to it
    // belong to this test alone.
    ASSERT_TRUE(QFile::copy(testsupport::CliProgramPath(), app + "/reelmorph-cli"));
    // Reads its input at real-time speed: a conversion that lasts.
    WriteText(app + "/Transcoding.ini",
              "[Item5]\nTitle=Slow\nCommand0=ffmpeg -nostdin -hide_banner -n -re -i "
              "\"<%InputFile%>\" -c:a pcm_s16le \"<%OutputFile%>.wav\"\n");
    // The selected number 5 matches the [Item5] section written above.
    WriteText(app + "/setting.ini", "[DEFAULT]\nSelectItemNo=5\nSaveFolderType=0\n");
    // Read at real-time speed, a 4 s tone keeps each encode going for about 4 s, which leaves time
    // to kill it halfway.
    ASSERT_TRUE(MakeTone(dir.filePath("tone.flac"), 4));
    const QString log = qEnvironmentVariable("XDG_STATE_HOME") + "/Reelmorph/reelmorph.log";

    // Each value kills everything the one before it does and one group more.
    enum class Killed { Program, ProgramAndGuard, Everything };
    struct Case
    {
        const char* name;
        Killed killed;
    };
    const Case cases[] = {
        {"the program (its guard ends the steps)", Killed::Program},
        {"the program and its guard (the steps go on)", Killed::ProgramAndGuard},
        {"program, guard and steps at once, as a power cut", Killed::Everything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        const QStringList sources = {work.filePath("one.flac"), work.filePath("two.flac")};
        for (const QString& s : sources)
            ASSERT_TRUE(QFile::copy(dir.filePath("tone.flac"), s));
        // This file lies beside the output folder and was not written by the batch, so the cleanup
        // must leave it as it is; its text is checked at the end.
        WriteText(work.filePath("out.note"), "not listed");
        const QStringList args =
            QStringList{"--convert", "--jobs", "2", "--same-folder", "out"} + sources;
        const QStringList outputs = {work.filePath("out/one.wav"), work.filePath("out/two.wav")};

        QProcess first;
        first.start(app + "/reelmorph-cli", args);
        ASSERT_TRUE(first.waitForStarted());
        const pid_t program = pid_t(first.processId());
        // Both outputs must exist and both encoders must be alive; killing earlier would leave
        // fewer than the two half-written files that the message is expected to count.
        ASSERT_TRUE(testsupport::WaitFor([&] {
            return QFile::exists(outputs[0]) && QFile::exists(outputs[1]) &&
                   ChildrenOf(program, "ffmpeg").size() >= 2;
        }));
        ASSERT_EQ(ChildrenOf(program, "ffmpeg").size(), 2) << "ffmpeg did not start";
        QThread::msleep(500); // mid-encode, its inodes recorded
        const QList<pid_t> steps = ChildrenOf(program, "ffmpeg");
        // Linux cuts the command name in stat to 15 characters; "reelmorph-guard" has exactly 15,
        // so the full name still matches.
        const QList<pid_t> guard = ChildrenOf(program, "reelmorph-guard");
        ASSERT_EQ(guard.size(), 1);

        // Stopped first, so that none of them acts on the death of another.
        QList<pid_t> victims = {program};
        if (c.killed != Killed::Program)
            victims += guard;
        if (c.killed == Killed::Everything)
            victims += steps;
        for (const pid_t pid : victims)
            ::kill(pid, SIGSTOP);
        // SIGKILL also ends a stopped process, so no SIGCONT is needed in between.
        for (const pid_t pid : victims)
            ::kill(pid, SIGKILL);
        ASSERT_TRUE(first.waitForFinished(10000));
        // The half-written outputs are there, under their real names.
        EXPECT_TRUE(QFile::exists(outputs[0]));
        EXPECT_TRUE(QFile::exists(outputs[1]));

        QProcess again;
        again.start(app + "/reelmorph-cli", args);
        ASSERT_TRUE(again.waitForFinished(60000));
        const QString err = QString::fromUtf8(again.readAllStandardError());
        EXPECT_EQ(again.exitCode(), 0) << err.toStdString();
        // The count must be exactly one: a single message covers both files, not one message per
        // file.
        EXPECT_EQ(err.count("interrupted batch(es) cleaned up: 2 half-written output(s) removed"),
                  1)
            << err.toStdString();
        // These ids come from the first run. They matter most when program and guard were killed
        // but the steps were not: those encoders were still writing, and the next start has to end
        // them.
        for (const pid_t pid : steps)
            EXPECT_FALSE(IsRunning(pid)) << "a step of the killed batch still runs";
        // A full result holds 4 s * 8000 samples * 2 bytes = 64000 bytes of sound, so the limit of
        // 32000 is half of it. An output cut off after about half a second would have some 8000
        // bytes and fail.
        for (const QString& output : outputs)
            EXPECT_GT(QFileInfo(output).size(), 4 * 8000) << output.toStdString();
        EXPECT_EQ(ReadText(work.filePath("out.note")), "not listed");

        const QString record = ReadText(log);
        // Each source needs both entries: the interruption of the killed batch and the completed
        // conversion of the second start.
        for (const QString& s : sources) {
            EXPECT_TRUE(record.contains("[中断] " + s)) << record.toStdString();
            EXPECT_TRUE(record.contains("[変換完了] " + s)) << record.toStdString();
        }
        // Once the batch is done, no journal may remain next to the log, not even as a hidden
        // file.
        EXPECT_TRUE(QDir(QFileInfo(log).path())
                        .entryList(QDir::Files | QDir::Hidden)
                        .filter("journal")
                        .isEmpty());
        // All cases share this log path, so it is removed here; otherwise entries of one case
        // could satisfy the checks of the next.
        QFile::remove(log);
    }
}

} // namespace
