// Feeds arbitrary encoder output to the runner's reader in pieces cut as reads may cut them,
// taking a report after each piece: no crash, a percentage always within 0 to 100, and a tail
// of at most 20 lines and 4 KiB. The first two bytes choose the piece size.
#include "engine/encoder_output.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t piece = 1 + (size_t(data[0]) | size_t(data[1]) << 8) % 8191;
    const char* p = reinterpret_cast<const char*>(data) + 2;
    size -= 2;

    EncoderOutput output;
    for (size_t off = 0; off < size; off += piece) {
        output.Feed(QByteArrayView(p + off, qsizetype(std::min(piece, size - off))));
        int percent = 0;
        if (output.TakeReport(percent) && (percent < 0 || percent > 100))
            std::abort();
    }
    const QByteArray tail = output.Tail();
    const qsizetype lines = tail.count('\n') + (tail.endsWith('\n') || tail.isEmpty() ? 0 : 1);
    if (tail.size() > EncoderOutput::kTailBytes || lines > EncoderOutput::kTailLines)
        std::abort();
    return 0;
}
