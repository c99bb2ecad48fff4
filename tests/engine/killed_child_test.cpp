// A step's child killed from outside (another program, the out-of-memory killer): the step
// fails, the file counts as failed, and the batch goes on with the next command and file.
#include "engine/batch_worker.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

using namespace engine_test;

namespace {

bool WaitFor(const std::function<bool()>& done, int msec = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > msec)
            return false;
        ::usleep(2000);
    }
    return true;
}

QString Quoted(const QString& path)
{
    return u'"' + path + u'"';
}

TEST(KilledChild, SigkillFromOutsideFailsTheStepAndTheBatchGoesOn)
{
    QTemporaryDir dir;
    CBatchState state;
    CRecordingView view(state);
    view.m_nMode = 1;
    view.m_strFolder = dir.path();
    view.m_nFormatNo = 2;
    const int nFdsBefore = OpenDescriptorCount();

    // The encoder marks each file as started and hangs until killed; the plain step after it
    // leaves a mark of its own, proving the batch reached it.
    const QStringList files = {dir.filePath("a.avi"), dir.filePath("b.avi")};
    for (const QString& file : files)
        WriteFile(file, "source");
    const QString catalogue = WriteCatalogue(
        dir.path(), 2,
        {FakeEncoder() + " \"--err=Duration: 00:00:10.00\\n\" \"--touch=<%OutputFile%>.started\" "
                         "--hang",
         FakeTool() + " \"--touch=<%OutputFile%>.next\""});

    CBatchWorker worker(view, state);
    ASSERT_TRUE(worker.Start(catalogue, files));
    for (const char* title : {"a", "b"}) {
        SCOPED_TRACE(title);
        const QString started = dir.filePath(QString::fromLatin1(title) + ".started");
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(started) && state.Process() > 0; }));
        const pid_t pid = state.Process();
        // Someone else's kill: the child alone, not its group, and no cancel flag.
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(dir.filePath(QString::fromLatin1(title) + ".next")); }));
    }
    ASSERT_TRUE(WaitFor([&] { return !worker.IsRunning(); }));
    worker.Reap();

    const QStringList statuses = view.Calls({"Status", "Title"});
    const QStringList perFile = {"Status 変換失敗", "Title Command1実行中", "Title Command1実行完了"};
    EXPECT_EQ(statuses, perFile + perFile + QStringList{"Status 完了! (2件失敗)"});
    EXPECT_EQ(view.Calls().last(2), (QStringList{"EnableControls 1", "BringToFront"}));
    EXPECT_EQ(state.Process(), 0);
    EXPECT_EQ(state.m_lCancel.load(), 0);
    EXPECT_TRUE(NoChildLeft());
    EXPECT_EQ(OpenDescriptorCount(), nFdsBefore);
}

} // namespace
