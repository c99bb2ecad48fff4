// The real window, offscreen, driven by synthesized drops.
//
// 1. Intake: a drop of 10,000 files, from the drop event to the first child started. The
//    chosen format starts bench_stamp, which writes the CLOCK_MONOTONIC time it started at and
//    waits; the clock started just before the drop event was sent. The files arrive as a file
//    manager hands them over, a text/uri-list of file: addresses, so the intake parses the list
//    as in a real drop. After each run the batch is cancelled with the window's cancel
//    button; the figures are the median and the worst of the runs.
// 2. Own CPU: the whole program's CPU time (RUSAGE_SELF: window, worker, progress drawing)
//    while one encode of a 20-second clip runs through a drop, against the encoder's CPU time
//    (RUSAGE_CHILDREN). Once paced by -re, so that the encode lasts the clip's 20 seconds, and
//    once as fast as it goes.
//
// Usage: bench_window [files=10000] [runs=10] [encode-seconds=20]
#include "app/settings_store.h"
#include "ui/dialog_texts.h"
#include "ui/reelmorph_dialog.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kWaitMsec = 20000;

long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Handles events until `done` holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int msec = kWaitMsec)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(msec, &loop, &QEventLoop::quit);
    poll.start();
    if (!done())
        loop.exec();
    return done();
}

// The calling thread's CPU time, to the nanosecond (RUSAGE_THREAD moves in scheduler ticks).
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The catalogue: 100 entries, of which the chosen one (Item0) runs `command`.
QByteArray Catalogue(const QByteArray& command)
{
    QByteArray text = "[Item0]\nTitle=Bench >> Bench\nCommand0=" + command + "\n\n";
    for (int n = 1; n < 100; ++n) {
        text += "[Item" + QByteArray::number(n) + "]\nTitle=カテゴリー " +
                QByteArray::number(n % 7) + " >> MP4 " + QByteArray::number(n) +
                "\nCommand0=ffmpeg -hide_banner -n -i \"<%InputFile%>\" -c:v libx264 "
                "\"<%OutputFile%>.mp4\"\n\n";
    }
    return text;
}

// What a file manager's drag carries: the files as a text/uri-list.
void DropFiles(ReelmorphDialog& dlg, const QByteArray& uriList, double* enterMs = nullptr)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    const QPoint pos(dlg.width() / 2, dlg.height() / 2);
    const long long enter0 = NowNs();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &enter);
    if (enterMs != nullptr)
        *enterMs = double(NowNs() - enter0) / 1e6;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &drop);
}

// The busy window's キャンセル button.
QPushButton* CancelButton(ReelmorphDialog& dlg)
{
    for (QPushButton* button : dlg.findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8(ui::kTextCancel))
            return button;
    }
    return nullptr;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What one change of each thing a progress report changes costs the UI thread, painting
// included: 300 changes of each, every one followed by a turn of the event loop (where the
// deferred paints happen), less the same turns without a change.
void MeasureChanges(ReelmorphDialog& dlg)
{
    const auto settle = [] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const auto costUs = [&](const std::function<void(int)>& change) {
        constexpr int kChanges = 300;
        const double t0 = ThreadCpuSeconds();
        for (int i = 0; i < kChanges; ++i) {
            change(i);
            settle();
        }
        return (ThreadCpuSeconds() - t0) * 1e6 / kChanges;
    };
    // The idle window: what it costs with nothing happening (timers, the desktop's events).
    {
        const double ui0 = ThreadCpuSeconds();
        const double self0 = CpuSeconds(RUSAGE_SELF);
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const double ui = (ThreadCpuSeconds() - ui0) * 1000 / 5;
        const double self = (CpuSeconds(RUSAGE_SELF) - self0) * 1000 / 5;
        std::fprintf(stderr, "idle window: %.2f ms of CPU a second (UI thread %.2f ms)\n", self,
                     ui);
        std::printf("RESULT idle_program_ms_per_s %.3f\nRESULT idle_ui_ms_per_s %.3f\n", self, ui);
    }
    settle();
    const double idle = costUs([](int) {});
    const double title =
        costUs([&](int i) { dlg.SetTitleStatus(QStringLiteral("%1%完了").arg((i * 3) % 100)); }) -
        idle;
    const double fileBar = costUs([&](int i) { dlg.SetFileProgress((i * 3) % 100); }) - idle;
    const double bothBars = costUs([&](int i) {
                                dlg.SetFileProgress((i * 3) % 100);
                                dlg.SetTotalProgress((i * 3) % 100);
                            }) -
                            idle;
    std::fprintf(stderr,
                 "UI thread per change: title %.0f us, file bar %.0f us, both bars %.0f us "
                 "(event loop turn alone %.0f us)\n",
                 title, fileBar, bothBars, idle);
    std::printf("RESULT change_title_us %.1f\nRESULT change_file_bar_us %.1f\n", title, fileBar);
    std::printf("RESULT change_both_bars_us %.1f\n", bothBars);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    // Nothing of the user's: HOME and the XDG folders point into the temporary folder.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        qputenv(name, QFile::encodeName(root.filePath(QStringLiteral("home"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = std::max(1, argc > 1 ? std::atoi(argv[1]) : 10000);
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 10);
    const int encodeSeconds = argc > 3 ? std::atoi(argv[3]) : 20;

    const QByteArray stamp = QFile::encodeName(root.filePath(QStringLiteral("stamp")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QString in = root.filePath(QStringLiteral("in"));
    QDir().mkpath(out);
    QDir().mkpath(in);
    const QString catalogPath = root.filePath(QStringLiteral("Transcoding.ini"));
    const QString settingsPath = root.filePath(QStringLiteral("setting.ini"));
    if (!WriteFile(catalogPath,
                   Catalogue("\"" BENCH_STAMP "\" \"" + stamp + "\" \"<%InputFile%>\"")) ||
        !WriteFile(settingsPath, "[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\nSaveFolderPath=" +
                                     QFile::encodeName(out) +
                                     "\nSaveFolderCreate=\nCheckUpdate=0\n")) {
        std::fprintf(stderr, "cannot write the catalogue or the settings\n");
        return 1;
    }
    SettingsStore::Instance().SetFilePath(settingsPath);
    ReelmorphDialog::SetUpdateCheckStarter({});

    // The files exist, as dropped files do.
    QByteArray uriList;
    for (int i = 0; i < files; ++i) {
        const QString path = in + QStringLiteral("/clip %1.mp4").arg(i, 5, 10, QChar('0'));
        if (!WriteFile(path, QByteArray())) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
        uriList += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    }

    ReelmorphDialog dlg(catalogPath);
    // How many files each batch holds, as the runner tells the window.
    int batchFiles = 0;
    QObject::connect(&dlg.batchController(), &BatchController::batchStarted, &dlg,
                     [&](const BatchStartedEvent& event) { batchFiles = event.fileCount; });
    dlg.show();
    // Let the window settle (first paint, idle) before the first drop.
    WaitFor([] { return false; }, 300);

    std::vector<double> startMs, enterMs;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(QFile::decodeName(stamp));
        batchFiles = 0;
        double enter = 0;
        const long long drop0 = NowNs();
        DropFiles(dlg, uriList, &enter);
        if (!WaitFor([&] { return QFile::exists(QFile::decodeName(stamp)); })) {
            std::fprintf(stderr, "no child started within %d ms\n", kWaitMsec);
            return 1;
        }
        QFile f(QFile::decodeName(stamp));
        f.open(QIODevice::ReadOnly);
        const long long started = f.readAll().trimmed().toLongLong();
        // The clock ran from the drag's entry, which is not part of the drop.
        startMs.push_back(double(started - drop0) / 1e6 - enter);
        enterMs.push_back(enter);
        // The batch's start event is on its way to the UI thread by now, if not there yet.
        if (!WaitFor([&] { return batchFiles != 0; }) || batchFiles != files) {
            std::fprintf(stderr, "the batch holds %d files, not %d\n", batchFiles, files);
            return 1;
        }
        std::fprintf(stderr, "run %d: drag enter %.2f ms, drop to first child %.2f ms\n", run,
                     enterMs.back(), startMs.back());

        // The window's cancel button: kills the stamp and ends the batch.
        QPushButton* cancel = CancelButton(dlg);
        if (cancel == nullptr) {
            std::fprintf(stderr, "the window shows no cancel button\n");
            return 1;
        }
        cancel->click();
        if (!WaitFor([&] { return !dlg.IsBatchRunning(); })) {
            std::fprintf(stderr, "the batch did not end after the cancel\n");
            return 1;
        }
    }
    std::printf("RESULT drop_files %d\n", files);
    std::printf("RESULT drop_first_child_ms %.2f\n", Median(startMs));
    std::printf("RESULT drop_first_child_max_ms %.2f\n",
                *std::max_element(startMs.begin(), startMs.end()));
    std::printf("RESULT drop_enter_ms %.2f\n", Median(enterMs));
    std::fflush(stdout);

    MeasureChanges(dlg);
    std::fflush(stdout);

    if (encodeSeconds <= 0)
        return 0;
    const QString clip = root.filePath(QStringLiteral("long.mp4"));
    {
        QProcess make;
        make.start(QStringLiteral("ffmpeg"),
                   {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    QStringLiteral("testsrc=size=640x480:rate=25:duration=%1").arg(encodeSeconds),
                    "-f", "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(encodeSeconds),
                    "-c:v", "mpeg4", "-c:a", "aac", "-shortest", clip});
        if (!make.waitForFinished(120000) || make.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg could not make the clip\n");
            return 1;
        }
    }
    int titles = 0;
    QObject::connect(&dlg, &QWidget::windowTitleChanged, [&] { ++titles; });
    // Progress reports that reached the window (the controller keeps only the newest of those
    // the window has not taken yet).
    int reports = 0;
    QObject::connect(&dlg.batchController(), &BatchController::progress, &dlg,
                     [&](const ProgressEvent&) { ++reports; });
    for (const bool paced : {true, false}) {
        const QByteArray name = paced ? "paced" : "full";
        WriteFile(catalogPath,
                  Catalogue("ffmpeg -hide_banner -n " + QByteArray(paced ? "-re " : "") +
                            "-i \"<%InputFile%>\" -c:v libx264 -preset medium "
                            "-c:a aac \"<%OutputFile%>-" +
                            name + ".mp4\""));
        dlg.setWindowTitle(
            QString()); // so that the end of the last batch is not taken for this one
        titles = 0;
        reports = 0;
        const double self0 = CpuSeconds(RUSAGE_SELF);
        const double child0 = CpuSeconds(RUSAGE_CHILDREN);
        const double ui0 = ThreadCpuSeconds();
        const long long t0 = NowNs();
        DropFiles(dlg, QUrl::fromLocalFile(clip).toEncoded() + "\r\n");
        // Woken by the window's title, not by a timer, so that the bench adds no CPU time of
        // its own: the batch's last title change is "完了!"; the worker ends right after it.
        bool ended = false;
        {
            QEventLoop loop;
            const QMetaObject::Connection c =
                QObject::connect(&dlg, &QWidget::windowTitleChanged, &loop, [&] {
                    if (dlg.windowTitle().startsWith(QStringLiteral("完了!")))
                        loop.quit();
                });
            QTimer::singleShot(encodeSeconds * 10000 + 60000, &loop, &QEventLoop::quit);
            loop.exec();
            QObject::disconnect(c);
            ended = WaitFor([&] { return !dlg.IsBatchRunning(); }, 5000);
        }
        const double wall = double(NowNs() - t0) / 1e9;
        const double self = CpuSeconds(RUSAGE_SELF) - self0;
        const double child = CpuSeconds(RUSAGE_CHILDREN) - child0;
        const double ui = ThreadCpuSeconds() - ui0; // this thread: the window's own
        if (!ended || !dlg.windowTitle().startsWith(QStringLiteral("完了! - "))) {
            std::fprintf(stderr, "the encode did not end well: %s\n",
                         qPrintable(dlg.windowTitle()));
            return 1;
        }
        std::fprintf(stderr,
                     "%d s clip, 640x480 x264 %s: wall %.2f s, encoder CPU %.2f s, program CPU "
                     "%.4f s (UI thread %.4f s), %d progress reports, %d title changes\n",
                     encodeSeconds, paced ? "paced by -re" : "flat out", wall, child, self, ui,
                     reports, titles);
        std::printf("RESULT cpu_%s_wall_s %.2f\n", name.constData(), wall);
        std::printf("RESULT cpu_%s_encoder_s %.3f\n", name.constData(), child);
        std::printf("RESULT cpu_%s_program_s %.4f\n", name.constData(), self);
        std::printf("RESULT cpu_%s_ui_thread_s %.4f\n", name.constData(), ui);
        std::printf("RESULT cpu_%s_share_pct %.3f\n", name.constData(), 100.0 * self / child);
        std::printf("RESULT cpu_%s_titles %d\n", name.constData(), titles);
        std::printf("RESULT cpu_%s_reports %d\n", name.constData(), reports);
    }

    dlg.reject();
    return 0;
}
