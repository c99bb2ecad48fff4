#include "engine/media_types.h"

#include <algorithm>

namespace {

// Made at build time from res/media_types.txt.
constexpr const char* kExtensions[] = {
#include "media_extensions.inc"
};

// Longer than every extension of the list: a longer one cannot match and is not lowered.
constexpr qsizetype kLongestExtension = 16;

} // namespace

const QList<QByteArray>& MediaExtensions()
{
    static const QList<QByteArray> extensions = [] {
        QList<QByteArray> list;
        for (const char* ext : kExtensions)
            list.append(QByteArray(ext));
        return list;
    }();
    return extensions;
}

bool IsMediaFileName(QByteArrayView name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || name.size() - dot - 1 > kLongestExtension)
        return false;
    char lower[kLongestExtension];
    const qsizetype size = name.size() - dot - 1;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = name.at(dot + 1 + i);
        lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    const QByteArrayView ext(lower, size);
    const QList<QByteArray>& all = MediaExtensions();
    return std::any_of(all.begin(), all.end(), [&](const QByteArray& e) { return e == ext; });
}
