// What the desktop hears of a batch: a sleep inhibitor from logind while it runs and a
// notification when it ends. Against real dbus-daemons of the test's own (one standing in for
// the session bus, one for the system bus) with small stand-in services
// (tests/helpers/fake_desktop_bus) that record what they were asked.
#include "desktop_bus_support.h"
#include "ui/desktop_session.h"
#include "ui/dialog_texts.h"
#include "ui/reelmorph_dialog.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

using namespace bustest;

// The buses and services are shared by the whole suite, while the sandbox and m_dir are new for
// each test. The records therefore keep growing from test to test, and the tests compare counts
// taken before and after a run instead of expecting fixed totals.
class DesktopSessionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pDir = new QTemporaryDir;
        QDir(s_pDir->path()).mkpath("session");
        QDir(s_pDir->path()).mkpath("system");
        // The order matters: each bus needs its folder, and each service needs the address of a
        // running bus.
        s_pSessionBus = new PrivateBus(s_pDir->filePath("session"));
        s_pSystemBus = new PrivateBus(s_pDir->filePath("system"));
        s_pNotifications = new FakeService("notifications", s_pSessionBus->Address(),
                                           s_pDir->filePath("notifications.record"));
        s_pLogind =
            new FakeService("logind", s_pSystemBus->Address(), s_pDir->filePath("logind.record"));
    }
    static void TearDownTestSuite()
    {
        // Services go before the buses they are connected to, and the folder goes last because the
        // configurations, sockets and records lie in it.
        delete s_pLogind;
        delete s_pNotifications;
        delete s_pSystemBus;
        delete s_pSessionBus;
        delete s_pDir;
    }

    void SetUp() override
    {
        // A failed start leaves an empty address or a service that is not ready. Asserting here
        // keeps the test body from running against it.
        ASSERT_FALSE(s_pSessionBus->Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_FALSE(s_pSystemBus->Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(s_pNotifications->IsReady());
        ASSERT_TRUE(s_pLogind->IsReady());
        QDir().mkpath(m_dir.filePath("out"));
        // For a.avi the command creates out/a.out, the name the tests look for and remove.
        m_sandbox.WriteCatalogue(
            QStringLiteral("[Item0]\nTitle=Test>>Fake\nCommand0=%1\n")
                .arg(testsupport::HelperPath("fake_tool") + " \"--create=<%OutputFile%>.out\""));
        WriteSettings(QString());
    }

    // The extra text lands at the end of [DEFAULT], so it has to be whole lines, newline included.
    // Both values are filled in by one arg call, so a percent sign in the path is not taken for a
    // place marker.
    void WriteSettings(const QString& extra) const
    {
        m_sandbox.WriteSettings(
            QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\nSaveFolderPath=%1\n%2")
                .arg(m_dir.filePath("out"), extra));
    }

    QStringList Sources(const QStringList& names) const
    {
        QStringList paths;
        for (const QString& name : names) {
            paths.append(m_dir.filePath(name));
            uitest::WriteText(paths.last(), QStringLiteral("source"));
        }
        return paths;
    }

    // Starts a batch as a drop does, and waits for its worker to end (and the desktop
    // session to have done what the end asked).
    static bool RunBatch(ReelmorphDialog& dlg, const QStringList& files,
                         const std::function<void()>& whileRunning = {})
    {
        QList<QByteArray> paths;
        for (const QString& file : files)
            paths.append(QFile::encodeName(file));
        // The callback runs on this same thread right after the start, so it has to wait through
        // the event loop itself if it wants to see the batch move on.
        dlg.StartBatch(paths);
        if (whileRunning)
            whileRunning();
        if (!QTest::qWaitFor([&] { return !dlg.IsBatchRunning(); }, kWaitMsec))
            return false;
        // The worker's end does not mean that the desktop calls are done; callers read the
        // notification record without any further wait.
        dlg.desktopSession().Flush();
        return true;
    }

    // The fake logind notices a closed descriptor through its own event loop.
    static bool Released(int n)
    {
        // Compares the whole line, not a prefix: waiting for 1 is not satisfied by the release of
        // 11.
        return QTest::qWaitFor(
            [n] {
                return s_pLogind->Events("released")
                    .contains(QStringList{"released", QString::number(n)});
            },
            kWaitMsec);
    }

    static inline QTemporaryDir* s_pDir = nullptr;
    static inline PrivateBus* s_pSessionBus = nullptr;
    static inline PrivateBus* s_pSystemBus = nullptr;
    static inline FakeService* s_pNotifications = nullptr;
    static inline FakeService* s_pLogind = nullptr;

    uitest::Sandbox m_sandbox;
    QTemporaryDir m_dir;
};

TEST_F(DesktopSessionTest, ABatchHoldsOffSleepAndEndsWithANotification)
{
    const BusEnvironment env(s_pSessionBus->Address(), s_pSystemBus->Address());
    const QString started = m_dir.filePath("out/a-started");
    struct Case
    {
        const char* name;
        QStringList files;
        QString command; // empty: the fixture's (fails for a file whose output exists)
        QStringList notification;
    };
    // With the fixture's command a file fails if its output exists, and b.out is put there before
    // each case. So a and c alone give 2 converted, and a, b and c give 2 converted and 1 failed.
    // In the last case the first file hangs until the cancel, so none of the three is converted
    // and all 3 count as cancelled.
    const Case cases[] = {
        {"every file converted", {"a.avi", "c.avi"}, {}, NotifyEvent("変換完了", "変換済み 2件")},
        {"one failed",
         {"a.avi", "b.avi", "c.avi"},
         {},
         NotifyEvent("変換完了 (1件失敗)", "変換済み 2件、失敗 1件")},
        {"cancelled in the first of three",
         {"a.avi", "b.avi", "c.avi"},
         testsupport::HelperPath("fake_tool") + " \"--touch=<%OutputFile%>-started\" --hang",
         NotifyEvent("キャンセルしました", "変換済み 0件、キャンセル 3件")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Outputs left by the case before would make the same files fail in this one.
        QDir(m_dir.filePath("out")).removeRecursively();
        QDir().mkpath(m_dir.filePath("out"));
        uitest::WriteText(m_dir.filePath("out/b.out"), QStringLiteral("an earlier output"));
        // The replaced catalogue stays in place for later cases, so a case with a command of its
        // own has to come after those that use the fixture's.
        if (!c.command.isEmpty())
            m_sandbox.WriteCatalogue(
                QStringLiteral("[Item0]\nTitle=Test>>Fake\nCommand0=%1\n").arg(c.command));
        const int inhibitsBefore = int(s_pLogind->Events("inhibit").size());
        const int notificationsBefore = int(s_pNotifications->Events("notify").size());
        ReelmorphDialog dlg(m_sandbox.CatalogPath());
        dlg.show();

        // An ASSERT that fails in the callback leaves just the callback. RunBatch then still waits
        // for the batch, and a hanging command that was not cancelled makes it return false after
        // the time limit.
        ASSERT_TRUE(RunBatch(dlg, Sources(c.files), [&] {
            if (c.command.isEmpty())
                return;
            // While the step runs, the inhibitor is taken and still held.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, kWaitMsec));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return s_pLogind->Events("inhibit").size() == inhibitsBefore + 1; },
                kWaitMsec));
            // Gives a release that comes too early the time to reach the record. Earlier cases
            // waited for theirs, so with 2 inhibitors before, the record should now show 3 taken
            // and 2 released.
            QTest::qWait(50);
            EXPECT_EQ(s_pLogind->Events("released").size(), inhibitsBefore);
            dlg.OnCloseButton(); // キャンセル
        }));

        const QList<QStringList> inhibits = s_pLogind->Events("inhibit");
        ASSERT_EQ(inhibits.size(), inhibitsBefore + 1);
        EXPECT_EQ(inhibits.last(), InhibitEvent(inhibitsBefore + 1));
        EXPECT_TRUE(Released(inhibitsBefore + 1));
        const QList<QStringList> notifications = s_pNotifications->Events("notify");
        ASSERT_EQ(notifications.size(), notificationsBefore + 1);
        EXPECT_EQ(notifications.last(), c.notification);
    }
}

// The key is matched whatever its spacing, and a missing key behaves like Notify=1.
TEST_F(DesktopSessionTest, NotifyZeroSendsNothingAndTheKeyIsNeverWritten)
{
    const BusEnvironment env(s_pSessionBus->Address(), s_pSystemBus->Address());
    struct Case
    {
        QString setting; // the line in [DEFAULT], or empty for none
        // How many notifications the case adds, 0 or 1. The loop's local of the same name is the
        // count in the record before the run.
        int notificationsBefore;
    };
    const Case cases[] = {{"Notify=0", 0}, {"Notify=1", 1}, {"", 1}, {"notify = 0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        WriteSettings(c.setting.isEmpty() ? QString() : c.setting + u'\n');
        const int inhibitsBefore = int(s_pLogind->Events("inhibit").size());
        const int notificationsBefore = int(s_pNotifications->Events("notify").size());
        QFile::remove(m_dir.filePath("out/a.out"));
        {
            // The dialog is gone before the settings file is read below, so whatever it writes on
            // closing is checked too.
            ReelmorphDialog dlg(m_sandbox.CatalogPath());
            dlg.show();
            ASSERT_TRUE(RunBatch(dlg, Sources({"a.avi"})));
        }
        EXPECT_EQ(s_pNotifications->Events("notify").size(),
                  notificationsBefore + c.notificationsBefore);
        EXPECT_TRUE(Released(inhibitsBefore + 1)); // the inhibitor does not depend on the key

        // The file keeps its own line, or gets none.
        QStringList lines;
        // Lines are found trimmed and in any case but compared as they stand, so "notify = 0" must
        // come back with its spaces. A line rewritten as Notify=0 or a second one added would fail
        // the comparison.
        for (const QString& line : uitest::ReadText(m_sandbox.SettingsPath()).split(u'\n'))
            if (line.trimmed().startsWith(QStringLiteral("notify"), Qt::CaseInsensitive))
                lines.append(line);
        EXPECT_EQ(lines, c.setting.isEmpty() ? QStringList() : QStringList{c.setting});
    }
}

TEST_F(DesktopSessionTest, WithoutABusOrServiceTheBatchEndsAsUsual)
{
    QTemporaryDir empty;
    QDir(empty.path()).mkpath("session");
    QDir(empty.path()).mkpath("system");
    const PrivateBus bareSession(empty.filePath("session"));
    const PrivateBus bareSystem(empty.filePath("system"));
    ASSERT_FALSE(bareSystem.Address().isEmpty());
    // A path in the test's own folder where no socket is created, so connecting to it fails.
    const QString nowhere = QStringLiteral("unix:path=") + empty.filePath("no-bus");
    struct Case
    {
        const char* name;
        QString session, system;
    };
    // The empty session address makes BusEnvironment unset the variable. The last case has running
    // buses on which no FakeService was started.
    const Case cases[] = {
        {"addresses with no bus behind them", nowhere, nowhere},
        {"no session address and no user bus", QString(), nowhere},
        {"buses without the services", bareSession.Address(), bareSystem.Address()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so the previous addresses are back before the next case sets its
        // own.
        const BusEnvironment env(c.session, c.system);
        QFile::remove(m_dir.filePath("out/a.out"));
        QElapsedTimer timer;
        qint64 batchMsec = 0;
        {
            ReelmorphDialog dlg(m_sandbox.CatalogPath());
            dlg.show();
            timer.start();
            ASSERT_TRUE(RunBatch(dlg, Sources({"a.avi"})));
            batchMsec = timer.elapsed();
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("完了! - リールモーフ v1.4"));
            EXPECT_TRUE(QFile::exists(m_dir.filePath("out/a.out")));
        }
        // The desktop calls alone, on the session's thread: taking and releasing the
        // inhibitor and the notification, waited for to their end.
        QElapsedTimer desktop;
        desktop.start();
        {
            DesktopSession session;
            session.BatchStarted();
            BatchSummary summary;
            // Finished marks an end to be announced, so the notification is part of what is timed;
            // a summary with its default end stands for a stop, as in the next test.
            summary.end = BatchSummary::End::Finished;
            session.BatchEnded(summary);
            session.Flush();
        }
        // The times are printed for the reader and not checked against a limit.
        std::printf("%s: batch %lld ms until the window was gone %lld ms; the desktop calls of "
                    "a batch alone %lld ms\n",
                    c.name, static_cast<long long>(batchMsec),
                    static_cast<long long>(timer.elapsed()),
                    static_cast<long long>(desktop.elapsed()));
    }
}

// Covers two ways for a batch to end without news: BatchEnded with a summary whose end is left at
// its default, and the session's destruction while a batch is still on.
TEST_F(DesktopSessionTest, AStopOrAnEndedSessionReleasesTheInhibitorAndTellsNothing)
{
    const BusEnvironment env(s_pSessionBus->Address(), s_pSystemBus->Address());
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped batch" : "session ended mid-batch");
        const int inhibitsBefore = int(s_pLogind->Events("inhibit").size());
        const int notificationsBefore = int(s_pNotifications->Events("notify").size());
        {
            DesktopSession session;
            session.BatchStarted();
            // After the flush the inhibit call has been answered, so the record is read at once
            // without a wait.
            session.Flush();
            ASSERT_EQ(s_pLogind->Events("inhibit").size(), inhibitsBefore + 1);
            if (stopped) {
                BatchSummary summary; // a stop: the window stays busy, no end to announce
                summary.files = 2;
                summary.failed = 2;
                session.BatchEnded(summary);
                session.Flush();
                // Checked inside the scope, since the destructor releases the inhibitor as well
                // and would hide a BatchEnded that did not.
                EXPECT_TRUE(Released(inhibitsBefore + 1)); // while the window lives on
            }
        }
        // For the stopped batch this line is already in the record and returns at once; for the
        // other one it is the destructor's release that is awaited.
        EXPECT_TRUE(Released(inhibitsBefore + 1));
        EXPECT_EQ(s_pNotifications->Events("notify").size(), notificationsBefore);
    }
}

} // namespace
