// Costs of the text searches the program makes: the encoder's progress pattern on one read of
// its error output, and loading a full catalogue at start.
//
// data/ffmpeg_stderr.txt is the error output of a real ffmpeg 5.1 run (x264/AAC with
// -stats_period 0.05, so that it holds many progress records).
#include "catalogue/catalogue_file.h"
#include "regex/reg_exp_matcher.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>

namespace {

// The encoder runner reads at most this many bytes at a time.
constexpr int kChunkBytes = 8191;

const QString kTimePattern = QStringLiteral(".*size=.+time=([^\\s]+)[\\s]");
const QString kDurationPattern = QStringLiteral("Duration:[\\s]*([0-9]*:[0-9]*:[0-9]*\\.[0-9]*)");

QByteArray RecordedStderr()
{
    QFile file(QStringLiteral(REELMORPH_BENCH_DATA_DIR "/ffmpeg_stderr.txt"));
    if (!file.open(QIODevice::ReadOnly) || file.size() < kChunkBytes) {
        fprintf(stderr, "bench data missing: %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    return file.readAll();
}

void SearchChunk(benchmark::State& state, const QString& pattern, const QString& chunk,
                 bool expectMatch)
{
    RegExpMatcher matcher;
    matcher.SetIgnoreCase(false);
    for (auto _ : state) {
        matcher.SetPattern(pattern);
        matcher.SetSubject(chunk);
        const bool found = matcher.FindNext();
        if (found != expectMatch) {
            state.SkipWithError("unexpected search result");
            break;
        }
        if (found)
            benchmark::DoNotOptimize(matcher.GetSubMatch(0));
    }
    state.SetBytesProcessed(state.iterations() * chunk.size());
}

// The first read of a run: the banner, the stream list and the first progress records.
void BM_ProgressFirstChunk(benchmark::State& state)
{
    const QString chunk = QString::fromLocal8Bit(RecordedStderr().left(kChunkBytes));
    SearchChunk(state, kTimePattern, chunk, true);
}
BENCHMARK(BM_ProgressFirstChunk)->Unit(benchmark::kMicrosecond);

// A read in the middle of a run: progress records separated by carriage returns only.
void BM_ProgressLaterChunk(benchmark::State& state)
{
    const QString chunk = QString::fromLocal8Bit(RecordedStderr().right(kChunkBytes));
    SearchChunk(state, kTimePattern, chunk, true);
}
BENCHMARK(BM_ProgressLaterChunk)->Unit(benchmark::kMicrosecond);

void BM_DurationFirstChunk(benchmark::State& state)
{
    const QString chunk = QString::fromLocal8Bit(RecordedStderr().left(kChunkBytes));
    SearchChunk(state, kDurationPattern, chunk, true);
}
BENCHMARK(BM_DurationFirstChunk)->Unit(benchmark::kMicrosecond);

// Worst case for the greedy pattern: a single line full of "size=" and no "time=" anywhere,
// so every way of splitting the line is tried before the search gives up.
void BM_ProgressAdversarialChunk(benchmark::State& state)
{
    QByteArray bytes;
    while (bytes.size() < kChunkBytes)
        bytes += "size=";
    bytes.truncate(kChunkBytes);
    SearchChunk(state, kTimePattern, QString::fromLatin1(bytes), false);
}
BENCHMARK(BM_ProgressAdversarialChunk)->Unit(benchmark::kMillisecond);

// A catalogue with every one of the 100 entries used, each with a category and two commands.
QString WriteFullCatalogue(const QString& path)
{
    QByteArray text;
    for (int n = 0; n < 100; ++n) {
        text += "[Item" + QByteArray::number(n) + "]\n";
        text += "Title=カテゴリー " + QByteArray::number(n % 7) + " >> MP4 (H.264/AAC) " +
                QByteArray::number(n) + "\n";
        text += "Command0=ffmpeg -hide_banner -n -i \"<%InputFile%>\" -c:v libx264 -preset "
                "veryfast -crf 23 -c:a aac -b:a 128k \"<%OutputFile%>.mp4\"\n";
        text += "Command1=touch \"<%OutputFile%>.done\"\n\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}

void LoadFullCatalogue(benchmark::State& state, const QString& path)
{
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the catalogue");
        return;
    }
    for (auto _ : state) {
        const TranscodingGroupList groupList = LoadCatalogue(path);
        if (groupList.size() != 7) {
            state.SkipWithError("catalogue did not load");
            break;
        }
    }
}

QTemporaryDir& BenchFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// A file changed within the last two seconds is parsed again on every read, since its time
// stamps cannot yet tell a later change apart: this is the cost of 100 full reads.
void BM_LoadFullCatalogueJustWritten(benchmark::State& state)
{
    static int runs = 0;
    const QString path =
        WriteFullCatalogue(BenchFolder().filePath(QStringLiteral("fresh-%1.ini").arg(++runs)));
    LoadFullCatalogue(state, path);
}
BENCHMARK(BM_LoadFullCatalogueJustWritten)->Unit(benchmark::kMillisecond);

// The usual case at start: a catalogue that nobody has touched for a while, parsed once and
// then answered from the parse.
void BM_LoadFullCatalogueSettled(benchmark::State& state)
{
    static const QString path = [] {
        const QString p = WriteFullCatalogue(BenchFolder().filePath(QStringLiteral("old.ini")));
        QThread::msleep(2500);
        return p;
    }();
    LoadFullCatalogue(state, path);
}
BENCHMARK(BM_LoadFullCatalogueSettled)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
