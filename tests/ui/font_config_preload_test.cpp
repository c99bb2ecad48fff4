// When the font configuration is read ahead: never beside a toolkit that is about to take the
// launcher's startup id out of the environment.
#include "ui/font_config_preload.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

namespace {

class StartupIdVariables
{
public:
    StartupIdVariables()
        : m_startupId(qgetenv("DESKTOP_STARTUP_ID")), m_token(qgetenv("XDG_ACTIVATION_TOKEN"))
    {
        qunsetenv("DESKTOP_STARTUP_ID");
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }
    ~StartupIdVariables()
    {
        Restore("DESKTOP_STARTUP_ID", m_startupId);
        Restore("XDG_ACTIVATION_TOKEN", m_token);
    }

private:
    static void Restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray m_startupId, m_token;
};

TEST(FontConfigPreloadTest, WaitsForTheToolkitOnlyWhenALauncherHandedAStartupId)
{
    struct Case
    {
        const char* variable; // set before the start, or none
        bool startsBeforeToolkit;
    };
    const Case cases[] = {
        {nullptr, true},
        {"DESKTOP_STARTUP_ID", false},
        {"XDG_ACTIVATION_TOKEN", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "no startup id");
        StartupIdVariables saved;
        if (c.variable)
            qputenv(c.variable, "launcher-1234_TIME5678");
        FontConfigPreload preload;
        preload.StartBeforeToolkit();
        EXPECT_EQ(preload.hasStarted(), c.startsBeforeToolkit);
        // After the toolkit: begins if it has not, and a second start keeps the one thread.
        preload.Start();
        EXPECT_TRUE(preload.hasStarted());
        preload.Start();
        preload.Wait();
        preload.Wait();
    }
}

TEST(FontConfigPreloadTest, WaitWithoutStartReturnsAtOnce)
{
    FontConfigPreload preload;
    preload.Wait();
    EXPECT_FALSE(preload.hasStarted());
}

} // namespace
