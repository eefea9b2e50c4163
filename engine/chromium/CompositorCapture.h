// Frames straight from Chromium's compositor: the browser's page is a window on pelto's private Wayland
// display, and each commit's damaged rectangle is copied into the browser's texture. Select lists and
// pickers are popups of that window, composited over the view through the render handler's popup calls.
#pragma once

#include "engine/chromium/FrameCapture.h"
#include "engine/chromium/wayland/WaylandDisplay.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::Engine::Chromium {

/// What a compositor capture asks of the display its window is on.
class CaptureDisplay {
public:
    virtual ~CaptureDisplay() = default;
    virtual void Configure(Wayland::SurfaceId window, int width, int height) = 0;
    virtual void PointerMotion(Wayland::SurfaceId window, double x, double y) = 0;
    /// A Linux input code (BTN_LEFT 0x110...) pressed or released where the pointer is.
    virtual void PointerButton(std::uint32_t button, bool pressed) = 0;
    /// Positive `dy` scrolls down.
    virtual void PointerAxis(double dx, double dy) = 0;
    virtual void PointerLeave() = 0;
};

class CompositorCapture : public FrameCapture {
public:
    /// `windowToken` names the browser's window: its first document's title starts with it.
    CompositorCapture(FrameCaptureHost& host, CaptureClock clock, std::string windowToken);

    // FrameCapture
    void DescribeTarget(Json::Value& createParams) const override;
    /// The browser is announced once its window is found: its first page then still carries the name.
    int Start(const DevToolsConnection::ReplyHandler& onAnswer) override;
    void Pump() override { PaintPending(); }
    void Repaint() override;
    void RepaintPopup() override { PaintPopup(); }
    void Resize(const CefRect& view) override;
    void Stop() override;
    const FrameTiming& PaintedTiming() const override { return paintedTiming; }
    bool DrawsPopups() const override { return true; }
    bool TakeMouseMove(int x, int y) override;
    bool TakeMouseButton(int x, int y, std::uint32_t button, bool pressed) override;
    bool TakeMouseWheel(int x, int y, int deltaX, int deltaY) override;

    // The display's side.
    const std::string& WindowToken() const { return token; }
    /// Whether a window of the display is this browser's.
    bool IsPaired() const { return display != nullptr; }
    /// The window is this browser's: it is configured at the view's size.
    void Pair(CaptureDisplay& windowDisplay, Wayland::SurfaceId windowId);
    /// Whether the window should be let draw its next frame: only while somebody could see it.
    bool WantsFrames() const;
    void WindowFrame(const Wayland::FrameView& frame);
    void WindowGone();
    void PopupShown(Wayland::SurfaceId popupId, const Wayland::PixelRect& placement);
    void PopupMoved(Wayland::SurfaceId popupId, const Wayland::PixelRect& placement);
    void PopupFrame(Wayland::SurfaceId popupId, const Wayland::FrameView& frame);
    void PopupHidden(Wayland::SurfaceId popupId);

private:
    /// One BGRA image kept on this side: rows width * 4 bytes apart.
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;

        CefRect Whole() const { return {0, 0, width, height}; }
    };

    bool Routed() const { return display && popup != 0; }
    /// Sizes the window for a view of this size.
    void Fit(const CefRect& view);
    /// Whether the kept frame is of the window's size for the current view.
    bool FrameFits() const;
    void PaintPending();
    /// Paints `area` of the kept view frame into the texture.
    void PaintView(const CefRect& area);
    /// Paints the popup, over the view under it, clipped to the view.
    void PaintPopup();
    CefRect PopupArea() const;

    FrameCaptureHost& host;
    const CaptureClock clock;
    const std::string token;
    CaptureDisplay* display = nullptr;
    DevToolsConnection::ReplyHandler onPaired;
    Wayland::SurfaceId window = 0;
    // The page is laid out at a view narrower than its window.
    bool emulated = false;
    // The window's last frame: popups are blended over it, and a new texture is painted from it.
    Image frame;
    // What of `frame` the texture does not show yet.
    CefRect pending;
    FrameTiming frameTiming;
    FrameTiming paintedTiming;
    Wayland::SurfaceId popup = 0;
    Wayland::PixelRect popupPlacement;
    Image popupFrame;
    Image popupComposite;
};

/// The bounding box of two rectangles; an empty one adds nothing.
CefRect Union(const CefRect& first, const CefRect& second);
/// The part of `rect` inside `bounds`; empty (0 by 0) when they do not meet.
CefRect Intersection(const CefRect& rect, const CefRect& bounds);

} // namespace Vantrel::Engine::Chromium
