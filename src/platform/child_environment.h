#pragma once
// The environment the program's children get: the one the program received, even where the
// program changes a variable for itself alone (a bus address it keeps the toolkit away from).
#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Sets `name` to `value` in this process (nullopt: removes it); children started later still
// get what the program received (the value, or no such variable). Call it before other
// threads read the environment, as setenv requires.
void SetForThisProcessOnly(const char* name, const std::optional<QByteArray>& value);

// The value of `name` as the program received it, or nullopt when it had none.
std::optional<QByteArray> ReceivedEnvironment(const char* name);

// An environment block for a child: the current environment, with every variable set through
// SetForThisProcessOnly as it was received.
class ChildEnvironment
{
public:
    ChildEnvironment();
    Q_DISABLE_COPY_MOVE(ChildEnvironment)

    char** Block() const { return m_block; }

private:
    std::vector<std::string> m_entries;
    std::vector<char*> m_pointers;
    char** m_block = nullptr;
};

} // namespace platform
