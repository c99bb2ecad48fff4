/*
 * Checks the strict reader of unsigned 64-bit decimals, and the start time by which a running
 * process is told from an ended one. The second test forks a child and asks for its start time
 * twice, first as a zombie and again once it is reaped. Neither may give a value.
 */
#include "platform/number.h"
#include "platform/process_identity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>

TEST(ParseUInt64, TakesOnlyPlainDigitsUpTo64Bits)
{
    struct Case
    {
        const char* text;
        std::optional<quint64> value;
    } const cases[] = {
        {"0", 0},
        {"1234", 1234},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt}, // one past the top
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ParseUInt64(QByteArrayView(c.text)), c.value) << c.text;
}

TEST(ProcessIdentity, TellsARunningProcessFromAnEndedOne)
{
    const std::optional<quint64> own = platform::ProcessStartTime(::getpid());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(platform::ProcessStartTime(::getpid()), own);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and stdio buffers copied from the test runner, which could
    // otherwise run or print twice.
    if (child == 0)
        ::_exit(0);
    // Not reaped yet: a zombie, which counts as ended.
    siginfo_t info{};
    // WNOWAIT waits for the end without reaping, so the pid still belongs to the zombie at the
    // next check.
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(platform::ProcessStartTime(child).has_value());
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(platform::ProcessStartTime(child).has_value());
    EXPECT_FALSE(platform::ProcessStartTime(0).has_value());

    EXPECT_FALSE(platform::HostName().isEmpty());
}
