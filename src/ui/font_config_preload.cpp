#include "ui/font_config_preload.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <system_error>

FontConfigPreload::~FontConfigPreload()
{
    Wait();
}

void FontConfigPreload::StartBeforeToolkit()
{
    if (std::getenv("DESKTOP_STARTUP_ID") || std::getenv("XDG_ACTIVATION_TOKEN"))
        return;
    Start();
}

void FontConfigPreload::Start()
{
    if (m_started)
        return;
    try {
        // FcInit reads the configuration once per process; the toolkit's later call finds it.
        m_thread = std::thread([] { FcInit(); });
        m_started = true;
    } catch (const std::system_error&) {
        // No thread: nothing is lost but the head start.
    }
}

void FontConfigPreload::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
