// A conversion whose encoder writes 1 MiB of warnings (bench_ffmpeg_chatty, copying a 32 MiB
// file): through RunBatch against the same command run directly with its error output going
// to /dev/null, as from a shell. The two run in turns, the order alternating from round to
// round, so a change in the machine's load falls on both alike. The engine's own CPU over all
// its runs is reported beside its child's.
//
// Figures go to stdout as "RESULT name value" lines, details to stderr.
//
// Usage: bench_chatty [rounds=15] [work-passes=30]
#include "catalogue/catalogue_file.h"
#include "engine/batch_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// The runner's events go nowhere: what is measured is the runner alone.
class QuietObserver : public BatchObserver
{
};

// One file through Item0 of `catalogue` into `folder`; true when it was converted.
bool RunBatch(const QString& catalogue, const QByteArray& file, const QString& folder)
{
    BatchPlan plan;
    plan.files = {file};
    plan.commands = ReadFormatCommands(catalogue, 0);
    plan.formatTitle = ReadFormatTitle(catalogue, 0).value_or(QString());
    plan.output = {SaveFolderMode::ChosenFolder, folder};
    QuietObserver observer;
    BatchRunner runner(std::move(plan), observer);
    const BatchSummary summary = runner.Run();
    return summary.end == BatchSummary::End::Finished && summary.converted == 1;
}

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The command run as a shell would run it with "2>/dev/null": no reader at all.
bool RunDirect(const QStringList& args)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 30;
    const QString child = QCoreApplication::applicationDirPath() + "/bench_ffmpeg_chatty";
    constexpr long kWarningBytes = 1 << 20;

    QTemporaryDir dir;
    // The batch log goes into the temporary folder, not the user's own.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    const QString input = dir.filePath("damaged.ts");
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        std::mt19937 random(7);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int mib = 0; mib < 32; ++mib) {
            for (char& c : block)
                c = char(random());
            f.write(block);
        }
    }
    const QString flags = QStringLiteral("--warnings=%1 --work=%2").arg(kWarningBytes).arg(passes);
    const QString catalogue = dir.filePath("Transcoding.ini");
    {
        QFile f(catalogue);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Item0]\nTitle=Bench\nCommand0=\"%1\" %2 \"<%InputFile%>\" "
                               "\"<%OutputFile%>.out\"\n")
                    .arg(child, flags)
                    .toUtf8());
    }

    std::vector<double> engineMs;
    std::vector<double> directMs;
    double engineCpu = 0.0;
    double childCpu = 0.0;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool engine = (side == 0) == (round % 2 == 0);
            const QString out = dir.filePath(QStringLiteral("out-%1").arg(round * 2 + side));
            QDir().mkpath(out);
            QElapsedTimer t;
            if (engine) {
                const double self0 = CpuSeconds(RUSAGE_SELF);
                const double child0 = CpuSeconds(RUSAGE_CHILDREN);
                t.start();
                const bool converted = RunBatch(catalogue, QFile::encodeName(input), out);
                engineMs.push_back(double(t.nsecsElapsed()) / 1e6);
                engineCpu += CpuSeconds(RUSAGE_SELF) - self0;
                childCpu += CpuSeconds(RUSAGE_CHILDREN) - child0;
                if (!converted)
                    ++failures;
            } else {
                t.start();
                if (!RunDirect({child, "--warnings=" + QString::number(kWarningBytes),
                                "--work=" + QString::number(passes), input, out + "/damaged.out"}))
                    ++failures;
                directMs.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            if (QFileInfo(out + "/damaged.out").size() != QFileInfo(input).size())
                ++failures;
            QDir(out).removeRecursively();
        }
    }

    std::vector<double> ratios;
    double e = 0;
    double d = 0;
    for (int r = 0; r < rounds; ++r) {
        ratios.push_back(engineMs[r] / directMs[r]);
        e += engineMs[r];
        d += directMs[r];
    }
    std::sort(ratios.begin(), ratios.end());
    std::fprintf(stderr, "| %d rounds: engine / direct, medians | %.0f ms / %.0f ms |\n", rounds,
                 Median(engineMs), Median(directMs));
    std::fprintf(stderr, "| round ratios: min / median / max | %.3f / %.3f / %.3f |\n",
                 ratios.front(), Median(ratios), ratios.back());
    std::fprintf(stderr, "| engine CPU / its child's CPU | %.3f s / %.3f s |\n", engineCpu,
                 childCpu);
    std::printf("RESULT chatty_rounds %d\n", rounds);
    std::printf("RESULT chatty_engine_ms %.1f\nRESULT chatty_direct_ms %.1f\n", Median(engineMs),
                Median(directMs));
    std::printf("RESULT chatty_ratio_median %.4f\n", Median(ratios));
    std::printf("RESULT chatty_ratio_min %.4f\nRESULT chatty_ratio_max %.4f\n", ratios.front(),
                ratios.back());
    std::printf("RESULT chatty_ratio_sum %.4f\n", e / d);
    std::printf("RESULT chatty_engine_cpu_s %.3f\nRESULT chatty_child_cpu_s %.3f\n", engineCpu,
                childCpu);
    std::printf("RESULT chatty_failures %d\n", failures);
    return 0;
}
