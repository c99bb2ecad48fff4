// Start-up to the first painted window and peak memory at that moment: the program with a
// 100-entry catalogue against a minimal Qt dialog (one Latin label) and against a dialog that
// shows the window's own Japanese texts in its font (bench/japanese_dialog.cpp), all three
// started the same way. Then the peak memory of the window and of reelmorph-cli during the same
// one-file batch.
//
// Each run starts the executable with posix_spawn and the paint probe preloaded; the time runs
// from just before the spawn to the end of the first paint of a top-level window (both read
// from CLOCK_MONOTONIC), and the memory is VmHWM at that moment. The three programs run in
// turns after one unmeasured warm-up each, the order rotating, so that a change in the
// machine's load hits all alike; the figures are the medians.
//
// All run from copies in one temporary folder, with HOME and the XDG folders pointing into
// it (the runtime folder into /dev/shm, a tmpfs as on a desktop), started once the files
// written for them have settled. The program's copy has the catalogue and a settings file that
// turns the update check off beside it. The window system is whatever the environment names
// (bench/run uses Xvfb).
//
// Usage: bench_startup [runs=10 [program yardstick]] (other executables to compare, when
// looking for what a difference comes from)
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRunTimeoutMsec = 30000;

long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct RunResult
{
    bool ok = false;
    double msec = 0;
    double cpuMsec = 0; // user + system time of the child up to the paint (it ends there)
    long long peakKiB = 0;
};

// Resident KiB by mapping from a copy of /proc/<pid>/smaps: (font files, everything, and the
// lines of the ten biggest mappings).
struct SmapsSummary
{
    long long fontKiB = 0;
    long long totalKiB = 0;
    std::vector<std::pair<long long, std::string>> byMapping;
};

SmapsSummary ReadSmaps(const QString& path)
{
    SmapsSummary summary;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return summary;
    std::map<std::string, long long> rss;
    std::string current;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && fields[3].contains(':')) {
            current = fields.size() > 5 ? fields[5].toStdString() : std::string("[anonymous]");
        } else if (fields.size() >= 2 && fields[0] == "Rss:") {
            rss[current] += fields[1].toLongLong();
        }
    }
    for (const auto& [name, kib] : rss) {
        summary.totalKiB += kib;
        const bool font = name.ends_with(".ttc") || name.ends_with(".otf") ||
                          name.ends_with(".ttf") || name.ends_with(".pfb");
        if (font)
            summary.fontKiB += kib;
        summary.byMapping.emplace_back(kib, name);
    }
    std::sort(summary.byMapping.rbegin(), summary.byMapping.rend());
    return summary;
}

QByteArray Catalogue()
{
    // Every one of the 100 entries used, in 7 categories, each with two commands.
    QByteArray text;
    for (int n = 0; n < 100; ++n) {
        text += "[Item" + QByteArray::number(n) + "]\n";
        text += "Title=カテゴリー " + QByteArray::number(n % 7) + " >> MP4 (H.264/AAC) " +
                QByteArray::number(n) + "\n";
        text += "Command0=ffmpeg -hide_banner -n -i \"<%InputFile%>\" -c:v libx264 -preset "
                "veryfast -crf 23 -c:a aac -b:a 128k \"<%OutputFile%>.mp4\"\n";
        text += "Command1=touch \"<%OutputFile%>.done\"\n\n";
    }
    return text;
}

bool WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

bool CopyExecutable(const QString& from, const QString& to)
{
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// VmHWM of a running process, in KiB; -1 when it cannot be read.
long long PeakResidentKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

class Launcher
{
public:
    Launcher(const QString& probe, const QString& root, const QString& runtime)
    {
        const QByteArray r = QFile::encodeName(root);
        m_out = r + "/paint.out";
        std::vector<std::string> overrides = {
            "LD_PRELOAD=" + QFile::encodeName(probe).toStdString(),
            "BENCH_PAINT_OUT=" + m_out.toStdString(),
            "HOME=" + (r + "/home").toStdString(),
            "XDG_CONFIG_HOME=" + (r + "/home/.config").toStdString(),
            "XDG_CACHE_HOME=" + (r + "/home/.cache").toStdString(),
            "XDG_DATA_HOME=" + (r + "/home/.local/share").toStdString(),
            "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime).toStdString(),
        };
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            const bool overridden =
                std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
                    return o.compare(0, name.size() + 1, name + "=") == 0;
                });
            if (!overridden)
                m_env.push_back(entry);
        }
        m_env.insert(m_env.end(), overrides.begin(), overrides.end());
    }

    RunResult Run(const QString& program, bool smaps = false)
    {
        RunResult result;
        QFile::remove(QString::fromLocal8Bit(m_out));
        const std::string path = QFile::encodeName(program).toStdString();
        std::vector<char*> argv = {const_cast<char*>(path.c_str()), nullptr};
        std::vector<char*> envp;
        for (std::string& e : m_env)
            envp.push_back(e.data());
        std::string smapsEntry = "BENCH_PAINT_SMAPS=1";
        if (smaps)
            envp.push_back(smapsEntry.data());
        envp.push_back(nullptr);

        pid_t pid = 0;
        const long long start = NowNs();
        if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
            std::fprintf(stderr, "cannot start %s\n", path.c_str());
            return result;
        }
        int status = 0;
        rusage usage{};
        bool ended = false;
        while (!ended && NowNs() - start < kRunTimeoutMsec * 1000000LL) {
            const pid_t r = wait4(pid, &status, WNOHANG, &usage);
            ended = r == pid || (r < 0 && errno != EINTR);
            if (!ended)
                usleep(2000);
        }
        if (!ended) {
            std::fprintf(stderr, "%s did not paint within %d ms\n", path.c_str(), kRunTimeoutMsec);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        QFile out(QString::fromLocal8Bit(m_out));
        long long painted = 0;
        if (out.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = out.readAll().trimmed().split(' ');
            painted = fields.value(0).toLongLong();
            result.peakKiB = fields.value(1).toLongLong();
        }
        if (painted <= start) {
            std::fprintf(stderr, "%s ended without a paint report (status %d)\n", path.c_str(),
                         status);
            return result;
        }
        result.ok = true;
        result.msec = double(painted - start) / 1e6;
        result.cpuMsec = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        return result;
    }

    QString SmapsCopy() const { return QString::fromLocal8Bit(m_out + ".smaps"); }

    // Runs `args` without the probe until the file `stamp` appears (the batch's last step has
    // started, every step before it has ended), reads the process's VmHWM then and ends it with
    // SIGTERM, as a user's cancel from outside would. -1 when that point was not reached.
    long long BatchPeakKiB(const std::vector<std::string>& args, const QString& stamp)
    {
        QFile::remove(stamp);
        std::vector<std::string> argStrings = args;
        std::vector<char*> argv;
        for (std::string& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : m_env) {
            if (e.rfind("LD_PRELOAD=", 0) != 0 && e.rfind("BENCH_PAINT_OUT=", 0) != 0)
                envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
            std::fprintf(stderr, "cannot start %s\n", argv[0]);
            return -1;
        }
        const long long start = NowNs();
        long long peak = -1;
        int status = 0;
        bool ended = false;
        while (!ended && NowNs() - start < 4LL * kRunTimeoutMsec * 1000000LL) {
            if (QFile::exists(stamp)) {
                peak = PeakResidentKiB(pid);
                break;
            }
            const pid_t r = waitpid(pid, &status, WNOHANG);
            ended = r == pid || (r < 0 && errno != EINTR);
            if (!ended)
                usleep(2000);
        }
        if (ended) {
            std::fprintf(stderr, "%s ended before its last step (status %d)\n", argv[0], status);
            return -1;
        }
        kill(pid, SIGTERM);
        const long long stopAt = NowNs();
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (NowNs() - stopAt > 10000000000LL) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(2000);
        }
        if (peak < 0)
            std::fprintf(stderr, "%s did not reach its last step\n", argv[0]);
        return peak;
    }

private:
    QByteArray m_out;
    std::vector<std::string> m_env;
};

template <typename T> T Median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One program's runs: wall and CPU time to the first paint, and VmHWM at that moment.
struct Series
{
    const char* name;
    QString path;
    std::vector<double> ms, cpuMs;
    std::vector<long long> kiB;
};

// The catalogue of the one-file batch: an MP3 encode, then the stamp, which marks that the
// encode has ended and holds the batch in its last step until it is ended from outside.
QByteArray BatchCatalogue(const QString& stamp)
{
    return "[Item0]\nTitle=Bench >> MP3\nCommand0=ffmpeg -hide_banner -n -i \"<%InputFile%>\" -vn "
           "-c:a libmp3lame -b:a 192k \"<%OutputFile%>.mp3\"\nCommand1=\"" +
           QFile::encodeName(stamp) + "\" \"<%OutputFile%>.stamp\"\n";
}

bool MakeSource(const QString& path)
{
    QProcess make;
    make.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                          "-i", "sine=frequency=440:sample_rate=44100:duration=30",
                                          "-ac", "2", "-c:a", "flac", path});
    return make.waitForFinished(60000) && make.exitStatus() == QProcess::NormalExit &&
           make.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 10);
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const QString app = root.filePath(QStringLiteral("app"));
    const QString programSource =
        argc > 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(BENCH_PROGRAM);
    const QString dialogSource =
        argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(BENCH_MINIMAL_DIALOG);
    QDir().mkpath(app);
    QDir().mkpath(root.filePath(QStringLiteral("home/.config")));
    // The session's runtime folder, where the program keeps its single-instance socket and
    // lock: on a desktop a tmpfs (/run/user/UID), here one in /dev/shm when there is one, so
    // that the lock's sync costs what it costs there.
    QTemporaryDir shmRun(QStringLiteral("/dev/shm/bench-run-XXXXXX"));
    const QString runtime = shmRun.isValid() ? shmRun.path() : root.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program, the minimal dialog (the yardstick of the start-up time) and the dialog with
    // the window's texts and font (the fair yardstick of the memory).
    std::vector<Series> series = {
        {"program", app + QStringLiteral("/reelmorph"), {}, {}, {}},
        {"dialog", app + QStringLiteral("/minimal_dialog"), {}, {}, {}},
        {"japanese", app + QStringLiteral("/japanese_dialog"), {}, {}, {}}};
    Series& program = series[0];
    Series& dialog = series[1];
    Series& japanese = series[2];
    if (!CopyExecutable(programSource, program.path) ||
        !CopyExecutable(dialogSource, dialog.path) ||
        !CopyExecutable(QStringLiteral(BENCH_JAPANESE_DIALOG), japanese.path) ||
        !WriteFile(app + QStringLiteral("/Transcoding.ini"), Catalogue()) ||
        !WriteFile(app + QStringLiteral("/setting.ini"),
                   "[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\nSaveFolderPath=\n"
                   "SaveFolderCreate=Converted\nCheckUpdate=0\nLastCheckUpdateTime=\n")) {
        std::fprintf(stderr, "cannot set up %s\n", qPrintable(app));
        return 1;
    }

    // A user's catalogue and settings were written long before the window starts. The settings
    // reader trusts a file's stamp only once the file has been left alone for two seconds, and
    // reads a younger one afresh at every lookup: let these settle first, as they would be.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    Launcher launcher(QStringLiteral(BENCH_PAINT_PROBE), root.path(), runtime);
    // Warm-up: the page cache, fontconfig's caches and the like, for all three.
    for (const Series& s : series) {
        if (!launcher.Run(s.path).ok)
            return 1;
    }

    // In turns, the order rotating from run to run, so that a change in the machine's load
    // falls on all three alike.
    for (int i = 0; i < runs; ++i) {
        for (size_t k = 0; k < series.size(); ++k) {
            Series& s = series[(k + size_t(i)) % series.size()];
            const RunResult r = launcher.Run(s.path);
            if (!r.ok)
                return 1;
            std::fprintf(stderr, "run %d %-8s %7.1f ms (CPU %6.1f ms) %7lld KiB\n", i, s.name,
                         r.msec, r.cpuMsec, r.peakKiB);
            s.ms.push_back(r.msec);
            s.cpuMs.push_back(r.cpuMsec);
            s.kiB.push_back(r.peakKiB);
        }
    }
    for (const Series& s : series) {
        std::printf("RESULT startup_%s_ms %.1f\n", s.name, Median(s.ms));
        std::printf("RESULT startup_cpu_%s_ms %.1f\n", s.name, Median(s.cpuMs));
        std::printf("RESULT memory_%s_kib %lld\n", s.name, Median(s.kiB));
    }
    std::printf("RESULT startup_ratio %.3f\n", Median(program.ms) / Median(dialog.ms));
    std::printf("RESULT startup_japanese_ratio %.3f\n", Median(program.ms) / Median(japanese.ms));
    std::printf("RESULT startup_cpu_ratio %.3f\n", Median(program.cpuMs) / Median(dialog.cpuMs));
    std::printf("RESULT memory_ratio %.3f\n",
                double(Median(program.kiB)) / double(Median(dialog.kiB)));
    std::printf("RESULT memory_japanese_ratio %.3f\n",
                double(Median(program.kiB)) / double(Median(japanese.kiB)));
    std::printf("RESULT startup_runs %d\n", runs);
    std::fflush(stdout);

    // One more run of each that keeps its mappings: where the resident memory lies.
    for (const Series& s : series) {
        if (!launcher.Run(s.path, true).ok)
            return 1;
        const SmapsSummary summary = ReadSmaps(launcher.SmapsCopy());
        std::fprintf(stderr, "%s: %lld KiB resident, %lld KiB of them font files; biggest:\n",
                     s.name, summary.totalKiB, summary.fontKiB);
        for (size_t k = 0; k < summary.byMapping.size() && k < 12; ++k)
            std::fprintf(stderr, "  %7lld KiB %s\n", summary.byMapping[k].first,
                         summary.byMapping[k].second.c_str());
        std::printf("RESULT memory_%s_font_kib %lld\n", s.name, summary.fontKiB);
    }
    std::fflush(stdout);

    // Peak memory during a one-file batch (a 30 s FLAC to MP3), the window against the
    // command-line program, from their own folder with the same catalogue: VmHWM once the
    // encode has ended and the stamp step has started. Three runs each, in turns.
    const QString batchApp = root.filePath(QStringLiteral("batch-app"));
    const QString out = root.filePath(QStringLiteral("batch-out"));
    const QString source = root.filePath(QStringLiteral("source.flac"));
    QDir().mkpath(batchApp);
    QDir().mkpath(out);
    const QString batchWindow = batchApp + QStringLiteral("/reelmorph");
    const QString batchCli = batchApp + QStringLiteral("/reelmorph-cli");
    if (!MakeSource(source) || !CopyExecutable(programSource, batchWindow) ||
        !CopyExecutable(QStringLiteral(BENCH_CLI), batchCli) ||
        !WriteFile(batchApp + QStringLiteral("/Transcoding.ini"),
                   BatchCatalogue(QStringLiteral(BENCH_STAMP))) ||
        !WriteFile(batchApp + QStringLiteral("/setting.ini"),
                   "[DEFAULT]\nSelectItemNo=0\nSaveFolderType=1\nSaveFolderPath=" +
                       QFile::encodeName(out) + "\nSaveFolderCreate=\nCheckUpdate=0\n")) {
        std::fprintf(stderr, "cannot set up the one-file batch in %s\n", qPrintable(batchApp));
        return 1;
    }
    const std::string src = QFile::encodeName(source).toStdString();
    const std::string outDir = QFile::encodeName(out).toStdString();
    const QString stamp = out + QStringLiteral("/source.stamp");
    std::vector<long long> windowKiB, cliKiB;
    for (int i = 0; i < 3; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool window = (side == 0) == (i % 2 == 0);
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            const long long kib =
                window
                    ? launcher.BatchPeakKiB({QFile::encodeName(batchWindow).toStdString(), src},
                                            stamp)
                    : launcher.BatchPeakKiB({QFile::encodeName(batchCli).toStdString(), "--convert",
                                             "--format", "0", "--folder", outDir, src},
                                            stamp);
            if (kib < 0)
                return 1;
            std::fprintf(stderr, "one-file batch %d %-7s %7lld KiB\n", i, window ? "window" : "cli",
                         kib);
            (window ? windowKiB : cliKiB).push_back(kib);
        }
    }
    std::printf("RESULT batch_memory_window_kib %lld\n", Median(windowKiB));
    std::printf("RESULT batch_memory_cli_kib %lld\n", Median(cliKiB));
    return 0;
}
