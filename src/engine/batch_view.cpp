#include "engine/batch_view.h"

#include <algorithm>

int BatchBarTarget(int nFileIndex, int nFileCount, int nPercent)
{
    if (nFileCount <= 0)
        return 0;
    const long long target =
        ((static_cast<long long>(nFileIndex) - 1) * 100 + nPercent) / nFileCount;
    return static_cast<int>(std::clamp<long long>(target, 0, 100));
}
