// Writes to the file named by its first argument the descriptors it was started with, one
// per line, and its process group and signal state, so the tests can see what a child inherits.
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.' || std::to_string(own) == e->d_name)
                continue;
            fds += std::string(e->d_name) + " ";
        }
        ::closedir(dir);
    }
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    struct sigaction sa
    {
    };
    sigaction(SIGINT, nullptr, &sa);
    FILE* f = std::fopen(argv[1], "w");
    if (!f)
        return 3;
    std::fprintf(f, "fds %s\npgid %d pid %d\nmasked %d\nsigint_ignored %d\n", fds.c_str(),
                 int(::getpgrp()), int(::getpid()), sigismember(&mask, SIGTERM),
                 sa.sa_handler == SIG_IGN ? 1 : 0);
    std::fclose(f);
    return 0;
}
