/*
 * Runs a full Chromium as a child on a private Wayland display and serves that display while
 * callers wait. Start makes a temporary profile folder, spawns Chromium with the display's socket
 * and runtime directory in its environment, then admits its process to the display; the destructor
 * kills the process group, waits until it is reaped and deletes the profile. ServeDisplayUntil is
 * the loop callers run meanwhile, answering frame callbacks on a 60 Hz clock and dispatching the
 * display's events between them.
 */
#include "tools/wayland/ChromiumOnDisplay.h"

#include "platform/Spawn.h"

#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <unistd.h>

namespace Vantrel::Tools {

using Engine::Chromium::Wayland::WaylandDisplay;

ChromiumOnDisplay::~ChromiumOnDisplay() {
    // Kill goes to the whole group so Chromium's children end too; reaping is polled every 10 ms,
    // so the destructor blocks until the child is gone.
    if (pid > 0) {
        Platform::SignalProcessGroup(pid, Platform::EndSignal::Kill);
        while (!Platform::TryReapChild(pid))
            usleep(10000);
    }
    // The profile is set only after mkdtemp succeeded, and failures to remove it are ignored.
    if (!profile.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
    }
}

std::error_code ChromiumOnDisplay::Start(WaylandDisplay& display, const std::string& url) {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own writable buffer
    // is passed.
    std::string folder = (std::filesystem::temp_directory_path() / "pelto-wayland-profile-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return {errno, std::generic_category()};
    profile = folder;
    Platform::SpawnRequest request;
    request.program = FullChromium;
    request.arguments = {"--ozone-platform=wayland",
                         "--no-sandbox",
                         "--disable-gpu",
                         "--use-angle=swiftshader",
                         "--enable-unsafe-swiftshader",
                         "--test-type",
                         "--no-default-browser-check",
                         "--password-store=basic",
                         "--kiosk",
                         "--no-first-run",
                         "--disable-background-networking",
                         "--disable-component-update",
                         "--disable-sync",
                         "--user-data-dir=" + profile,
                         url};
    // A Wayland client connects to the socket named by WAYLAND_DISPLAY inside XDG_RUNTIME_DIR.
    request.environment = {"WAYLAND_DISPLAY=" + display.SocketName(),
                           "XDG_RUNTIME_DIR=" + display.RuntimeDirectory()};
    if (const std::error_code error = Platform::Spawn(request, pid))
        return error;
    // Runs only after a successful spawn, because the pid is known only then.
    display.AllowClientProcess(pid);
    return {};
}

bool ServeDisplayUntil(WaylandDisplay& display, const std::function<bool()>& done,
                       std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Starting at `start` answers the first frame callbacks at once.
    auto nextFrame = start;
    while (!done()) {
        const auto now = Clock::now();
        if (now - start >= limit)
            return false;
        if (now >= nextFrame) {
            // Steady-clock milliseconds cut to 32 bits, the width of Wayland frame callback times;
            // the value wraps after about 49.7 days.
            const auto timeMs = static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
            for (const auto toplevel : display.Toplevels())
                if (display.WantsFrame(toplevel))
                    display.SendFrameDone(toplevel, timeMs);
            display.Flush();
            // 16667 microseconds is about one sixtieth of a second.
            nextFrame = now + std::chrono::microseconds(16667);
        }
        pollfd ready{display.EventFd(), POLLIN, 0};
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextFrame - Clock::now()).count();
        // Waits until the display has events or the next frame is due, at least 1 ms so a passed
        // deadline does not spin; Dispatch runs either way.
        poll(&ready, 1, static_cast<int>(std::max<long>(wait, 1)));
        display.Dispatch();
    }
    // Only `done` returning true reaches here; an expired limit returned false above.
    return true;
}

} // namespace Vantrel::Tools
