// A drop of one folder on the real window, offscreen: 10,000 files in 1,000 sub-folders, from
// the drop event to the first child started. The folder's tree is listed at the drop (natural
// order, hidden entries and the batch's own outputs skipped) before the batch starts; the
// chosen format starts bench_stamp, which writes the CLOCK_MONOTONIC time it started at and
// waits. The first file's output folder (<chosen>/<folder>/<sub-folder>) is made on the way, as
// in a real drop in 指定フォルダ. After each run the batch is cancelled through the window's
// cancel button; the figures are the median and the worst of the runs. The tree listing alone
// is timed too, on the same (warm) tree.
//
// Usage: bench_folder_drop [folders=1000] [files-per-folder=10] [runs=10]
#include "app/settings_store.h"
#include "engine/source_listing.h"
#include "ui/reelmorph_dialog.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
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

// The drag's entry is sent first and not timed: the drop itself is.
void Drop(ReelmorphDialog& dlg, const QByteArray& uriList, long long* dropNs)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    const QPoint pos(dlg.width() / 2, dlg.height() / 2);
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &enter);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    *dropNs = NowNs();
    QApplication::sendEvent(&dlg, &drop);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qputenv(name, QFile::encodeName(root.filePath(QStringLiteral("home"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int folders = std::max(1, argc > 1 ? std::atoi(argv[1]) : 1000);
    const int perFolder = std::max(1, argc > 2 ? std::atoi(argv[2]) : 10);
    const int runs = std::max(1, argc > 3 ? std::atoi(argv[3]) : 10);
    const int files = folders * perFolder;

    const QByteArray stamp = QFile::encodeName(root.filePath(QStringLiteral("stamp")));
    const QString out = root.filePath(QStringLiteral("out"));
    const QString clips = root.filePath(QStringLiteral("in/Clips"));
    QDir().mkpath(out);
    const QString catalogPath = root.filePath(QStringLiteral("Transcoding.ini"));
    const QString settingsPath = root.filePath(QStringLiteral("setting.ini"));
    if (!WriteFile(catalogPath, "[Item0]\nTitle=Bench >> Bench\nCommand0=\"" BENCH_STAMP "\" \"" +
                                    stamp + "\" \"<%InputFile%>\"\n") ||
        !WriteFile(settingsPath, "[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\nSaveFolderPath=" +
                                     QFile::encodeName(out) + "\nCheckUpdate=0\n")) {
        std::fprintf(stderr, "cannot write the catalogue or the settings\n");
        return 1;
    }
    SettingsStore::Instance().SetFilePath(settingsPath);
    ReelmorphDialog::SetUpdateCheckStarter({});

    for (int f = 0; f < folders; ++f) {
        const QString folder = clips + QStringLiteral("/Sub %1").arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < perFolder; ++i) {
            if (!WriteFile(folder + QStringLiteral("/clip %1.mp4").arg(i), QByteArray())) {
                std::fprintf(stderr, "cannot make the files in %s\n", qPrintable(folder));
                return 1;
            }
        }
    }
    const QByteArray uriList = QUrl::fromLocalFile(clips).toEncoded() + "\r\n";

    ReelmorphDialog dlg(catalogPath);
    dlg.show();
    int fileCount = 0;
    QObject::connect(&dlg.batchController(), &BatchController::batchStarted,
                     [&](const BatchStartedEvent& e) { fileCount = e.fileCount; });
    // Let the window settle (first paint, idle) before the first drop.
    WaitFor([] { return false; }, 300);

    std::vector<double> startMs, listMs;
    for (int run = 0; run < runs; ++run) {
        const long long list0 = NowNs();
        const SourceListing listing =
            ListSources({QFile::encodeName(clips)}, {SaveFolderMode::ChosenFolder, out});
        listMs.push_back(double(NowNs() - list0) / 1e6);
        if (listing.files.size() != files) {
            std::fprintf(stderr, "the listing holds %lld files, not %d\n",
                         static_cast<long long>(listing.files.size()), files);
            return 1;
        }

        QFile::remove(QFile::decodeName(stamp));
        fileCount = 0;
        long long drop0 = 0;
        Drop(dlg, uriList, &drop0);
        if (!WaitFor([&] { return QFile::exists(QFile::decodeName(stamp)); })) {
            std::fprintf(stderr, "no child started within %d ms\n", kWaitMsec);
            return 1;
        }
        QFile f(QFile::decodeName(stamp));
        f.open(QIODevice::ReadOnly);
        const long long started = f.readAll().trimmed().toLongLong();
        startMs.push_back(double(started - drop0) / 1e6);
        WaitFor([&] { return fileCount > 0; });
        if (fileCount != files) {
            std::fprintf(stderr, "the batch holds %d files, not %d\n", fileCount, files);
            return 1;
        }
        std::fprintf(stderr, "run %d: listing alone %.2f ms, drop to first child %.2f ms\n", run,
                     listMs.back(), startMs.back());

        dlg.OnCloseButton(); // the cancel button: kills the stamp and ends the batch
        if (!WaitFor([&] { return !dlg.IsBatchRunning(); })) {
            std::fprintf(stderr, "the batch did not end after the cancel\n");
            return 1;
        }
    }
    std::printf("RESULT folder_drop_files %d\n", files);
    std::printf("RESULT folder_drop_folders %d\n", folders);
    std::printf("RESULT folder_drop_first_child_ms %.2f\n", Median(startMs));
    std::printf("RESULT folder_drop_first_child_max_ms %.2f\n",
                *std::max_element(startMs.begin(), startMs.end()));
    std::printf("RESULT folder_listing_ms %.2f\n", Median(listMs));
    std::fflush(stdout);
    dlg.reject();
    return 0;
}
