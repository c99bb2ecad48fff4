/*
 * Scales one file's progress into a whole-batch position.
 */
#include "engine/batch_view.h"

#include <algorithm>

int BatchBarTarget(int fileIndex, int fileCount, int percent)
{
    if (fileCount <= 0)
        return 0;
    // File 2 of 4 at 50 percent: (100 + 50) / 4 gives 37, rounded down.
    const long long target = ((static_cast<long long>(fileIndex) - 1) * 100 + percent) / fileCount;
    return static_cast<int>(std::clamp<long long>(target, 0, 100));
}
