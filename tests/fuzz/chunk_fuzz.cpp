// Feeds arbitrary encoder output to the progress parser, chunk by chunk as the runner does:
// no crash, and a reported percentage is never negative.
#include "engine/encoder_runner.h"
#include "regex/reg_exp_matcher.h"

#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CProgressParser parser;
    CRegExpMatcher matcher;
    const char* p = reinterpret_cast<const char*>(data);
    // The runner reads at most 8191 bytes a time.
    for (size_t off = 0; off < size; off += 8191) {
        const size_t n = std::min<size_t>(8191, size - off);
        int percent = 0;
        if (parser.ParseChunk(matcher, QString::fromUtf8(p + off, qsizetype(n)), percent) &&
            percent < 0)
            std::abort();
    }
    return 0;
}
