// What the engine costs on top of ffmpeg itself.
//
// 1. Overhead: 100 tiny real conversions through RunBatch against the same ffmpeg commands
//    run one after another by a shell loop. The files go in blocks, and each block runs both
//    ways in alternating order, so a change in the machine's load hits both sides alike.
// 2. The cost of a bare step: 1000 starts of /bin/true as plain steps against a shell loop.
// 3. The engine's own CPU (RUSAGE_SELF, no window) while a 20 s clip is encoded in real time
//    (-re), against the encoder's (RUSAGE_CHILDREN). bench_window measures the same with the
//    whole window; the difference is what the window's drawing costs.
//
// Figures go to stdout as "RESULT name value" lines, details to stderr.
//
// Usage: bench_engine_overhead [files=100] [blocks=25] [encode-seconds=20]
#include "catalogue/catalogue_file.h"
#include "engine/batch_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Takes the runner's events and shows nothing: what is measured is the runner alone.
class QuietObserver : public BatchObserver
{
public:
    void Progress(const ProgressEvent&) override { m_updates.fetch_add(1); }
    int Updates() const { return m_updates.load(); }

private:
    std::atomic<int> m_updates{0};
};

struct BatchRun
{
    BatchSummary summary;
    int updates = 0;
    bool Converted() const
    {
        return summary.end == BatchSummary::End::Finished && summary.failed == 0 &&
               summary.converted == summary.files;
    }
};

// A batch of Item0 of `catalogue`, one file at a time, as the window would start it.
BatchRun RunBatch(const QString& catalogue, const QList<QByteArray>& files,
                  const OutputChoice& output)
{
    BatchPlan plan;
    plan.files = files;
    plan.commands = ReadFormatCommands(catalogue, 0);
    plan.formatTitle = ReadFormatTitle(catalogue, 0).value_or(QString());
    plan.output = output;
    plan.jobs = 1;
    QuietObserver observer;
    BatchRunner runner(std::move(plan), observer);
    BatchRun run;
    run.summary = runner.Run();
    run.updates = observer.Updates();
    return run;
}

const char* EndName(BatchSummary::End end)
{
    switch (end) {
    case BatchSummary::End::Finished:
        return "finished";
    case BatchSummary::End::Cancelled:
        return "cancelled";
    case BatchSummary::End::Stopped:
        return "stopped";
    }
    return "?";
}

bool Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool MakeClip(const QString& path, int seconds, const QString& size)
{
    return Run("ffmpeg",
               {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("testsrc=size=%1:rate=25:duration=%2").arg(size).arg(seconds), "-f",
                "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(seconds), "-c:v", "mpeg4",
                "-c:a", "aac", "-shortest", path});
}

void WriteCatalogue(const QString& path, const QString& command)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("[Item0]\nTitle=Bench\nCommand0=" + command.toUtf8() + "\n");
}

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The same conversion as the catalogue command, quoted for the shell.
const char* kEncode = "-hide_banner -n -i \"<%InputFile%>\" -c:v mpeg4 -q:v 5 -threads 1 -c:a aac "
                      "\"<%OutputFile%>.mkv\"";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int fileCount = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 25;
    const int encodeSeconds = argc > 3 ? std::atoi(argv[3]) : 20;

    QTemporaryDir dir;
    // The batch log goes into the temporary folder, not the user's own.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    const QString clip = dir.filePath("clip.mp4");
    if (!MakeClip(clip, 1, "160x120")) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    QStringList files;
    for (int i = 0; i < fileCount; ++i) {
        files.append(dir.filePath(QStringLiteral("in/clip%1.mp4").arg(i, 3, 10, QChar('0'))));
        QDir().mkpath(dir.filePath("in"));
        QFile::copy(clip, files.last());
    }
    const QString catalogue = dir.filePath("Transcoding.ini");
    WriteCatalogue(catalogue, QStringLiteral("ffmpeg ") + kEncode);

    int failures = 0;
    std::vector<double> engineMs;
    std::vector<double> shellMs;
    const int perBlock = std::max(1, fileCount / rounds);
    for (int round = 0; round < rounds; ++round) {
        const QStringList block = files.mid(round * perBlock, perBlock);
        const QString in = dir.filePath(QStringLiteral("block%1").arg(round));
        QDir().mkpath(in);
        QList<QByteArray> moved;
        for (const QString& f : block) {
            const QString to = in + "/" + QFileInfo(f).fileName();
            QFile::rename(f, to);
            moved.append(QFile::encodeName(to));
        }
        for (int side = 0; side < 2; ++side) {
            const bool engine = (side == 0) == (round % 2 == 1);
            const QString out = dir.filePath(
                QStringLiteral("out-%1-%2").arg(engine ? "engine" : "shell").arg(round));
            QDir().mkpath(out);
            QElapsedTimer t;
            t.start();
            if (engine) {
                const BatchRun run =
                    RunBatch(catalogue, moved, {SaveFolderMode::ChosenFolder, out});
                engineMs.push_back(double(t.nsecsElapsed()) / 1e6);
                if (!run.Converted() || QDir(out).entryList(QDir::Files).size() != block.size()) {
                    std::fprintf(stderr, "engine batch %s, %d of %d converted\n",
                                 EndName(run.summary.end), run.summary.converted,
                                 run.summary.files);
                    ++failures;
                }
            } else {
                const QString script = QStringLiteral(
                    "for f in \"$1\"/*.mp4; do b=${f##*/}; b=${b%.*}; "
                    "ffmpeg -hide_banner -n -i \"$f\" -c:v mpeg4 -q:v 5 -threads 1 -c:a aac "
                    "\"$2/$b.mkv\" </dev/null >/dev/null 2>&1 || echo fail; done");
                if (!Run("bash", {"-c", script, "bench", in, out}) ||
                    QDir(out).entryList(QDir::Files).size() != block.size())
                    ++failures;
                shellMs.push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }
    }
    double e = 0, s = 0;
    for (int r = 0; r < rounds; ++r) {
        e += engineMs[r];
        s += shellMs[r];
    }
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r)
        ratios.push_back(engineMs[r] / shellMs[r]);
    std::sort(ratios.begin(), ratios.end());
    std::fprintf(
        stderr, "| %d conversions in %d blocks: engine / shell loop | %.0f ms / %.0f ms = %.3f |\n",
        perBlock * rounds, rounds, e, s, e / s);
    std::fprintf(stderr, "| per conversion: engine / shell loop | %.1f ms / %.1f ms |\n",
                 e / (perBlock * rounds), s / (perBlock * rounds));
    std::fprintf(stderr, "| block ratios: min / median / max | %.3f / %.3f / %.3f |\n",
                 ratios.front(), ratios[ratios.size() / 2], ratios.back());

    std::printf("RESULT overhead_conversions %d\n", perBlock * rounds);
    std::printf("RESULT overhead_engine_ms %.1f\nRESULT overhead_shell_ms %.1f\n", e, s);
    std::printf("RESULT overhead_ratio %.4f\n", e / s);
    std::printf("RESULT overhead_block_ratio_min %.3f\n", ratios.front());
    std::printf("RESULT overhead_block_ratio_median %.3f\n", ratios[ratios.size() / 2]);
    std::printf("RESULT overhead_block_ratio_max %.3f\n", ratios.back());
    std::printf("RESULT overhead_failures %d\n", failures);
    std::fflush(stdout);

    // The cost of a step alone, without ffmpeg's own run time: 1000 starts of /bin/true as
    // plain steps against the same starts from a shell loop. The runner refuses sources that
    // do not exist, so the files are there (empty). A folder is chosen although the steps
    // write nothing: with none chosen, the runner keeps the first file's empty output base
    // as running after it has ended and waits for it for ever.
    {
        WriteCatalogue(catalogue, QStringLiteral("/bin/true \"<%InputFile%>\""));
        const QString bare = dir.filePath("bare");
        QDir().mkpath(bare);
        QList<QByteArray> many;
        for (int i = 1; i <= 1000; ++i) {
            const QString path = bare + QStringLiteral("/x%1").arg(i);
            QFile(path).open(QIODevice::WriteOnly);
            many.append(QFile::encodeName(path));
        }
        QElapsedTimer t;
        t.start();
        const QString bareOut = dir.filePath("bare-out");
        QDir().mkpath(bareOut);
        const BatchRun run = RunBatch(catalogue, many, {SaveFolderMode::ChosenFolder, bareOut});
        const double engine = double(t.nsecsElapsed()) / 1e6;
        if (!run.Converted()) {
            std::fprintf(stderr, "the bare steps: batch %s, %d of %d\n", EndName(run.summary.end),
                         run.summary.converted, run.summary.files);
            return 1;
        }
        t.restart();
        Run("bash",
            {"-c", "for i in $(seq 1000); do /bin/true \"$0/x$i\" </dev/null >/dev/null 2>&1; done",
             bare});
        const double shell = double(t.nsecsElapsed()) / 1e6;
        std::fprintf(stderr,
                     "| 1000 plain steps of /bin/true: engine / shell loop | %.0f ms / %.0f ms = "
                     "%.3f |\n",
                     engine, shell, engine / shell);
        std::printf("RESULT steps_engine_ms %.1f\nRESULT steps_shell_ms %.1f\n", engine, shell);
        std::printf("RESULT steps_ratio %.3f\n", engine / shell);
    }

    if (encodeSeconds <= 0)
        return 0;
    const QString big = dir.filePath("long.mp4");
    if (!MakeClip(big, encodeSeconds, "640x480"))
        return 1;
    WriteCatalogue(catalogue, QStringLiteral("ffmpeg -hide_banner -n -re -i \"<%InputFile%>\" "
                                             "-c:v libx264 -preset medium -c:a aac "
                                             "\"<%OutputFile%>.mp4\""));
    const double self0 = CpuSeconds(RUSAGE_SELF);
    const double child0 = CpuSeconds(RUSAGE_CHILDREN);
    const QString pacedOut = dir.filePath("paced-out");
    QDir().mkpath(pacedOut);
    const BatchRun run =
        RunBatch(catalogue, {QFile::encodeName(big)}, {SaveFolderMode::ChosenFolder, pacedOut});
    const double self = CpuSeconds(RUSAGE_SELF) - self0;
    const double child = CpuSeconds(RUSAGE_CHILDREN) - child0;
    if (!run.Converted()) {
        std::fprintf(stderr, "the paced encode: batch %s\n", EndName(run.summary.end));
        return 1;
    }
    std::printf("RESULT engine_paced_program_s %.4f\nRESULT engine_paced_encoder_s %.3f\n", self,
                child);
    std::printf("RESULT engine_paced_share_pct %.3f\nRESULT engine_paced_updates %d\n",
                100.0 * self / child, run.updates);
    return 0;
}
