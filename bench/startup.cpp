// Start-up to the first painted window and peak memory at that moment: the program with a
// 100-entry catalogue against a minimal Qt dialog, both started the same way.
//
// Each run starts the executable with posix_spawn and the paint probe preloaded; the time runs
// from just before the spawn to the end of the first paint of a top-level window (both read
// from CLOCK_MONOTONIC), and the memory is VmHWM at that moment. The two programs run in
// turns after one unmeasured warm-up each, so that a change in the machine's load hits both
// alike; the figures are the medians.
//
// Both run from copies in one temporary folder, with HOME and the XDG folders pointing into
// it. The program's copy has the catalogue and a settings file that turns the update check off
// beside it. The window system is whatever the environment names (bench/run uses Xvfb).
//
// Usage: bench_startup [runs=10 [program yardstick]] (other executables to compare, when
// looking for what a difference comes from)
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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

class Launcher
{
public:
    Launcher(const QString& probe, const QString& root)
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
            "XDG_RUNTIME_DIR=" + (r + "/run").toStdString(),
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
        std::string smapsEnv = "BENCH_PAINT_SMAPS=1";
        if (smaps)
            envp.push_back(smapsEnv.data());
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
    const QString program = app + QStringLiteral("/reelmorph");
    const QString dialog = app + QStringLiteral("/minimal_dialog");
    QDir().mkpath(app);
    QDir().mkpath(root.filePath(QStringLiteral("home/.config")));
    QDir().mkpath(root.filePath(QStringLiteral("run")));
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!CopyExecutable(programSource, program) || !CopyExecutable(dialogSource, dialog) ||
        !WriteFile(app + QStringLiteral("/Transcoding.ini"), Catalogue()) ||
        !WriteFile(app + QStringLiteral("/setting.ini"),
                   "[DEFAULT]\nSelectItemNo=0\nSaveFolderType=0\nSaveFolderPath=\n"
                   "SaveFolderCreate=Converted\nCheckUpdate=0\nLastCheckUpdateTime=\n")) {
        std::fprintf(stderr, "cannot set up %s\n", qPrintable(app));
        return 1;
    }

    Launcher launcher(QStringLiteral(BENCH_PAINT_PROBE), root.path());
    // Warm-up: the page cache, fontconfig's caches and the like, for both.
    if (!launcher.Run(program).ok || !launcher.Run(dialog).ok)
        return 1;

    std::vector<double> programMs, dialogMs, programCpu, dialogCpu;
    std::vector<long long> programKiB, dialogKiB;
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool programTurn = (side == 0) == (i % 2 == 0);
            const RunResult r = launcher.Run(programTurn ? program : dialog);
            if (!r.ok)
                return 1;
            std::fprintf(stderr, "run %d %-8s %7.1f ms (CPU %6.1f ms) %7lld KiB\n", i,
                         programTurn ? "program" : "dialog", r.msec, r.cpuMsec, r.peakKiB);
            (programTurn ? programMs : dialogMs).push_back(r.msec);
            (programTurn ? programCpu : dialogCpu).push_back(r.cpuMsec);
            (programTurn ? programKiB : dialogKiB).push_back(r.peakKiB);
        }
    }
    const double programMsMedian = Median(programMs), dialogMsMedian = Median(dialogMs);
    const long long programKiBMedian = Median(programKiB), dialogKiBMedian = Median(dialogKiB);
    std::printf("RESULT startup_program_ms %.1f\n", programMsMedian);
    std::printf("RESULT startup_dialog_ms %.1f\n", dialogMsMedian);
    std::printf("RESULT startup_ratio %.3f\n", programMsMedian / dialogMsMedian);
    std::printf("RESULT memory_program_kib %lld\n", programKiBMedian);
    std::printf("RESULT memory_dialog_kib %lld\n", dialogKiBMedian);
    std::printf("RESULT memory_ratio %.3f\n", double(programKiBMedian) / double(dialogKiBMedian));
    const double programCpuMedian = Median(programCpu), dialogCpuMedian = Median(dialogCpu);
    std::printf("RESULT startup_cpu_program_ms %.1f\n", programCpuMedian);
    std::printf("RESULT startup_cpu_dialog_ms %.1f\n", dialogCpuMedian);
    std::printf("RESULT startup_cpu_ratio %.3f\n", programCpuMedian / dialogCpuMedian);
    std::printf("RESULT startup_runs %d\n", runs);

    // One more run of each that keeps its mappings: where the resident memory lies.
    long long fontKiB[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        if (!launcher.Run(side == 0 ? program : dialog, true).ok)
            return 1;
        const SmapsSummary summary = ReadSmaps(launcher.SmapsCopy());
        fontKiB[side] = summary.fontKiB;
        std::fprintf(stderr, "%s: %lld KiB resident, %lld KiB of them font files; biggest:\n",
                     side == 0 ? "program" : "dialog", summary.totalKiB, summary.fontKiB);
        for (size_t k = 0; k < summary.byMapping.size() && k < 12; ++k)
            std::fprintf(stderr, "  %7lld KiB %s\n", summary.byMapping[k].first,
                         summary.byMapping[k].second.c_str());
    }
    std::printf("RESULT memory_program_font_kib %lld\n", fontKiB[0]);
    std::printf("RESULT memory_dialog_font_kib %lld\n", fontKiB[1]);
    return 0;
}
