// The headless batch's threads in this process, with fake programs: which files may run
// together, and a cancel from another thread.
#include "cli/console_report.h"
#include "cli/headless_batch.h"
#include "engine/engine_test_support.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <thread>

using namespace engine_test;

namespace {

// Each test gets its own temporary directory, removed with its contents when the fixture goes. The
// destructor body runs before the members are destroyed, so the null stream is closed first.
class HeadlessRunnerTest : public ::testing::Test
{
protected:
    // Writes one small source file per name straight into the temporary directory and lists the
    // paths in the given order; outputs go to its "out" subfolder, so they never mix with the
    // inputs.
    HeadlessBatch Batch(const QStringList& commands, const QStringList& names, int jobs)
    {
        HeadlessBatch batch;
        batch.choice.saveFolderMode = SaveFolderMode::ChosenFolder; // one output folder for all
        batch.choice.saveFolder = m_dir.filePath("out");
        QDir().mkpath(batch.choice.saveFolder);
        batch.commands = commands;
        for (const QString& name : names) {
            batch.files.append(m_dir.filePath(name).toUtf8());
            WriteFile(m_dir.filePath(name), "source");
        }
        batch.jobs = jobs;
        return batch;
    }

    QTemporaryDir m_dir;
    std::FILE* m_null = std::fopen("/dev/null", "w");
    ~HeadlessRunnerTest() override { std::fclose(m_null); }
};

TEST_F(HeadlessRunnerTest, FilesWithOneOutputBaseWaitForEachOther)
{
    // The first command fails when a file with the same output base is running; the record
    // shows which files ran, and how often.
    const QString record = m_dir.filePath("record");
    // The marker exists from the first step until the rm of the second, so it covers the whole run
    // of a file and not just one step. The 150 ms sleep keeps it there long enough for an overlap
    // to show.
    const QStringList commands = {FakeTool() + " --create=\"<%OutputFile%>.running\" --record=" +
                                      record + " --sleep=150 \"<%InputFile%>\"",
                                  "rm \"<%OutputFile%>.running\""};
    // Three of the six names share the base "a". With four jobs, simply taking the first four
    // would run a.mp4 and a.mov together, and the second --create would fail.
    const QStringList names = {"a.mp4", "a.mov", "b.mp4", "c.mp4", "a.mkv", "d.mp4"};
    const HeadlessBatch batch = Batch(commands, names, 4);
    ConsoleReport report(m_null, false, 4, int(names.size()));
    HeadlessRunner runner(batch, report);
    EXPECT_EQ(runner.Run(), 0);

    QList<QByteArray> inputs;
    // The command line puts the input path last, so the last recorded argument tells which file
    // the step ran for.
    for (const QList<QByteArray>& args : ReadRecordBytes(record))
        inputs.append(args.last());
    // With several jobs the order of the records is not fixed, so both lists are sorted before
    // they are compared.
    std::sort(inputs.begin(), inputs.end());
    QList<QByteArray> expected = batch.files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(inputs, expected); // each once, none skipped
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(HeadlessRunnerTest, TheTerminalLineShowsTheEncodersSpeedAndTimeLeft)
{
    // ffmpeg's own speed and the media time left: 6 s of media at 2.5x is 0:02 to go.
    const QStringList commands = {FakeEncoder() + " '--err=Duration: 00:00:10.00\\n' --drained"
                                                  " --sleep=400"
                                                  " '--err=frame=1 size=1kB time=00:00:04.00 "
                                                  "bitrate=1k speed=2.5x \\r' --sleep=700"};
    // The fake log gives 4 s done out of 10 s, hence 40%; the remaining 6 s / 2.5 = 2.4 s appears
    // as 0:02.
    const HeadlessBatch batch = Batch(commands, {"a.mp4"}, 1);
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
        // The inner scope destroys the runner and the report before the stream is rewound, so
        // neither can write to it while it is read back.
        ConsoleReport report(terminal, true, 1, 1);
        HeadlessRunner runner(batch, report);
        EXPECT_EQ(runner.Run(), 0);
    }
    std::rewind(terminal);
    QByteArray shown;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, terminal)) > 0;)
        shown.append(buffer, qsizetype(n));
    std::fclose(terminal);
    const QString text = QString::fromUtf8(shown);
    EXPECT_TRUE(text.contains(QStringLiteral("a.mp4   40%  2.50x"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("0:02"))) << text.toStdString();
}

TEST_F(HeadlessRunnerTest, CancelKillsEveryRunningStepAndStartsNoMore)
{
    // The first step never ends by itself, so only the cancel can end the batch; a ".second" file
    // would prove that a killed file went on to its next step.
    const QStringList commands = {FakeTool() + " --touch=\"<%OutputFile%>.started\" --hang",
                                  FakeTool() + " --touch=\"<%OutputFile%>.second\""};
    const HeadlessBatch batch = Batch(commands, {"a", "b", "c", "d"}, 2);
    ConsoleReport report(m_null, false, 2, 4);
    HeadlessRunner runner(batch, report);
    // Starts at a value that is neither result checked in these tests. The batch thread writes it,
    // so it may be read only after the join.
    int status = -1;
    std::thread batchThread([&] { status = runner.Run(); });

    const QString out = batch.choice.saveFolder;
    auto started = [&] {
        return int(QFile::exists(out + "/a.started")) + int(QFile::exists(out + "/b.started"));
    };
    // A plain EXPECT, because the test must reach Cancel and join even after a timeout: returning
    // early would destroy a joinable std::thread, which terminates the process.
    EXPECT_TRUE(testsupport::WaitFor([&] { return started() == 2; })) << started() << " started";
    runner.Cancel();
    batchThread.join();

    EXPECT_EQ(status, 1);
    EXPECT_TRUE(runner.Cancelled());
    // The first two names cover the next step of the files that were running, the last two the
    // files still waiting for a free job.
    for (const char* name : {"a.second", "b.second", "c.started", "d.started"})
        EXPECT_FALSE(QFile::exists(out + "/" + name)) << name;
    EXPECT_TRUE(NoChildLeft());
}

} // namespace
