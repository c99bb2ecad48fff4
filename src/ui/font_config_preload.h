#pragma once
// Fontconfig reads its configuration (the XML files under /etc/fonts and the caches they name)
// the first time the toolkit looks a font up, which is in the middle of building the window, on
// the UI thread: about 5 ms of a start-up of some 60. A FontConfigPreload reads it on a thread
// of its own meanwhile, so that the window finds it ready.
//
// Fontconfig is safe to use from several threads; waiting for the preload before the window is
// built only keeps the toolkit from reading the same files again beside it. The environment is
// another matter: fontconfig reads it (HOME, the XDG folders, its own variables), and nothing
// may change it meanwhile. Where no thread can be started the toolkit reads the configuration
// itself, as it always did.
#include <thread>

class FontConfigPreload
{
public:
    FontConfigPreload() = default;
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;

    // Begins before the application object is made, unless making it will change the
    // environment: Qt takes a launcher's startup id (DESKTOP_STARTUP_ID, and on Wayland
    // XDG_ACTIVATION_TOKEN) out of it as it connects to the display. Then Start() afterwards.
    void StartBeforeToolkit();
    // Begins, unless it has begun already.
    void Start();
    // Returns once the configuration is read (at once when that is done or was never begun).
    void Wait();

    bool hasStarted() const { return m_started; }

private:
    std::thread m_thread;
    bool m_started = false;
};
