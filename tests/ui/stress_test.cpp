// The window under many batches with a fake encoder: cancelled at random moments, or closed
// while a step runs. After each, the window is idle, every child is reaped and killed, and at
// the end no descriptor is left open. The random moments come from a seed that is printed
// (and recorded in the test's XML output); REELMORPH_STRESS_SEED replays a run.
#include "engine/engine_test_support.h"
#include "support/paths.h"
#include "support/wait.h"
#include "ui/dialog_texts.h"
#include "ui/reelmorph_dialog.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>

using testsupport::WaitFor;
using uitest::Control;
using uitest::DropFiles;

namespace {

// The seed of this run: REELMORPH_STRESS_SEED when set, else the clock.
unsigned StressSeed(::testing::Test& test)
{
    unsigned seed = 0;
    if (const char* text = std::getenv("REELMORPH_STRESS_SEED"))
        seed = unsigned(std::strtoul(text, nullptr, 10));
    else
        seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    test.RecordProperty("seed", std::to_string(seed));
    std::cout << "stress seed " << seed << " (REELMORPH_STRESS_SEED=" << seed << " replays it)"
              << std::endl;
    return seed;
}

// The descriptors open now, once Qt's shared thread pool has let its threads go: the raster
// engine hands parts of each paint to that pool, and on a busy machine it starts more threads
// (each with an eventfd of its own) that only expire after 30 s idle.
QStringList SettledDescriptors()
{
    QThreadPool::globalInstance()->waitForDone();
    return engine_test::OpenDescriptors();
}

// Empty when every descriptor open now was already open in `before`, whatever closed meanwhile.
QStringList NewDescriptors(const QStringList& before)
{
    QStringList opened;
    for (const QString& fd : SettledDescriptors())
        if (!before.contains(fd))
            opened << fd;
    return opened;
}

class StressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two files; per file an encoder that reports a duration and a position between short
        // sleeps, then a plain step. A batch left alone takes about 150 ms.
        const QString encoder = testsupport::HelperPath("fake_ffmpeg");
        const QString tool = testsupport::HelperPath("fake_tool");
        sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Fake>>Out\n"
                                              "Command0=%1 \"--err=Duration: 00:00:01.00\\n\" "
                                              "--sleep=20 \"--err=frame=1 size=1kB "
                                              "time=00:00:00.50 \\n\" --sleep=30 --exit=0\n"
                                              "Command1=%2 --sleep=10 --exit=0\n")
                                   .arg(encoder, tool));
        sandbox.WriteSettings(QStringLiteral("[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\n"
                                             "SaveFolderPath=%1\n")
                                  .arg(m_files.path()));
        for (const char* name : {"a.avi", "b.avi"}) {
            const QString path = m_files.filePath(QString::fromLatin1(name));
            engine_test::WriteFile(path, "source");
            m_sources << path;
        }
    }

    // Idle as the user sees it: the button closes, drops are taken, the lists are usable.
    static void ExpectIdle(ReelmorphDialog& dlg)
    {
        EXPECT_EQ(Control<QPushButton>(dlg, ui::kIdOk)->text(), QStringLiteral("終了"));
        EXPECT_FALSE(dlg.dropTarget().IsBusy());
        EXPECT_TRUE(Control(dlg, ui::kIdListFormat)->isEnabled());
    }

    uitest::Sandbox sandbox;
    QTemporaryDir m_files;
    QStringList m_sources;
};

TEST_F(StressTest, TwoHundredBatchesCancelledAtRandomMoments)
{
    std::mt19937 random(StressSeed(*this));
    // From at once to a little after the batch would have ended on its own.
    std::uniform_int_distribution<int> delayMs(0, 200);

    uitest::ModalWatcher watcher;
    ReelmorphDialog dlg(sandbox.CatalogPath());
    dlg.show();
    QPushButton* button = Control<QPushButton>(dlg, ui::kIdOk);
    ASSERT_NE(button, nullptr);

    // One batch to the end first, so whatever the window opens once (and keeps) is open
    // before the descriptors are counted.
    DropFiles(dlg, m_sources);
    ASSERT_TRUE(WaitFor([&] { return dlg.IsBatchRunning(); }));
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsBatchRunning(); }));
    const QStringList fdsBefore = SettledDescriptors();

    QElapsedTimer total;
    total.start();
    int cancelledInStep = 0, cancelledBetween = 0, endedFirst = 0;
    qint64 longestEndMs = 0;
    for (int n = 0; n < 200; ++n) {
        const int delay = delayMs(random);
        SCOPED_TRACE(
            QStringLiteral("batch %1, cancel after %2 ms").arg(n).arg(delay).toStdString());
        DropFiles(dlg, m_sources);
        ASSERT_TRUE(WaitFor([&] { return dlg.IsBatchRunning(); }));
        // The moment counts from when the window shows the batch as running.
        ASSERT_TRUE(WaitFor([&] {
            return button->text() == QString::fromUtf8(ui::kTextCancel) || !dlg.IsBatchRunning();
        }));
        QTest::qWait(delay);

        // The user's click: only while the button offers to cancel (a click on "終了" would
        // close the window).
        if (button->text() == QString::fromUtf8(ui::kTextCancel)) {
            const bool inStep = dlg.batchController().RunningStepPid() > 0;
            button->click();
            ++(inStep ? cancelledInStep : cancelledBetween);
            // Idle at once, before the worker has ended.
            ExpectIdle(dlg);
        } else {
            ++endedFirst;
        }

        QElapsedTimer end;
        end.start();
        // Generous: a cancelled worker ends within one poll of its child.
        ASSERT_TRUE(WaitFor([&] { return !dlg.IsBatchRunning(); }))
            << "the worker did not end: deadlock?";
        longestEndMs = std::max(longestEndMs, end.elapsed());
        ExpectIdle(dlg);
        EXPECT_EQ(dlg.batchController().RunningStepPid(), 0);
        EXPECT_TRUE(engine_test::NoChildLeft());
        EXPECT_TRUE(dlg.isVisible());
        if (HasFailure())
            break;
    }
    const qint64 totalMs = total.elapsed();
    std::printf("200 batches in %lld ms: %d cancelled in a step, %d between steps, %d ended "
                "first; longest end after cancel %lld ms\n",
                static_cast<long long>(totalMs), cancelledInStep, cancelledBetween, endedFirst,
                static_cast<long long>(longestEndMs));
    EXPECT_GT(cancelledInStep, 0);
    EXPECT_TRUE(watcher.records.isEmpty()) << "a message box came up";
    // The last worker thread has reported its end but may still be tearing down what Qt gave
    // it; a leak stays, a thread's teardown does not.
    EXPECT_TRUE(WaitFor([&] { return NewDescriptors(fdsBefore).isEmpty(); }))
        << "left open: " << NewDescriptors(fdsBefore).join(QStringLiteral(", ")).toStdString();
}

TEST_F(StressTest, FiftyClosesWhileAStepRuns)
{
    sandbox.WriteCatalogue(QStringLiteral("[Item0]\nTitle=Fake>>Hang\nCommand0=%1 --hang\n")
                               .arg(testsupport::HelperPath("fake_ffmpeg")));
    const std::function<void(ReelmorphDialog&)> closes[] = {
        [](ReelmorphDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](ReelmorphDialog& d) { d.reject(); },
        [](ReelmorphDialog& d) {
            Control<QPushButton>(d, ui::kIdOk)->click(); // cancels
            Control<QPushButton>(d, ui::kIdOk)->click(); // closes once the batch has ended
        },
    };
    {
        // Whatever the first window opens once (fonts, the platform plugin) stays open.
        ReelmorphDialog warm(sandbox.CatalogPath());
        warm.show();
        QCoreApplication::processEvents();
        // So does the D-Bus library's own thread, which a batch's first desktop call starts.
        warm.desktopSession().BatchStarted();
        warm.desktopSession().BatchEnded(BatchSummary());
        warm.desktopSession().Flush();
    }
    const QStringList fdsBefore = SettledDescriptors();
    QElapsedTimer total;
    total.start();
    qint64 longestCloseMs = 0;
    for (int n = 0; n < 50; ++n) {
        SCOPED_TRACE(n);
        pid_t child = 0;
        QElapsedTimer closing;
        {
            ReelmorphDialog dlg(sandbox.CatalogPath());
            dlg.show();
            DropFiles(dlg, m_sources);
            ASSERT_TRUE(WaitFor([&] { return dlg.batchController().RunningStepPid() > 0; }));
            child = dlg.batchController().RunningStepPid();
            // The window's close box asks while busy; いいえ keeps it open.
            {
                uitest::ModalWatcher no([](QWidget* modal) {
                    static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
                });
                EXPECT_FALSE(dlg.close());
            }
            // Escape and reject() ask the same; はい closes.
            uitest::ModalWatcher yes([](QWidget* modal) {
                static_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
            });
            closing.start();
            closes[n % 3](dlg);
            // The window closes when the batch's end reaches it, without a nested loop.
            EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
            longestCloseMs = std::max(longestCloseMs, closing.elapsed());
            EXPECT_FALSE(dlg.IsBatchRunning());
        }
        EXPECT_LT(closing.elapsed(), 10000);
        EXPECT_FALSE(engine_test::ProcessAlive(child));
        EXPECT_TRUE(engine_test::NoChildLeft());
        if (HasFailure())
            break;
    }
    std::printf("50 closes in %lld ms; longest close %lld ms\n",
                static_cast<long long>(total.elapsed()), static_cast<long long>(longestCloseMs));
    EXPECT_EQ(NewDescriptors(fdsBefore), QStringList());
}

} // namespace
