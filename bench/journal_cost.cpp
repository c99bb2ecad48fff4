// What the batch journal costs: tiny real conversions through the runner with a journal and
// without one. The files go in blocks, and each block runs both ways in alternating order, so
// that a change in the machine's load hits both sides alike.
//
// Figures go to stdout as "RESULT name value" lines, details to stderr.
//
// Usage: bench_journal_cost [files=100] [blocks=10]
#include "engine/batch_journal.h"
#include "engine/batch_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class QuietObserver : public BatchObserver
{
};

bool MakeClip(const QString& path)
{
    QProcess p;
    p.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=8000:duration=0.2", "-c:a", "flac", path});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// Converts `files` into a fresh folder; returns the wall time in ms, or -1 when a file failed.
qint64 RunBlock(const QList<QByteArray>& files, const QString& outFolder, bool withJournal,
                const QString& journalFolder)
{
    QDir(outFolder).removeRecursively();
    QDir().mkpath(outFolder);
    BatchPlan plan;
    plan.files = files;
    plan.formatTitle = QStringLiteral("bench");
    plan.commands = {QStringLiteral("ffmpeg -nostdin -hide_banner -loglevel error -n -i "
                                    "\"<%InputFile%>\" -c:a pcm_s16le \"<%OutputFile%>.wav\"")};
    plan.output = {SaveFolderMode::ChosenFolder, outFolder};
    QElapsedTimer t;
    t.start();
    std::optional<BatchJournal> journal;
    if (withJournal) {
        journal.emplace(journalFolder,
                        JournalHeader{0, plan.formatTitle, plan.commands, plan.output, files, {}});
        plan.journal = &*journal;
    }
    QuietObserver observer;
    const BatchSummary summary = BatchRunner(plan, observer).Run();
    const qint64 ms = t.elapsed();
    return summary.converted == summary.files ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int fileCount = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int blocks = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    QTemporaryDir dir;
    // The log and the journals in the bench's own folder, never the user's.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    QList<QByteArray> all;
    for (int i = 0; i < fileCount; ++i) {
        const QString path = dir.filePath(QStringLiteral("clip%1.flac").arg(i));
        if (!MakeClip(path)) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return 1;
        }
        all.append(QFile::encodeName(path));
    }
    qint64 with = 0, without = 0;
    const int perBlock = std::max(1, fileCount / blocks);
    for (int b = 0; b * perBlock < fileCount; ++b) {
        const QList<QByteArray> files = all.mid(b * perBlock, perBlock);
        for (int turn = 0; turn < 2; ++turn) {
            const bool journal = (b + turn) % 2 == 0;
            const qint64 ms = RunBlock(files, dir.filePath("out"), journal, dir.filePath("state"));
            if (ms < 0) {
                std::fprintf(stderr, "a conversion failed\n");
                return 1;
            }
            (journal ? with : without) += ms;
            std::fprintf(stderr, "block %d %s: %lld ms\n", b, journal ? "journal" : "none",
                         static_cast<long long>(ms));
        }
    }
    std::printf("RESULT journal_with_ms %lld\n", static_cast<long long>(with));
    std::printf("RESULT journal_without_ms %lld\n", static_cast<long long>(without));
    std::printf("RESULT journal_ratio %.4f\n", double(with) / double(std::max<qint64>(1, without)));
    return 0;
}
