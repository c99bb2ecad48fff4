#pragma once
// Behaviour shared by the fake programs the engine tests run. Every argument of the form
// --action[=value] is carried out in order; any other argument is ignored, so catalogue
// commands can pass input and output paths along.
//
//   --record=FILE     append the argument vector to FILE ("<count>\n" then "<len>\n<bytes>")
//   --err=TEXT        write TEXT to stderr (\r, \n, \t and \\ are decoded)
//   --err-bytes=N     write N bytes to stderr; --out-bytes=N the same to stdout
//   --sleep=MS        sleep
//   --drained         wait (up to 10 s) until the reader has taken everything from stderr
//   --hang            sleep until killed
//   --touch=FILE      create or open FILE (a "started" marker for the tests)
//   --pid=FILE        write this process's pid to FILE (written whole, then renamed in place)
//   --create=FILE     create FILE exclusively; exit 1 if it already exists
//   --output FILE     the same, with FILE as an argument of its own (as ffmpeg names its output)
//   --ignore-term     ignore SIGTERM
//   --grandchild=FILE start a child that holds stdout and stderr and sleeps; its pid goes to FILE
//   --signal=N        raise signal N
//   --exit=N          exit with N
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fake_child {

inline void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

inline std::string Decode(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' && p[1]) {
            ++p;
            out += *p == 'r' ? '\r' : *p == 'n' ? '\n' : *p == 't' ? '\t' : *p;
        } else {
            out += *p;
        }
    }
    return out;
}

inline void Record(const char* file, int argc, char** argv)
{
    std::string data = std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i)
        data += std::to_string(std::strlen(argv[i])) + "\n" + argv[i];
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        WriteAll(fd, data.data(), data.size());
        ::close(fd);
    }
}

inline void WriteBytes(int fd, long count)
{
    char block[4096];
    std::memset(block, 'x', sizeof block);
    block[sizeof block - 1] = '\n';
    while (count > 0) {
        const size_t n = count > long(sizeof block) ? sizeof block : size_t(count);
        WriteAll(fd, block, n);
        count -= long(n);
    }
}

// Written whole, then renamed into place: a reader never sees half a number.
inline void WritePid(const char* file, pid_t pid)
{
    const std::string text = std::to_string(pid);
    const std::string temp = std::string(file) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        WriteAll(fd, text.data(), text.size());
        ::close(fd);
        ::rename(temp.c_str(), file);
    }
}

inline bool Option(const char* arg, const char* name, const char*& value)
{
    const size_t len = std::strlen(name);
    if (std::strncmp(arg, name, len) != 0)
        return false;
    if (arg[len] == '=') {
        value = arg + len + 1;
        return true;
    }
    if (arg[len] == '\0') {
        value = "";
        return true;
    }
    return false;
}

inline int Run(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* v = nullptr;
        const char* a = argv[i];
        if (std::strcmp(a, "--output") == 0 && i + 1 < argc) {
            const int fd = ::open(argv[++i], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                return 1;
            WriteAll(fd, "out\n", 4);
            ::close(fd);
        } else if (Option(a, "--record", v)) {
            Record(v, argc, argv);
        } else if (Option(a, "--err-bytes", v)) {
            WriteBytes(2, std::atol(v));
        } else if (Option(a, "--out-bytes", v)) {
            WriteBytes(1, std::atol(v));
        } else if (Option(a, "--err", v)) {
            const std::string text = Decode(v);
            WriteAll(2, text.data(), text.size());
        } else if (Option(a, "--sleep", v)) {
            ::usleep(static_cast<useconds_t>(std::atol(v)) * 1000);
        } else if (Option(a, "--drained", v)) {
            int waiting = 0;
            for (int n = 0; n < 2000 && ::ioctl(2, FIONREAD, &waiting) == 0 && waiting > 0; ++n)
                ::usleep(5000);
        } else if (Option(a, "--hang", v)) {
            for (;;)
                ::pause();
        } else if (Option(a, "--touch", v)) {
            const int fd = ::open(v, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        } else if (Option(a, "--pid", v)) {
            WritePid(v, ::getpid());
        } else if (Option(a, "--create", v)) {
            const int fd = ::open(v, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                return 1;
            WriteAll(fd, "out\n", 4);
            ::close(fd);
        } else if (Option(a, "--ignore-term", v)) {
            std::signal(SIGTERM, SIG_IGN);
        } else if (Option(a, "--grandchild", v)) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (;;) {
                    WriteAll(2, "g", 1); // keeps the pipes busy until it is killed
                    ::usleep(20000);
                }
            }
            WritePid(v, pid);
        } else if (Option(a, "--signal", v)) {
            std::signal(std::atoi(v), SIG_DFL);
            ::raise(std::atoi(v));
        } else if (Option(a, "--exit", v)) {
            return std::atoi(v);
        }
    }
    return 0;
}

} // namespace fake_child
