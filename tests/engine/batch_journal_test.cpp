// The batch journal: what a running batch keeps on disk, and the recovery after a batch whose
// program died without ending it.
#include "engine/batch_journal.h"
#include "engine/journal_recovery.h"
#include "engine_test_support.h"
#include "platform/child_process.h"
#include "platform/process_identity.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

using namespace engine_test;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison. Missing and empty files look alike here, which is why the tests check existence
// separately.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Reads the file afresh on each call, so a test sees what is on disk at that moment, even while
// the BatchJournal that writes it is still open.
std::optional<JournalContents> ReadJournal(const QString& path)
{
    return ParseJournal(ReadBytesFile(QFile::encodeName(path)));
}

// Takes device and inode with lstat, so a link would be recorded as itself and not as its target.
// The file must exist already. A failed ASSERT returns from this helper only: the calling test
// goes on with the path unrecorded.
void Appeared(BatchJournal& journal, int file, int step, const QString& path)
{
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    journal.PathAppeared(file, step, QFile::encodeName(path), st.st_dev, st.st_ino);
}

QByteArray B(const QString& path)
{
    return QFile::encodeName(path);
}

// Three files and one waiting file cover the states a dead batch can leave: b ended, a was cut in
// its step, c and the waiting file never started. The journal lives in an inner block, and
// recovery is tried once inside it, under the lock, and twice after it.
TEST(BatchJournal, RecoveryEndsTheCutStepRemovesOnlyItsOwnOutputsAndLogsTheBatch)
{
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    const QString log = dir.filePath("state/reelmorph.log");
    for (const char* name : {"a.avi", "b.avi", "c.avi"})
        WriteFile(dir.filePath(name), "source");
    const QList<QByteArray> files = {B(dir.filePath("a.avi")), B(dir.filePath("b.avi")),
                                     B(dir.filePath("c.avi"))};
    const QList<QByteArray> waiting = {B(dir.filePath("w 1.avi"))};
    // The last list runs parallel to the files, one entry per index, so "Clips/Sub" at index 2
    // belongs to c.avi. An empty entry means that the file has no tree folder.
    const JournalHeader header{3,
                               "動画 >> MP4",
                               {"ffmpeg -i x y", "true"},
                               {SaveFolderMode::ChosenFolder, dir.path()},
                               files,
                               {"", "", "Clips/Sub"}}; // c.avi was found in a dropped folder

    // A step process that outlives its program, in a group of its own as a step's is.
    platform::ChildProcess step;
    // Sleeps far longer than the ten seconds the test later waits, so an end within that wait must
    // come from the recovery.
    ASSERT_TRUE(step.Start({"sleep", "60"}, platform::ChildProcess::Output::Null).has_value());
    // Pids are reused, so a pid names one process for certain only together with its start time.
    // The value is kept here to compare with what the journal records.
    const std::optional<quint64> stepStart = platform::ProcessStartTime(step.Pid());

    QString path;
    {
        BatchJournal journal(state, header);
        ASSERT_TRUE(journal.IsOpen()) << journal.Trouble().toStdString();
        path = journal.Path();
        // The host name in the file name is what later tells this host's journal from the copy
        // made under another name.
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(
            "journal-" + QString::fromUtf8(platform::HostName()) + '-'));
        journal.SetWaiting({B(dir.filePath("old.avi"))});
        journal.SetWaiting(waiting); // the last list counts

        // b: converted; its output stays.
        journal.StepStarting(1, 0, {B(dir.filePath("b.mp4"))});
        // The step is announced with its possible outputs before the file exists, and the inode
        // follows once the file is there. A crash between the two leaves a listed path without an
        // inode.
        WriteFile(dir.filePath("b.mp4"), "whole");
        Appeared(journal, 1, 0, dir.filePath("b.mp4"));
        journal.StepEnded(1, 0, StepEnd::Succeeded);
        FileRecord done;
        done.source = files[1];
        done.result = FileResult::Converted;
        journal.FileEnded(1, done);

        // a: cut while its step writes; one listed path never appeared, one was replaced by
        // someone else's file after the step had made it.
        journal.StepStarting(
            0, 0, {B(dir.filePath("a.mp4")), B(dir.filePath("a.log")), B(dir.filePath("a.txt"))});
        journal.StepProcess(0, 0, step.Pid());
        WriteFile(dir.filePath("a.mp4"), "half");
        Appeared(journal, 0, 0, dir.filePath("a.mp4"));
        WriteFile(dir.filePath("a.txt"), "ours");
        Appeared(journal, 0, 0, dir.filePath("a.txt"));
        // Renaming keeps the inode, so the recorded one now belongs to moved.txt. As that file
        // still exists, its inode cannot be given to the new a.txt, and the mismatch is certain.
        ASSERT_TRUE(QFile::rename(dir.filePath("a.txt"), dir.filePath("moved.txt")));
        WriteFile(dir.filePath("a.txt"), "theirs");

        const std::optional<JournalContents> contents = ReadJournal(path);
        ASSERT_TRUE(contents.has_value());
        EXPECT_EQ(contents->header.itemNo, 3);
        EXPECT_EQ(contents->header.formatTitle, header.formatTitle);
        EXPECT_EQ(contents->header.commands, header.commands);
        EXPECT_EQ(contents->header.output, header.output);
        EXPECT_EQ(contents->header.files, files);
        EXPECT_EQ(contents->header.treeFolders, header.treeFolders);
        EXPECT_EQ(contents->waiting, waiting);
        // Steps stand in the order they started, not by file number: index 0 is b's and index 1 is
        // a's. Two inodes for three listed paths, since a.log never appeared.
        ASSERT_EQ(contents->steps.size(), 2);
        EXPECT_EQ(contents->steps[1].pid, step.Pid());
        EXPECT_EQ(contents->steps[1].startTime, stepStart.value_or(0));
        EXPECT_EQ(contents->steps[1].inodes.size(), 2);

        // While its batch runs (its lock held), no other start touches it.
        EXPECT_TRUE(RecoverJournals(state, log).isEmpty());
        EXPECT_TRUE(QFile::exists(dir.filePath("a.mp4")));
        // A wait of zero only polls: the step must still be running, so the attempt under the lock
        // ended nothing.
        EXPECT_FALSE(step.WaitForEnd(0));
    } // the program dies: the journal stays, unlocked
    ASSERT_TRUE(QFile::exists(path));
    {
        // A record torn by the end of the program is not read.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("fileend 0 0 0 0 - -");
    }
    // Another host's journal in the same (shared) folder is not this host's business.
    const QString foreign = state + "/journal-elsewhere.example-1-1.txt";
    // The content is the same, so only the name sets the copy apart. If it were read, a second
    // batch would be recovered.
    ASSERT_TRUE(QFile::copy(path, foreign));

    const QList<RecoveredBatch> recovered = RecoverJournals(state, log);
    ASSERT_EQ(recovered.size(), 1);
    const RecoveredBatch& r = recovered.first();
    // Only a's step counts: b's was recorded as ended, and a's process is still alive at this
    // point.
    EXPECT_EQ(r.endedSteps, 1);
    EXPECT_TRUE(step.WaitForEnd(10000));
    // a.mp4 still has its recorded inode and goes; a.txt has another one and stays. a.log was
    // listed but never made, so it is in neither list.
    EXPECT_EQ(r.removed, QList<QByteArray>{B(dir.filePath("a.mp4"))});
    EXPECT_EQ(r.leftAlone, QList<QByteArray>{B(dir.filePath("a.txt"))});
    EXPECT_EQ(r.cut, 1);
    // The cut file comes first, then the file not started, then the waiting list. b is absent
    // because its end was recorded.
    EXPECT_EQ(r.rest, (QList<QByteArray>{files[0], files[2], waiting[0]}));
    // Converted again, c.avi's outputs repeat its tree as the first run's would have.
    EXPECT_EQ(r.restTreeFolders, (QList<QByteArray>{"", "Clips/Sub", ""}));
    EXPECT_EQ(r.header.itemNo, 3);
    EXPECT_EQ(r.header.output, header.output);

    EXPECT_FALSE(QFile::exists(dir.filePath("a.mp4")));
    EXPECT_EQ(ReadText(dir.filePath("a.txt")), "theirs");
    EXPECT_EQ(ReadText(dir.filePath("moved.txt")), "ours"); // not listed: never touched
    EXPECT_EQ(ReadText(dir.filePath("b.mp4")), "whole");
    for (const char* name : {"a.avi", "b.avi", "c.avi"})
        EXPECT_EQ(ReadText(dir.filePath(name)), "source");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(foreign));

    // The closing counts cover the waiting file too: one converted (b), one cut (a) and two not
    // run (c and "w 1").
    const QString record = ReadText(log);
    for (const QString& line :
         QStringList{"=== " /* header */, "変換形式: 動画 >> MP4",
                     "[中断] " + dir.filePath("a.avi"), "[変換完了] " + dir.filePath("b.avi"),
                     "[未実行] " + dir.filePath("c.avi"), "[未実行] " + dir.filePath("w 1.avi"),
                     "途中の出力を削除しました: " + dir.filePath("a.mp4"),
                     "別のファイルのため残しました: " + dir.filePath("a.txt"),
                     "=== 結果: 変換完了 1件, 失敗 0件, キャンセル 0件, 中断 1件, 未実行 2件"})
        EXPECT_TRUE(record.contains(line)) << line.toStdString() << "\n" << record.toStdString();

    // Once only.
    EXPECT_TRUE(RecoverJournals(state, log).isEmpty());
}

// The encoder hangs, so the batch stays inside its first step until the cancel, and the test
// thread can read the journal while the runner writes it.
TEST(BatchJournal, TheRunnerKeepsTheJournalWhileTheBatchRunsAndRemovesItAtTheEnd)
{
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    WriteFile(dir.filePath("in.avi"), "source");
    const QString catalogue = WriteCatalogue(
        dir.path(), 2,
        {FakeEncoder() + " \"--err=Duration: 00:00:10.00\\n\" --output \"<%OutputFile%>.mp4\" "
                         "\"--pid=<%OutputFile%>.pid\" --hang"});
    RecordingView view;
    view.SetMode(1);
    view.m_folder = dir.filePath("out");
    QDir().mkpath(view.m_folder);
    view.m_formatNo = 2;
    BatchPlan plan = WindowPlan(view, catalogue, {B(dir.filePath("in.avi"))});
    BatchJournal journal(state, {2, plan.formatTitle, plan.commands, plan.output, plan.files, {}});
    ASSERT_TRUE(journal.IsOpen());
    const QString path = journal.Path();
    // Set before the runner is built from the plan. The plan holds only a pointer, so the journal
    // is declared ahead of the runner and outlives it.
    plan.journal = &journal;
    PresentingObserver observer(view);
    BatchRunner runner(plan, observer);
    std::thread thread([&] { runner.Run(); });

    // The output's inode is recorded while the step runs, with the step's process before it.
    const QByteArray output = B(dir.filePath("out/in.mp4"));
    // No readable journal, no step yet and no inode yet all count as "not recorded", so the wait
    // goes on through each of these early states.
    auto recorded = [&]() -> std::optional<JournalStep> {
        const std::optional<JournalContents> c = ReadJournal(path);
        if (!c || c->steps.isEmpty() || c->steps[0].inodes.isEmpty())
            return std::nullopt;
        return c->steps[0];
    };
    (void)testsupport::WaitFor([&] { return recorded().has_value(); });
    // Whether the step was found is asserted only after the join. An ASSERT that returned earlier
    // would destroy a joinable std::thread, which terminates the whole program.
    const std::optional<JournalStep> step = recorded();
    // The recorded pid is the step helper's, the step's parent: ending it ends the step and
    // all the step started.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return !ReadBytesFile(B(dir.filePath("out/in.pid"))).isEmpty(); }));
    const QByteArray stepPid = ReadBytesFile(B(dir.filePath("out/in.pid"))).trimmed();
    const QByteArray stat = ReadBytesFile("/proc/" + stepPid + "/stat");
    // The program name in a stat line stands in parentheses and may itself hold spaces or
    // parentheses, so the fields are counted from the last ")". In "812 (a b) S 811 ..." the rest
    // splits into "S", "811", and index 1 is the parent. It must be read before the cancel, while
    // the process exists.
    const QByteArray stepParent = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1);
    runner.Cancel();
    thread.join();
    ASSERT_TRUE(step.has_value());
    EXPECT_TRUE(step->candidates.contains(output));
    EXPECT_EQ(step->inodes[0].path, output);
    EXPECT_GT(step->pid, 0);
    EXPECT_EQ(QByteArray::number(step->pid), stepParent);
    EXPECT_GT(step->startTime, 0u);

    EXPECT_FALSE(QFile::exists(path));
    // Hidden files are listed too, so a leftover under a dotted name would also be seen.
    EXPECT_TRUE(QDir(state).entryList(QDir::Files | QDir::Hidden).filter("journal").isEmpty());
}

// A regular file stands where a folder is needed, so the state folder cannot be made whatever
// rights the test runs with.
TEST(BatchJournal, AJournalThatCannotBeWrittenNeverStopsTheBatch)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("in.avi"), "source");
    WriteFile(dir.filePath("blocker"), "a file where the state folder would be");
    const QString catalogue =
        WriteCatalogue(dir.path(), 2, {FakeTool() + " --output \"<%OutputFile%>.out\""});
    RecordingView view;
    view.SetMode(1);
    view.m_folder = dir.path();
    view.m_formatNo = 2;
    BatchPlan plan = WindowPlan(view, catalogue, {B(dir.filePath("in.avi"))});
    BatchJournal journal(dir.filePath("blocker/state"),
                         {2, plan.formatTitle, plan.commands, plan.output, plan.files, {}});
    EXPECT_FALSE(journal.IsOpen());
    // The runner gets the journal that failed to open, not a null pointer, so its calls on a
    // closed journal are exercised too.
    plan.journal = &journal;
    PresentingObserver observer(view);
    const BatchSummary summary = BatchRunner(plan, observer).Run();
    EXPECT_EQ(summary.converted, 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("in.out")));
    const QString record = observer.Ended().recordText;
    // One note for the whole batch, however many journal calls were made during it.
    EXPECT_EQ(record.count("※ 中断に備える記録を書けませんでした"), 1) << record.toStdString();
}

} // namespace
