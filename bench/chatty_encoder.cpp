// A stand-in for ffmpeg on a damaged input: it copies INPUT to OUTPUT in 64 KiB blocks, works
// on each block for a while (as an encoder would), and writes warnings to its error output
// the way ffmpeg does for every damaged packet, one write per line, plus a duration line at
// the start and a progress report every few blocks. Its name holds "ffmpeg", so the program
// runs it as an encoder step.
//
// Usage: bench_ffmpeg_chatty --warnings=BYTES --work=PASSES INPUT OUTPUT
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::exit(2);
        }
        data += n;
        size -= size_t(n);
    }
}

void Say(const std::string& text)
{
    WriteAll(2, text.data(), text.size());
}

} // namespace

int main(int argc, char** argv)
{
    long warningBytes = 1 << 20;
    int passes = 30;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--warnings=", 11) == 0)
            warningBytes = std::atol(argv[i] + 11);
        else if (std::strncmp(argv[i], "--work=", 7) == 0)
            passes = std::atoi(argv[i] + 7);
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2)
        return 2;
    const int in = ::open(files[0], O_RDONLY | O_CLOEXEC);
    const int out = ::open(files[1], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (in < 0 || out < 0)
        return 1;
    const off_t size = ::lseek(in, 0, SEEK_END);
    ::lseek(in, 0, SEEK_SET);
    const long blocks = long((size + 65535) / 65536);

    Say("Input #0, mpegts, from 'damaged.ts':\n"
        "  Duration: 00:01:00.00, start: 1.400000, bitrate: 1200 kb/s\n");
    std::vector<unsigned char> block(65536);
    std::uint32_t hash = 2166136261u;
    long written = 0;
    long packet = 0;
    for (long b = 0; b < blocks; ++b) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n <= 0)
            break;
        for (int p = 0; p < passes; ++p)
            for (ssize_t i = 0; i < n; ++i)
                hash = (hash ^ block[size_t(i)]) * 16777619u;
        WriteAll(out, reinterpret_cast<const char*>(block.data()), size_t(n));
        // This block's share of the warnings, spread evenly over the run.
        const long due = warningBytes * (b + 1) / blocks;
        char line[160];
        while (written < due) {
            const int len = std::snprintf(line, sizeof line,
                                          "[mpegts @ 0x55d0c3a1f2c0] Packet corrupt (stream = 0, "
                                          "dts = %ld).\n",
                                          packet++ * 3600);
            WriteAll(2, line, size_t(len));
            written += len;
        }
        if (b % 8 == 7) {
            const double t = 60.0 * double(b + 1) / double(blocks);
            const int len =
                std::snprintf(line, sizeof line,
                              "frame=%5ld fps= 25 q=2.0 size=%8ldkB time=00:%02d:%05.2f "
                              "bitrate=1200.0kbits/s speed=1.0x    \r",
                              (b + 1) * 3, (b + 1) * 64, int(t) / 60, t - 60.0 * (int(t) / 60));
            WriteAll(2, line, size_t(len));
        }
    }
    Say("\nvideo:1kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: "
        "0.0%\n");
    ::close(in);
    return ::close(out) == 0 && hash != 1 ? 0 : 1; // the hash keeps the work from being dropped
}
