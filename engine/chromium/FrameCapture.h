// How a browser's frames reach its render handler: one capture per browser, of the kind its frame source
// says. A capture decides when frames are asked for and which are painted; the browser carries its commands
// and paints what it is handed.
#pragma once

#include "engine/CefClient.h"
#include "engine/chromium/ChromiumOptions.h"
#include "engine/chromium/DevToolsConnection.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace Vantrel::Engine::Chromium {

/// When the frame being painted arrived.
struct FrameTiming {
    /// When the pump read it from the pipe.
    std::chrono::steady_clock::time_point received;
    /// When Chromium's compositor swapped it, in seconds since the Unix epoch (0 when unknown).
    double swapped = 0;
};

/// The time as a capture sees it; tests give their own.
using CaptureClock = std::function<std::chrono::steady_clock::time_point()>;

/// What a capture needs of its browser.
class FrameCaptureHost {
public:
    virtual ~FrameCaptureHost() = default;
    /// A command to the page that survives a change of document; its answer comes from a later pump.
    virtual void PageCommand(std::string_view method, const Json::Value& params,
                             DevToolsConnection::ReplyHandler onReply) = 0;
    /// A command sent to the page once, now; false (and no answer to come) when the page cannot take it.
    virtual bool SendToPage(std::string_view method, const Json::Value& params,
                            DevToolsConnection::ReplyHandler onReply) = 0;
    /// Whether the browser has been announced and not closed: only then are frames painted.
    virtual bool IsLive() const = 0;
    /// Paints a base64 JPEG or PNG image as the view's new frame.
    virtual void PaintImage(std::string_view imageBase64) = 0;
    /// The view's size as the browser last learnt it from its client.
    virtual CefRect ViewSize() const = 0;
    /// The browser as its render handler knows it, and that handler (null when the client has none).
    virtual CefRefPtr<CefBrowser> Browser() = 0;
    virtual CefRefPtr<CefRenderHandler> RenderHandler() = 0;
};

class FrameCapture {
public:
    virtual ~FrameCapture() = default;

    /// Adds what the capture needs to Target.createTarget's parameters.
    virtual void DescribeTarget(Json::Value& /*createParams*/) const {}
    /// The page's session is set up: starts what brings frames. Returns how many answers will reach
    /// `onAnswer`.
    virtual int Start(const DevToolsConnection::ReplyHandler& onAnswer) = 0;
    /// A screencast frame arrived (already acknowledged); only the newest waiting one is painted.
    virtual void FrameArrived(std::string_view /*imageBase64*/, const Json::Value& /*params*/) {}
    /// The user did something the page will likely answer.
    virtual void InputArrived() {}
    /// One turn of the main loop: paints what is due and asks for what is next.
    virtual void Pump() = 0;
    /// The view's frame is wanted again, unchanged or not.
    virtual void Repaint() = 0;
    /// The popup's frame is wanted again, over the view painted just now.
    virtual void RepaintPopup() {}
    /// Whether popups (select lists, pickers) come as frames of their own; if not, the page draws them.
    virtual bool DrawsPopups() const { return false; }
    /// Mouse input at a point of the view that only the capture can carry (on an open popup); false leaves
    /// it to the page's protocol session. `button` is a Linux input code.
    virtual bool TakeMouseMove(int /*x*/, int /*y*/) { return false; }
    virtual bool TakeMouseButton(int /*x*/, int /*y*/, std::uint32_t /*button*/, bool /*pressed*/) {
        return false;
    }
    virtual bool TakeMouseWheel(int /*x*/, int /*y*/, int /*deltaX*/, int /*deltaY*/) { return false; }
    /// The view takes a new size.
    virtual void Resize(const CefRect& view) = 0;
    /// The browser has closed: nothing more is painted, and what was kept is let go.
    virtual void Stop() = 0;
    /// When the frame painted last arrived.
    virtual const FrameTiming& PaintedTiming() const = 0;
};

class CompositorDisplay;

/// The capture of `options.frameSource`, for a browser that outlives it; frames from the compositor come
/// through `display`. Shared ownership lets the answers of commands in flight find out whether the capture
/// is still there.
std::shared_ptr<FrameCapture> MakeFrameCapture(const ChromiumOptions& options, FrameCaptureHost& host,
                                               CompositorDisplay* display,
                                               CaptureClock clock = std::chrono::steady_clock::now);

/// Emulation.setDeviceMetricsOverride's parameters for a view of this size, at scale 1.
Json::Value ViewSizeParams(const CefRect& view);

} // namespace Vantrel::Engine::Chromium
