// The private Wayland display Chromium draws its pages into: it pairs each window with the browser whose
// first document named it, hands the window's frames and popups to that browser's capture, and lets each
// window draw its next frame at most 60 times a second, and only while its browser could show it.
#pragma once

#include "engine/chromium/CompositorCapture.h"
#include "engine/chromium/wayland/WaylandDisplay.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vantrel::Engine::Chromium {

class CompositorDisplay : public Wayland::WaylandDisplayObserver, public CaptureDisplay {
public:
    /// Null, with an ERROR line, when the display cannot be made.
    static std::unique_ptr<CompositorDisplay> Create(int width, int height);
    ~CompositorDisplay() override;
    CompositorDisplay(const CompositorDisplay&) = delete;
    CompositorDisplay& operator=(const CompositorDisplay&) = delete;

    /// The environment entries that put Chromium on this display.
    std::vector<std::string> Environment() const;
    /// Lets Chromium (and the processes it starts) connect.
    void AllowClient(Platform::Pid pid);
    /// Readable when Dispatch has work.
    int EventFd() const;
    /// Handles what the clients sent (frames reach their captures here) and answers the frame callbacks
    /// that are due.
    void Dispatch();

    /// A capture whose window is to come; one of a closed browser is forgotten by itself.
    void Add(const std::shared_ptr<CompositorCapture>& capture);
    /// A name no other window of this display has, for a capture to name its window with.
    std::string NewWindowToken();

    // CaptureDisplay
    void Configure(Wayland::SurfaceId window, int width, int height) override;
    void PointerMotion(Wayland::SurfaceId window, double x, double y) override;
    void PointerButton(std::uint32_t button, bool pressed) override;
    void PointerAxis(double dx, double dy) override;
    void PointerLeave() override;

    // Wayland::WaylandDisplayObserver
    void OnToplevelAppeared(Wayland::SurfaceId toplevel, const std::string& appId,
                            const std::string& title) override;
    void OnToplevelTitleChanged(Wayland::SurfaceId toplevel, const std::string& title) override;
    void OnToplevelFrame(Wayland::SurfaceId toplevel, const Wayland::FrameView& frame) override;
    void OnToplevelGone(Wayland::SurfaceId toplevel) override;
    void OnPopupShown(Wayland::SurfaceId popup, Wayland::SurfaceId toplevel,
                      const Wayland::PixelRect& placement) override;
    void OnPopupMoved(Wayland::SurfaceId popup, const Wayland::PixelRect& placement) override;
    void OnPopupFrame(Wayland::SurfaceId popup, const Wayland::FrameView& frame) override;
    void OnPopupHidden(Wayland::SurfaceId popup) override;

private:
    struct Window {
        std::weak_ptr<CompositorCapture> capture;
        std::chrono::steady_clock::time_point lastFrameDone;
    };

    CompositorDisplay() = default;
    void Match(Wayland::SurfaceId toplevel, const std::string& title);
    std::shared_ptr<CompositorCapture> CaptureOf(Wayland::SurfaceId toplevel);
    std::shared_ptr<CompositorCapture> CaptureOfPopup(Wayland::SurfaceId popup);
    void AnswerFrameCallbacks();

    std::unique_ptr<Wayland::WaylandDisplay> display;
    std::vector<std::weak_ptr<CompositorCapture>> awaiting;
    std::map<Wayland::SurfaceId, Window> windows;
    std::map<Wayland::SurfaceId, Wayland::SurfaceId> popupOwners;
    std::uint64_t tokenSeed = 0;
    std::uint64_t tokensMade = 0;
};

} // namespace Vantrel::Engine::Chromium
