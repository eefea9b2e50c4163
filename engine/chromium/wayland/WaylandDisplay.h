// A private Wayland display that one headful Chromium draws into: its windows' frames, popups and cursor
// come out through an observer, pointer input goes in through the seat. It has no thread of its own: the
// owner's loop polls EventFd() and calls Dispatch().
#pragma once

#include "platform/Process.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vantrel::Engine::Chromium::Wayland {

/// Names a toplevel or a popup for the display's whole life; never 0 and never reused.
using SurfaceId = std::uint32_t;

/// A rectangle in pixels; empty when width or height is 0.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

/// The two pixel layouts the display accepts; both are B, G, R, A bytes in memory (X: alpha undefined).
enum class PixelFormat { Argb8888, Xrgb8888 };

/// A committed frame, readable only during the observer call that hands it over; the client's buffer is
/// released right after that call returns.
struct FrameView {
    /// First byte of the top row; rows are `stride` bytes apart. Every row lies inside the client's pool.
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelFormat format = PixelFormat::Argb8888;
    /// Bounding box of everything damaged since the last frame handed over, in buffer pixels, clipped to
    /// the buffer. The whole buffer for the first frame and whenever the size changed; empty when the client
    /// committed a new buffer without damage.
    PixelRect damage;
};

/// A cursor image the client set on the pointer. Valid only during the observer call.
struct CursorImage {
    /// ARGB8888 rows `stride` bytes apart; null with width and height 0 when the client hid the cursor.
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int hotspotX = 0;
    int hotspotY = 0;
};

/// What the display reports. Every call happens inside WaylandDisplay::Dispatch (or a WaylandDisplay call
/// made by the owner), on the owner's thread; the observer may call back into the display.
class WaylandDisplayObserver {
public:
    virtual ~WaylandDisplayObserver() = default;

    /// A client connected (it passed the process check).
    virtual void OnClientConnected(Platform::Pid /*pid*/) {}
    /// The client went away, or was disconnected for a protocol error; its surfaces went before this call.
    virtual void OnClientDisconnected(Platform::Pid /*pid*/) {}

    /// A window made its first commit. The owner may call ConfigureToplevel in this call; when it does not,
    /// the display configures the window at the display's size.
    virtual void OnToplevelAppeared(SurfaceId /*toplevel*/, const std::string& /*appId*/,
                                    const std::string& /*title*/) {}
    /// The window set a title other than the last one (Chromium: "<document title> - Chromium").
    virtual void OnToplevelTitleChanged(SurfaceId /*toplevel*/, const std::string& /*title*/) {}
    /// The window's frame. Its size is what the client drew, which may still be an earlier configured size
    /// while a resize is under way.
    virtual void OnToplevelFrame(SurfaceId /*toplevel*/, const FrameView& /*frame*/) {}
    /// The window is gone (destroyed by the client or its client left).
    virtual void OnToplevelGone(SurfaceId /*toplevel*/) {}

    /// A popup (a select's list, a date picker...) mapped with its first buffer. `placement` is where its
    /// buffer's top-left pixel lies relative to the top-left of `toplevel`'s buffer, and the buffer's size.
    virtual void OnPopupShown(SurfaceId /*popup*/, SurfaceId /*toplevel*/, const PixelRect& /*placement*/) {}
    /// The popup's place or size changed while shown.
    virtual void OnPopupMoved(SurfaceId /*popup*/, const PixelRect& /*placement*/) {}
    /// The popup's frame; reported after OnPopupShown/OnPopupMoved of the same commit.
    virtual void OnPopupFrame(SurfaceId /*popup*/, const FrameView& /*frame*/) {}
    /// The popup was unmapped or destroyed, by the client or by a dismissal (PointerButton outside it).
    virtual void OnPopupHidden(SurfaceId /*popup*/) {}

    /// The client set the pointer's cursor while the pointer was over `toplevel` (or one of its popups).
    virtual void OnCursorChanged(SurfaceId /*toplevel*/, const CursorImage& /*cursor*/) {}
};

struct State;

/// The display's settings.
struct WaylandDisplayOptions {
    /// Size of the output, and of a window the owner did not configure when it appeared.
    int width = 1280;
    int height = 720;
};

/// A Wayland display on a socket in a private folder (mode 0700, made with mkdtemp under $XDG_RUNTIME_DIR
/// or /tmp), with the globals Chromium needs: wl_compositor 4, wl_subcompositor 1, wl_shm (ARGB8888,
/// XRGB8888), wl_output 3, xdg_wm_base 3 and wl_seat 5 with a pointer. Only processes let in by
/// AllowClientProcess may connect; any other client is disconnected at once. A client breaking the protocol
/// (a buffer outside its pool, a second role, an unknown configure serial...) is disconnected with a
/// protocol error and a log line; the display goes on.
class WaylandDisplay {
public:
    /// Makes the folder, the socket and the globals; null, with a log line, when any of them fails.
    static std::unique_ptr<WaylandDisplay> Create(WaylandDisplayObserver& observer,
                                                  const WaylandDisplayOptions& options);
    /// Disconnects every client, removes the socket and its folder.
    ~WaylandDisplay();
    WaylandDisplay(const WaylandDisplay&) = delete;
    WaylandDisplay& operator=(const WaylandDisplay&) = delete;

    /// The private folder: the client's XDG_RUNTIME_DIR.
    const std::string& RuntimeDirectory() const;
    /// The socket's name inside RuntimeDirectory(): the client's WAYLAND_DISPLAY.
    const std::string& SocketName() const;

    /// Readable when Dispatch has work; poll it in the owner's loop.
    int EventFd() const;
    /// Accepts clients, handles every request waiting (observer calls happen here) and flushes the replies.
    /// Never waits.
    void Dispatch();
    /// Sends what is queued for the clients; Dispatch does it too. Call after display calls made outside
    /// Dispatch (configures, input, frame callbacks) when the owner's loop will not dispatch soon.
    void Flush();

    /// Lets `pid` and, at the time they connect, its descendants be clients.
    void AllowClientProcess(Platform::Pid pid);

    /// Asks the window to take this size, fullscreen and activated. A zero size lets the client choose.
    /// Returns false for an unknown window.
    bool ConfigureToplevel(SurfaceId toplevel, int width, int height);
    /// The size of the last configure the window acknowledged; 0 by 0 before its first acknowledgement.
    PixelRect AcknowledgedSize(SurfaceId toplevel) const;
    /// True when the window has acknowledged every configure sent to it.
    bool IsConfigureAcknowledged(SurfaceId toplevel) const;

    /// True when the window or one of its popups waits for a frame callback (it has drawn and wants to
    /// draw again).
    bool WantsFrame(SurfaceId toplevel) const;
    /// Answers the frame callbacks the window and its popups committed, with `timeMs` as the frame time. The
    /// owner paces this (at most 60 a second; not while nobody could see the window's frames): Chromium
    /// draws nothing new until it is answered.
    void SendFrameDone(SurfaceId toplevel, std::uint32_t timeMs);

    /// Moves the pointer over the window to (x, y) in its buffer pixels. The pointer enters whatever is
    /// there: a popup of the window that covers the point, otherwise the window itself.
    void PointerMotion(SurfaceId toplevel, double x, double y, std::uint32_t timeMs);
    /// Presses or releases a button (Linux input codes: BTN_LEFT 0x110, BTN_RIGHT 0x111, BTN_MIDDLE 0x112)
    /// where the pointer is. A press outside a popup that holds a grab dismisses the popups of its client.
    void PointerButton(std::uint32_t button, bool pressed, std::uint32_t timeMs);
    /// Scrolls by (dx, dy) pixels where the pointer is; positive dy scrolls down the page.
    void PointerAxis(double dx, double dy, std::uint32_t timeMs);
    /// The pointer leaves whatever surface it is over.
    void PointerLeave();

    /// The windows alive now, oldest first.
    std::vector<SurfaceId> Toplevels() const;

private:
    explicit WaylandDisplay(std::unique_ptr<State> state);

    std::unique_ptr<State> state;
};

} // namespace Vantrel::Engine::Chromium::Wayland
