// Reads an INI file over and over while another process rewrites it, and checks every read
// on its own terms (no code shared with the program): each line is blank, a comment, a section
// header or key=value; the text ends with a line feed; every value is the one its key implies
// ("<prefix><n>" holds "value <n>"); and no key seen by an earlier read is ever missing later.
// Once the file has existed it must never be missing.
//
//   ini_reader FILE STOPFILE
//
// Runs until STOPFILE exists, then reads once more and prints
//   reads=<n> absent=<n> bad=<n> lost=<n> keys=<n> cpu=<ms>
// and, for the first faulty read, a description. Exit status 0 when bad and lost are 0.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ReadAll(const char* path, std::string& out)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The expected value of a key "<letters><digits>": "value <digits>". Empty when the key has no
// such form (any key of that kind is a fault here: the test writes no other).
std::string ExpectedValue(const std::string& key)
{
    size_t i = 0;
    while (i < key.size() && ((key[i] >= 'A' && key[i] <= 'Z') || (key[i] >= 'a' && key[i] <= 'z')))
        ++i;
    if (i == 0 || i == key.size())
        return std::string();
    for (size_t j = i; j < key.size(); ++j)
        if (key[j] < '0' || key[j] > '9')
            return std::string();
    return "value " + key.substr(i);
}

// Parses `text`; fills `keys`. Returns an empty string when the read is whole, else what is
// wrong with it.
std::string Check(const std::string& text, std::set<std::string>& keys)
{
    if (text.empty())
        return "empty file";
    if (text.back() != '\n')
        return "no line feed at the end";
    size_t pos = 0;
    int line = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const std::string raw = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++line;
        const std::string s = Trim(raw);
        if (s.empty() || s[0] == ';' || s[0] == '#')
            continue;
        if (s[0] == '[') {
            if (s.back() != ']')
                return "line " + std::to_string(line) + ": broken section: " + s;
            continue;
        }
        const size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0)
            return "line " + std::to_string(line) + ": not key=value: " + s;
        const std::string key = Trim(s.substr(0, eq));
        const std::string value = Trim(s.substr(eq + 1));
        const std::string expected = ExpectedValue(key);
        if (expected.empty() || value != expected)
            return "line " + std::to_string(line) + ": unexpected " + key + "=" + value;
        if (!keys.insert(key).second)
            return "line " + std::to_string(line) + ": key twice: " + key;
    }
    return std::string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const char* file = argv[1];
    const char* stop = argv[2];
    long reads = 0, absent = 0, bad = 0, lost = 0;
    bool seen = false;
    std::string firstFault;
    std::set<std::string> known;
    for (bool last = false;;) {
        // The stop mark is looked at before the read, so the last read comes after every
        // write the test has finished.
        if (!last && ::access(stop, F_OK) == 0)
            last = true;
        std::string text;
        if (!ReadAll(file, text)) {
            ++absent;
            if (seen) {
                ++bad;
                if (firstFault.empty())
                    firstFault = "read " + std::to_string(reads) + ": file missing";
            }
        } else {
            seen = true;
            ++reads;
            std::set<std::string> keys;
            const std::string fault = Check(text, keys);
            if (!fault.empty()) {
                ++bad;
                if (firstFault.empty())
                    firstFault = "read " + std::to_string(reads) + ": " + fault;
            } else {
                for (const std::string& k : known) {
                    if (!keys.count(k)) {
                        ++lost;
                        if (firstFault.empty())
                            firstFault = "read " + std::to_string(reads) + ": lost " + k;
                    }
                }
                known.swap(keys);
            }
        }
        if (last)
            break;
        // A breath between reads, so that on a small machine the reader does not starve the
        // writers it is watching; still thousands of reads a minute.
        ::usleep(500);
    }
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    const long cpuMs = usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000 +
                       usage.ru_stime.tv_sec * 1000 + usage.ru_stime.tv_usec / 1000;
    std::printf("reads=%ld absent=%ld bad=%ld lost=%ld keys=%zu cpu=%ldms\n", reads, absent, bad,
                lost, known.size(), cpuMs);
    if (!firstFault.empty())
        std::printf("first fault: %s\n", firstFault.c_str());
    return bad == 0 && lost == 0 ? 0 : 1;
}
