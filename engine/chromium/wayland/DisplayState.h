// The display's inner objects, shared by the files that serve its protocol interfaces. One per client
// object; each is freed by its resource's destroy handler, which also cuts every link other objects hold
// to it, so a client destroying objects in any order never leaves a dangling pointer behind.
#pragma once

#include "engine/chromium/wayland/PopupPlacement.h"
#include "engine/chromium/wayland/WaylandDisplay.h"

#include <wayland-server-core.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Vantrel::Engine::Chromium::Wayland {

struct State;
struct XdgSurface;

/// Holds a resource and forgets it when the client destroys it. Not movable: libwayland keeps its address.
struct ResourceWatch {
    wl_listener listener{}; // first member: the notification casts back to the watch
    wl_resource* resource = nullptr;

    ResourceWatch();
    ~ResourceWatch() { Reset(); }
    ResourceWatch(const ResourceWatch&) = delete;
    ResourceWatch& operator=(const ResourceWatch&) = delete;

    void Watch(wl_resource* watched);
    void Reset();
};

enum class SurfaceRole { None, Xdg, Subsurface, Cursor };

/// A wl_surface: pending state until commit, then a frame waiting to be handed over.
struct Surface {
    Surface(State& owner, wl_resource* surfaceResource);
    ~Surface();

    State& state;
    wl_resource* const resource;
    SurfaceRole role = SurfaceRole::None;
    XdgSurface* xdg = nullptr;
    Surface* parent = nullptr; // the surface below a subsurface
    wl_resource* subsurfaceResource = nullptr;
    bool reportedSubsurfaceContent = false;

    // Pending until commit.
    ResourceWatch pendingBuffer;
    bool pendingAttach = false;
    PixelRect pendingSurfaceDamage;
    PixelRect pendingBufferDamage;
    int pendingScale = 1;
    wl_list pendingFrameCallbacks;

    // Committed.
    int scale = 1;
    wl_list frameCallbacks;
    bool hasBuffer = false;
    int width = 0; // of the last committed buffer
    int height = 0;

    // The last image committed while the surface had no role or a cursor's, tightly packed ARGB8888.
    std::vector<std::uint8_t> cursorPixels;
    int cursorWidth = 0;
    int cursorHeight = 0;

    // The committed buffer not handed over yet; several commits in one dispatch merge into it.
    ResourceWatch readyBuffer;
    PixelRect readyDamage;
    std::uint32_t superseded = 0;
};

/// One configure sent to a window or popup and not acknowledged yet.
struct PendingConfigure {
    std::uint32_t serial = 0;
    int width = 0;
    int height = 0;
};

enum class XdgKind { None, Toplevel, Popup };

/// An xdg_surface with its role (xdg_toplevel or xdg_popup) folded in.
struct XdgSurface {
    XdgSurface(State& owner, wl_resource* xdgResource, Surface* base);
    ~XdgSurface();

    State& state;
    wl_resource* const resource;
    Surface* surface; // null once the client destroyed the wl_surface
    XdgKind kind = XdgKind::None;
    wl_resource* roleResource = nullptr; // the xdg_toplevel or xdg_popup
    SurfaceId id = 0;

    bool initialCommitDone = false;
    bool acknowledged = false; // any configure acknowledged
    std::deque<PendingConfigure> pendingConfigures;
    std::uint32_t lastAckedSerial = 0;
    std::uint32_t forgottenSerial = 0; // configures up to this serial were dropped from the queue
    PixelRect ackedSize;
    PixelRect geometry; // empty: the whole buffer
    PixelRect pendingGeometry;
    bool pendingGeometrySet = false;

    // Toplevel.
    std::string appId;
    std::string title;
    bool configuredByOwner = false;
    std::uint32_t oversizedLogged = 0;

    // Popup.
    XdgSurface* parent = nullptr;
    std::vector<XdgSurface*> popups; // children, oldest first
    PopupPositioner positioner;
    PixelRect placed; // window rectangle relative to the parent's window geometry
    bool grabbing = false;
    bool shown = false; // OnPopupShown was reported
    bool dismissed = false;
    PixelRect reportedPlacement;

    /// The window geometry: what the client set, else the whole committed buffer.
    PixelRect WindowGeometry() const;
    /// The toplevel at the root of a popup chain; itself for a toplevel; null when cut off.
    XdgSurface* Root();
    /// Where this surface's buffer origin lies in the root toplevel's buffer.
    void BufferOriginInRoot(int& x, int& y);
};

/// The seat's pointer and where it is.
struct Seat {
    std::vector<wl_resource*> pointers; // every bound wl_pointer
    Surface* focus = nullptr;
    SurfaceId focusToplevel = 0;
    std::uint32_t enterSerial = 0;
    Surface* cursor = nullptr;
    bool cursorHidden = false;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<std::uint32_t> swallowedButtons; // presses that dismissed popups: their releases go nowhere
};

/// A display-wide listener that finds its state again.
struct StateListener {
    wl_listener listener{}; // first member: the notification casts back
    State* state = nullptr;
};

/// Everything the display holds.
struct State {
    State(WaylandDisplayObserver& displayObserver, const WaylandDisplayOptions& displayOptions)
        : observer(displayObserver), options(displayOptions) {}

    WaylandDisplayObserver& observer;
    WaylandDisplayOptions options;
    wl_display* display = nullptr;
    wl_event_loop* loop = nullptr;
    std::string directory;
    std::string socketName;
    std::string socketPath;
    int listenFd = -1;

    std::vector<Platform::Pid> allowedRoots;
    std::vector<wl_client*> refused;         // destroyed once the dispatch that accepted them returns
    std::vector<Platform::Pid> disconnected; // reported at the end of the next dispatch
    StateListener clientCreated;
    bool closing = false;

    SurfaceId nextId = 1;
    std::vector<Surface*> surfaces;           // oldest first
    std::map<SurfaceId, XdgSurface*> windows; // toplevels and popups
    Seat seat;
};

/// Logs why a client is being disconnected and posts the protocol error that does it.
void PostProtocolError(wl_resource* resource, std::uint32_t code, const char* message);

// Globals and per-interface entry points, one file each.
bool CreateCompositorGlobals(State& state);
bool CreateXdgShellGlobal(State& state);
bool CreateSeatGlobal(State& state);

/// Applies a surface's commit for its xdg role; false when the commit broke the protocol. `attached` is
/// whether the commit carried a buffer, `detached` whether it removed the buffer.
bool CommitXdgSurface(XdgSurface& xdg, bool attached, bool detached);
/// Hands a window's or popup's frame to the observer.
void ReportXdgFrame(XdgSurface& xdg, const FrameView& frame);
/// The client destroyed the wl_surface below an xdg_surface.
void DetachXdgSurface(XdgSurface& xdg);
/// Hands over every committed frame and releases its buffer.
void ReportReadyFrames(State& state);
/// The surface is going: the seat forgets it.
void ForgetSurfaceInSeat(State& state, Surface& surface);
/// Keeps a small committed image of a surface that may be (or become) the cursor, and reports it when it is.
void TakeCursorImage(State& state, Surface& surface, const FrameView& frame);

// The seat's side of the owner's pointer calls.
void MovePointer(State& state, SurfaceId toplevel, double x, double y, std::uint32_t timeMs);
void PressPointerButton(State& state, std::uint32_t button, bool pressed, std::uint32_t timeMs);
void ScrollPointer(State& state, double dx, double dy, std::uint32_t timeMs);
void LeavePointer(State& state);

/// Sends done to every committed frame callback of the surface.
void AnswerFrameCallbacks(Surface& surface, std::uint32_t timeMs);
/// Sends configure to a window at a size, fullscreen and activated.
void SendToplevelConfigure(XdgSurface& xdg, int width, int height);
/// Hides a popup and those above it: tells the client (popup_done) when `tellClient`, the observer always.
void HidePopups(XdgSurface& popup, bool tellClient);

} // namespace Vantrel::Engine::Chromium::Wayland
