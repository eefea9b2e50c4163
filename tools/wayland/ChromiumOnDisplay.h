// Full Chromium started on a private Wayland display, and the loop that serves the display meanwhile: what
// the display's smoke test and pelto-wayland-probe share.
#pragma once

#include "engine/chromium/wayland/WaylandDisplay.h"
#include "platform/Process.h"

#include <chrono>
#include <functional>
#include <string>
#include <system_error>

namespace Vantrel::Tools {

/// Debian's full Chromium; it runs on a Wayland display, the headless shell does not.
inline constexpr const char* FullChromium = "/usr/bin/chromium";

/// A Chromium on the display, with a fresh profile; ended with its process group and the profile removed.
class ChromiumOnDisplay {
public:
    ChromiumOnDisplay() = default;
    ~ChromiumOnDisplay();
    ChromiumOnDisplay(const ChromiumOnDisplay&) = delete;
    ChromiumOnDisplay& operator=(const ChromiumOnDisplay&) = delete;

    /// Starts Chromium in kiosk mode on `url` and lets it (and its children) connect to the display.
    std::error_code Start(Engine::Chromium::Wayland::WaylandDisplay& display, const std::string& url);

    Platform::Pid Id() const { return pid; }

private:
    Platform::Pid pid = 0;
    std::string profile;
};

/// Serves the display until `done` returns true or `limit` has passed, answering frame callbacks of every
/// window at most 60 times a second; returns what `done` last said.
bool ServeDisplayUntil(Engine::Chromium::Wayland::WaylandDisplay& display, const std::function<bool()>& done,
                       std::chrono::milliseconds limit);

} // namespace Vantrel::Tools
