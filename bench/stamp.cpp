// The command of the drop benchmark's format: writes the CLOCK_MONOTONIC time it started at
// into the file named by its first argument, then waits to be killed (at most a minute), so
// that the batch stays in its first step until the benchmark cancels it.
#include <cstdio>
#include <ctime>
#include <unistd.h>

int main(int argc, char** argv)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (argc < 2)
        return 2;
    const char* target = argv[1];
    char temp[4096];
    std::snprintf(temp, sizeof temp, "%s.part", target);
    FILE* out = std::fopen(temp, "w");
    if (out == nullptr)
        return 1;
    std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(out);
    // Renamed into place, so the reader never sees a half-written time.
    std::rename(temp, target);
    sleep(60);
    return 0;
}
