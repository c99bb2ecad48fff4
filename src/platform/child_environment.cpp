/*
 * Remembers what a variable held before its first change here, so that a child's environment can
 * be built with the old values put back. A change is recorded before it is made, and both lookups
 * and block building consult that record ahead of the live environment. The mutex guards the
 * record, not environ itself.
 */
#include "platform/child_environment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace platform {

namespace {

struct Received
{
    std::string name;
    std::optional<std::string> value;
};

std::mutex g_mutex;
std::vector<Received> g_received; // the variables changed for this process alone

bool IsEntryOf(const char* entry, const std::string& name)
{
    // The '=' test rejects longer names: PATH matches "PATH=/bin" but not "PATHX=1".
    return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

} // namespace

void SetForThisProcessOnly(const char* name, const std::optional<QByteArray>& value)
{
    {
        std::lock_guard lock(g_mutex);
        bool known = false;
        for (const Received& r : g_received)
            known = known || r.name == name;
        // A second change must not record again, or the first change's value would pass for the
        // received one.
        if (!known) {
            const char* old = std::getenv(name);
            g_received.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        }
    }
    if (value)
        ::setenv(name, value->constData(), 1);
    else
        ::unsetenv(name);
}

std::optional<QByteArray> ReceivedEnvironment(const char* name)
{
    {
        std::lock_guard lock(g_mutex);
        for (const Received& r : g_received) {
            if (r.name == name)
                return r.value ? std::optional<QByteArray>(QByteArray(r.value->c_str()))
                               : std::nullopt;
        }
    }
    const char* value = std::getenv(name);
    return value ? std::optional<QByteArray>(QByteArray(value)) : std::nullopt;
}

ChildEnvironment::ChildEnvironment()
{
    std::lock_guard lock(g_mutex);
    if (g_received.empty()) {
        m_block = environ; // the common case: nothing to put back
        return;
    }
    for (char** entry = environ; entry && *entry; ++entry) {
        bool changed = false;
        for (const Received& r : g_received)
            changed = changed || IsEntryOf(*entry, r.name);
        if (!changed)
            m_entries.emplace_back(*entry);
    }
    // A variable recorded as absent gets no entry, so the child lacks it.
    for (const Received& r : g_received) {
        if (r.value)
            m_entries.push_back(r.name + '=' + *r.value);
    }
    // Pointers are taken only once m_entries is complete, since its growth can move the strings'
    // characters.
    for (std::string& entry : m_entries)
        m_pointers.push_back(entry.data());
    m_pointers.push_back(nullptr);
    m_block = m_pointers.data();
}

} // namespace platform
