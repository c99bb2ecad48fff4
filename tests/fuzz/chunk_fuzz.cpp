// Feeds arbitrary encoder output to the progress parser chunk by chunk as the runner does (one
// decoder for the run, a chunk cut at its first NUL, at most 8191 bytes a read): no crash, and
// a reported percentage is never negative. The first two bytes choose where the chunks are cut,
// since a child's writes may be split anywhere.
#include "engine/encoder_runner.h"
#include "regex/reg_exp_matcher.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t chunk = 1 + (size_t(data[0]) | size_t(data[1]) << 8) % 8191;
    const char* p = reinterpret_cast<const char*>(data) + 2;
    size -= 2;

    CProgressParser parser;
    CRegExpMatcher matcher;
    matcher.SetIgnoreCase(false);
    QStringDecoder decoder(QStringDecoder::System);
    for (size_t off = 0; off < size; off += chunk) {
        QByteArray bytes(p + off, qsizetype(std::min(chunk, size - off)));
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        const QString text = decoder.decode(bytes);
        int percent = 0;
        if (parser.ParseChunk(matcher, text, percent) && percent < 0)
            std::abort();
    }
    return 0;
}
