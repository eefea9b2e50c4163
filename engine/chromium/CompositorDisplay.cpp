/*
 * Runs the private Wayland display that Chromium's windows draw on, and routes each toplevel and
 * its popups to the capture that named it. Create makes the display and a random seed.
 * NewWindowToken gives each capture a name built from that seed and a counter, Add queues the
 * capture as awaiting, and Match pairs it with the first toplevel whose title starts with that
 * name. Display events then find their capture through windows, or through popupOwners for popups,
 * and Dispatch answers the frame callbacks that are due on each turn. Captures are held weakly, so
 * the entries of a closed browser simply stop resolving.
 */
#include "engine/chromium/CompositorDisplay.h"

#include "log/Log.h"

#include <cstdio>
#include <random>

namespace Vantrel::Engine::Chromium {

namespace {

// About 1/60 s: the shortest gap AnswerFrameCallbacks leaves between two answers for one window.
constexpr std::chrono::microseconds FrameInterval{16667};

// Keeps only the low 32 bits of the millisecond count, so the value wraps after about 49.7 days of
// steady-clock time.
std::uint32_t Milliseconds(std::chrono::steady_clock::time_point when) {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count());
}

} // namespace

std::unique_ptr<CompositorDisplay> CompositorDisplay::Create(int width, int height) {
    std::unique_ptr<CompositorDisplay> made(new CompositorDisplay());
    Wayland::WaylandDisplayOptions options;
    options.width = width;
    options.height = height;
    made->display = Wayland::WaylandDisplay::Create(*made, options);
    // On failure the unique_ptr frees the half-built object, and the caller gets null.
    if (!made->display) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::CompositorDisplay::Create",
            "the display for Chromium's frames could not be made");
        return nullptr;
    }
    // A page cannot guess another browser's window name and so cannot take its window.
    std::random_device random;
    // Two 32-bit draws make the 64-bit seed that every token of this display carries.
    made->tokenSeed = (static_cast<std::uint64_t>(random()) << 32) | random();
    return made;
}

CompositorDisplay::~CompositorDisplay() = default;

// Cursor images are told apart by their pixels, as drawn from the theme they were surveyed on.
std::vector<std::string> CompositorDisplay::Environment() const {
    return {"WAYLAND_DISPLAY=" + display->SocketName(), "XDG_RUNTIME_DIR=" + display->RuntimeDirectory(),
            "XCURSOR_THEME=Adwaita", "XCURSOR_SIZE=24"};
}

void CompositorDisplay::AllowClient(Platform::Pid pid) {
    display->AllowClientProcess(pid);
}

int CompositorDisplay::EventFd() const {
    return display->EventFd();
}

void CompositorDisplay::Dispatch() {
    display->Dispatch();
    // Answering after dispatch lets the callbacks Chromium has just asked for be answered in the
    // same turn, and the flush then sends both.
    AnswerFrameCallbacks();
    display->Flush();
}

void CompositorDisplay::Add(const std::shared_ptr<CompositorCapture>& capture) {
    // Captures of closed browsers are pruned first, so the list does not grow with browsers that
    // never got a window.
    std::erase_if(awaiting, [](const std::weak_ptr<CompositorCapture>& entry) { return entry.expired(); });
    awaiting.push_back(capture);
}

std::string CompositorDisplay::NewWindowToken() {
    char token[40];
    // The counter is bumped before use, so the first token ends in 1 and the tokens of one display
    // do not repeat.
    std::snprintf(token, sizeof token, "pelto-%016llx-%llu", static_cast<unsigned long long>(tokenSeed),
                  static_cast<unsigned long long>(++tokensMade));
    return token;
}

// Chromium's window titles read "<document title> - Chromium".
void CompositorDisplay::Match(Wayland::SurfaceId toplevel, const std::string& title) {
    // A toplevel is paired only once, so later title changes never move it to another capture.
    if (windows.count(toplevel))
        return;
    for (auto entry = awaiting.begin(); entry != awaiting.end(); ++entry) {
        const std::shared_ptr<CompositorCapture> capture = entry->lock();
        // The token must be the whole title or be followed by a space. With tokens ending in -1
        // and -10, a title starting with the -10 token also starts with the -1 token, and this
        // check keeps that title from the first capture.
        if (!capture || !title.starts_with(capture->WindowToken()) ||
            (title.size() > capture->WindowToken().size() && title[capture->WindowToken().size()] != ' '))
            continue;
        // Erasing invalidates the iterator, so the loop returns right after it.
        awaiting.erase(entry);
        windows[toplevel] = {capture, {}};
        capture->Pair(*this, toplevel);
        return;
    }
}

std::shared_ptr<CompositorCapture> CompositorDisplay::CaptureOf(Wayland::SurfaceId toplevel) {
    const auto found = windows.find(toplevel);
    return found == windows.end() ? nullptr : found->second.capture.lock();
}

std::shared_ptr<CompositorCapture> CompositorDisplay::CaptureOfPopup(Wayland::SurfaceId popup) {
    const auto found = popupOwners.find(popup);
    return found == popupOwners.end() ? nullptr : CaptureOf(found->second);
}

// Chromium draws a window's next frame only once its last one's callback is answered: that is where the
// frame rate is set, and where a browser nobody could see stops costing anything.
void CompositorDisplay::AnswerFrameCallbacks() {
    const auto now = std::chrono::steady_clock::now();
    for (auto& [toplevel, window] : windows) {
        const std::shared_ptr<CompositorCapture> capture = window.capture.lock();
        // lastFrameDone starts at the clock's epoch, so a new window's first callback is answered
        // at once. Later callbacks wait until 16.667 ms have passed, and none is answered while
        // the capture does not want frames.
        if (!capture || !capture->WantsFrames() || !display->WantsFrame(toplevel) ||
            now < window.lastFrameDone + FrameInterval)
            continue;
        window.lastFrameDone = now;
        display->SendFrameDone(toplevel, Milliseconds(now));
    }
}

void CompositorDisplay::Configure(Wayland::SurfaceId window, int width, int height) {
    display->ConfigureToplevel(window, width, height);
    // These input and configure calls come from outside Dispatch, so each one flushes at once
    // instead of waiting for the next turn.
    display->Flush();
}

void CompositorDisplay::PointerMotion(Wayland::SurfaceId window, double x, double y) {
    display->PointerMotion(window, x, y, Milliseconds(std::chrono::steady_clock::now()));
    display->Flush();
}

void CompositorDisplay::PointerButton(std::uint32_t button, bool pressed) {
    display->PointerButton(button, pressed, Milliseconds(std::chrono::steady_clock::now()));
    display->Flush();
}

void CompositorDisplay::PointerAxis(double dx, double dy) {
    display->PointerAxis(dx, dy, Milliseconds(std::chrono::steady_clock::now()));
    display->Flush();
}

void CompositorDisplay::PointerLeave() {
    display->PointerLeave();
    display->Flush();
}

void CompositorDisplay::OnToplevelAppeared(Wayland::SurfaceId toplevel, const std::string&,
                                           const std::string& title) {
    Match(toplevel, title);
}

void CompositorDisplay::OnToplevelTitleChanged(Wayland::SurfaceId toplevel, const std::string& title) {
    Match(toplevel, title);
}

void CompositorDisplay::OnToplevelFrame(Wayland::SurfaceId toplevel, const Wayland::FrameView& frame) {
    if (const std::shared_ptr<CompositorCapture> capture = CaptureOf(toplevel))
        capture->WindowFrame(frame);
}

void CompositorDisplay::OnToplevelGone(Wayland::SurfaceId toplevel) {
    // The capture learns of the loss before its entry and its popups' owner entries are dropped.
    if (const std::shared_ptr<CompositorCapture> capture = CaptureOf(toplevel))
        capture->WindowGone();
    windows.erase(toplevel);
    std::erase_if(popupOwners, [toplevel](const auto& owner) { return owner.second == toplevel; });
}

void CompositorDisplay::OnPopupShown(Wayland::SurfaceId popup, Wayland::SurfaceId toplevel,
                                     const Wayland::PixelRect& placement) {
    // The owner is recorded before the lookup, so later moves, frames and the hide of this popup
    // reach the same toplevel's capture.
    popupOwners[popup] = toplevel;
    if (const std::shared_ptr<CompositorCapture> capture = CaptureOf(toplevel))
        capture->PopupShown(popup, placement);
}

void CompositorDisplay::OnPopupMoved(Wayland::SurfaceId popup, const Wayland::PixelRect& placement) {
    if (const std::shared_ptr<CompositorCapture> capture = CaptureOfPopup(popup))
        capture->PopupMoved(popup, placement);
}

void CompositorDisplay::OnPopupFrame(Wayland::SurfaceId popup, const Wayland::FrameView& frame) {
    if (const std::shared_ptr<CompositorCapture> capture = CaptureOfPopup(popup))
        capture->PopupFrame(popup, frame);
}

void CompositorDisplay::OnPopupHidden(Wayland::SurfaceId popup) {
    if (const std::shared_ptr<CompositorCapture> capture = CaptureOfPopup(popup))
        capture->PopupHidden(popup);
    // Erased only after notifying, because CaptureOfPopup needs this entry to find the capture.
    popupOwners.erase(popup);
}

} // namespace Vantrel::Engine::Chromium
