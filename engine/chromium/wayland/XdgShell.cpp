// xdg_wm_base, xdg_positioner, xdg_surface, xdg_toplevel and xdg_popup: windows configured at the owner's
// size, popups placed by their positioner and reported relative to their window.
#include "engine/chromium/wayland/DisplayState.h"
#include "log/Log.h"

#include <xdg-shell-server-protocol.h>

#include <algorithm>

namespace Vantrel::Engine::Chromium::Wayland {

namespace {

// A client that never acknowledges keeps this many configures remembered, no more.
constexpr std::size_t MaxPendingConfigures = 32;

XdgSurface* XdgOf(wl_resource* resource) {
    return static_cast<XdgSurface*>(wl_resource_get_user_data(resource));
}

PopupPositioner* PositionerOf(wl_resource* resource) {
    return static_cast<PopupPositioner*>(wl_resource_get_user_data(resource));
}

void Destroy(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

// Sends an xdg_surface.configure with a fresh display-wide serial and remembers the size it stands
// for, so AckConfigure can turn the serial back into a size. When a 33rd configure is queued, the
// oldest is dropped and its serial kept in forgottenSerial, so a late ack of any dropped serial is
// still accepted.
std::uint32_t SendSurfaceConfigure(XdgSurface& xdg, int width, int height) {
    const std::uint32_t serial = wl_display_next_serial(xdg.state.display);
    xdg_surface_send_configure(xdg.resource, serial);
    xdg.pendingConfigures.push_back({serial, width, height});
    if (xdg.pendingConfigures.size() > MaxPendingConfigures) {
        xdg.forgottenSerial = xdg.pendingConfigures.front().serial;
        xdg.pendingConfigures.pop_front();
    }
    return serial;
}

// The root window's area, in the coordinates of the popup's parent's window geometry: what a popup is kept
// inside, as the consumer shows nothing beyond the window.
PixelRect PopupBounds(XdgSurface& popup) {
    // Returns the root window's area, shifted so that its origin is given relative to the parent's
    // window geometry, which is the frame the positioner's anchor rectangle uses. For a toplevel
    // parent with geometry at (8, 8), the result starts at (-8, -8). The acknowledged size is
    // preferred because the window may not yet have drawn at it. The result is empty when the
    // popup has no parent or its chain does not end in a toplevel.
    XdgSurface* root = popup.Root();
    if (!root || !popup.parent)
        return {};
    const PixelRect area = root->ackedSize.IsEmpty() ? root->WindowGeometry() : root->ackedSize;
    int x = 0;
    int y = 0;
    popup.parent->BufferOriginInRoot(x, y);
    const PixelRect parentGeometry = popup.parent->WindowGeometry();
    return {-(x + parentGeometry.x), -(y + parentGeometry.y), area.width, area.height};
}

void ConfigurePopup(XdgSurface& popup) {
    // Sends xdg_popup.configure before xdg_surface.configure because the surface configure closes
    // the sequence the client acknowledges. The placement is stored in `placed` for
    // BufferOriginInRoot.
    popup.placed = PlacePopup(popup.positioner, PopupBounds(popup));
    xdg_popup_send_configure(popup.roleResource, popup.placed.x, popup.placed.y, popup.placed.width,
                             popup.placed.height);
    SendSurfaceConfigure(popup, popup.placed.width, popup.placed.height);
}

// The window or popup stops being one: the observer hears of it once, popups above it are dismissed.
void EndRole(XdgSurface& xdg) {
    // A popup hides its own subtree silently, since its client is the one ending it, and leaves
    // its parent's list. A toplevel instead dismisses each child popup with popup_done and cuts it
    // loose, so Root() of those popups becomes null.
    if (xdg.kind == XdgKind::Popup) {
        HidePopups(xdg, false);
        if (xdg.parent)
            std::erase(xdg.parent->popups, &xdg);
        xdg.parent = nullptr;
    } else {
        for (XdgSurface* popup : std::vector<XdgSurface*>(xdg.popups)) {
            HidePopups(*popup, true);
            popup->parent = nullptr;
        }
        xdg.popups.clear();
    }
    // The erase makes repeated calls harmless, because only the first finds the id in windows.
    // This matters because EndRole runs from the role object's destroy handler, from
    // DetachXdgSurface and again from the destructor. No OnToplevelGone is sent while the display
    // is closing.
    const bool appeared = xdg.state.windows.erase(xdg.id) > 0;
    if (appeared && xdg.kind == XdgKind::Toplevel && !xdg.state.closing)
        xdg.state.observer.OnToplevelGone(xdg.id);
}

// xdg_positioner

void SetSize(wl_client*, wl_resource* resource, std::int32_t width, std::int32_t height) {
    // xdg_positioner requires a positive size; IsComplete presumably depends on it being set.
    if (width <= 0 || height <= 0)
        return PostProtocolError(resource, XDG_POSITIONER_ERROR_INVALID_INPUT,
                                 "positioner size not positive");
    PositionerOf(resource)->width = width;
    PositionerOf(resource)->height = height;
}

void SetAnchorRect(wl_client*, wl_resource* resource, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height) {
    // A zero-sized anchor rectangle is allowed; only negative sizes are refused.
    if (width < 0 || height < 0)
        return PostProtocolError(resource, XDG_POSITIONER_ERROR_INVALID_INPUT, "anchor rectangle negative");
    PositionerOf(resource)->anchorRect = {x, y, width, height};
}

void SetAnchor(wl_client*, wl_resource* resource, std::uint32_t anchor) {
    // Anchors and gravities are an enumeration that ends at BOTTOM_RIGHT, so anything larger is
    // unknown.
    if (anchor > XDG_POSITIONER_ANCHOR_BOTTOM_RIGHT)
        return PostProtocolError(resource, XDG_POSITIONER_ERROR_INVALID_INPUT, "unknown anchor");
    PositionerOf(resource)->anchor = anchor;
}

void SetGravity(wl_client*, wl_resource* resource, std::uint32_t gravity) {
    if (gravity > XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT)
        return PostProtocolError(resource, XDG_POSITIONER_ERROR_INVALID_INPUT, "unknown gravity");
    PositionerOf(resource)->gravity = gravity;
}

void SetConstraintAdjustment(wl_client*, wl_resource* resource, std::uint32_t adjustment) {
    // A bit set, stored without checking.
    PositionerOf(resource)->constraintAdjustment = adjustment;
}

void SetOffset(wl_client*, wl_resource* resource, std::int32_t x, std::int32_t y) {
    PositionerOf(resource)->offsetX = x;
    PositionerOf(resource)->offsetY = y;
}

// These requests are accepted and ignored.
void SetReactive(wl_client*, wl_resource*) {}
void SetParentSize(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}
void SetParentConfigure(wl_client*, wl_resource*, std::uint32_t) {}

// Entries must follow the request order of xdg_positioner_interface; the table is positional.
const struct xdg_positioner_interface PositionerImplementation = {
    Destroy,   SetSize,     SetAnchorRect, SetAnchor,          SetGravity, SetConstraintAdjustment,
    SetOffset, SetReactive, SetParentSize, SetParentConfigure,
};

// xdg_toplevel

void SetTitle(wl_client*, wl_resource* resource, const char* title) {
    // The XdgSurface may already be deleted while the toplevel resource lives, hence the null
    // check. A title set before the window appeared is only stored and reaches the owner through
    // OnToplevelAppeared.
    XdgSurface* xdg = XdgOf(resource);
    if (!xdg || xdg->title == title)
        return;
    xdg->title = title;
    if (xdg->state.windows.contains(xdg->id))
        xdg->state.observer.OnToplevelTitleChanged(xdg->id, xdg->title);
}

void SetAppId(wl_client*, wl_resource* resource, const char* appId) {
    // Only read by Appear; later changes are not reported.
    if (XdgSurface* xdg = XdgOf(resource))
        xdg->appId = appId;
}

void SetParent(wl_client*, wl_resource*, wl_resource*) {}
void ShowWindowMenu(wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::int32_t, std::int32_t) {}
void Move(wl_client*, wl_resource*, wl_resource*, std::uint32_t) {}
void Resize(wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::uint32_t) {}
void SetSizeLimit(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}
void NoArgument(wl_client*, wl_resource*) {}
void SetFullscreen(wl_client*, wl_resource*, wl_resource*) {}

// SetSizeLimit serves set_max_size and set_min_size. NoArgument serves set_maximized,
// unset_maximized, unset_fullscreen and set_minimized. The window therefore stays as
// SendToplevelConfigure states it, fullscreen and activated.
const struct xdg_toplevel_interface ToplevelImplementation = {
    Destroy,      SetParent,    SetTitle,   SetAppId,   ShowWindowMenu, Move,       Resize,
    SetSizeLimit, SetSizeLimit, NoArgument, NoArgument, SetFullscreen,  NoArgument, NoArgument,
};

void OnToplevelDestroyed(wl_resource* resource) {
    XdgSurface* xdg = XdgOf(resource);
    if (!xdg)
        return;
    // kind stays Toplevel, so TakeRole still refuses a second role. Clearing roleResource makes
    // later commits and frames no-ops and lets the xdg_surface be destroyed.
    EndRole(*xdg);
    xdg->roleResource = nullptr;
}

// xdg_popup

void Grab(wl_client*, wl_resource* resource, wl_resource*, std::uint32_t) {
    XdgSurface* popup = XdgOf(resource);
    if (!popup)
        return;
    // A grab is only valid before the popup's first commit. The seat and serial are not checked;
    // the flag is what PointerButton's dismissal looks at.
    if (popup->initialCommitDone)
        return PostProtocolError(resource, XDG_POPUP_ERROR_INVALID_GRAB,
                                 "grab after the popup was committed");
    popup->grabbing = true;
}

void Reposition(wl_client*, wl_resource* resource, wl_resource* positionerResource, std::uint32_t token) {
    XdgSurface* popup = XdgOf(resource);
    // The positioner is checked even when the popup is gone or dismissed, so an incomplete one is
    // always an error. A dismissed popup ignores the request and gets no configure.
    const PopupPositioner& positioner = *PositionerOf(positionerResource);
    if (!positioner.IsComplete())
        return PostProtocolError(resource, XDG_WM_BASE_ERROR_INVALID_POSITIONER, "incomplete positioner");
    if (!popup || popup->dismissed)
        return;
    popup->positioner = positioner;
    // repositioned goes out before the new configure sequence, carrying the client's token back.
    xdg_popup_send_repositioned(resource, token);
    ConfigurePopup(*popup);
}

void PopupDestroy(wl_client*, wl_resource* resource) {
    // Child popups must be destroyed first, so a popup that still has popups above it is an error.
    if (XdgSurface* popup = XdgOf(resource); popup && !popup->popups.empty())
        return PostProtocolError(resource, XDG_WM_BASE_ERROR_NOT_THE_TOPMOST_POPUP,
                                 "a popup was destroyed under another");
    wl_resource_destroy(resource);
}

const struct xdg_popup_interface PopupImplementation = {PopupDestroy, Grab, Reposition};

void OnPopupDestroyed(wl_resource* resource) {
    XdgSurface* popup = XdgOf(resource);
    if (!popup)
        return;
    EndRole(*popup);
    popup->roleResource = nullptr;
}

// xdg_surface

bool TakeRole(XdgSurface& xdg, wl_resource* resource) {
    // The role is checked before the wl_surface, so a surface that lost its wl_surface but had a
    // role reports the role error.
    if (xdg.kind != XdgKind::None) {
        PostProtocolError(resource, XDG_SURFACE_ERROR_ALREADY_CONSTRUCTED, "xdg_surface already has a role");
        return false;
    }
    if (!xdg.surface) {
        PostProtocolError(resource, XDG_WM_BASE_ERROR_INVALID_SURFACE_STATE, "the wl_surface is gone");
        return false;
    }
    return true;
}

void GetToplevel(wl_client* client, wl_resource* resource, std::uint32_t id) {
    XdgSurface& xdg = *XdgOf(resource);
    if (!TakeRole(xdg, resource))
        return;
    wl_resource* role =
        wl_resource_create(client, &xdg_toplevel_interface, wl_resource_get_version(resource), id);
    if (!role)
        return wl_client_post_no_memory(client);
    wl_resource_set_implementation(role, &ToplevelImplementation, &xdg, OnToplevelDestroyed);
    xdg.kind = XdgKind::Toplevel;
    xdg.roleResource = role;
    xdg.id = xdg.state.nextId++;
}

void GetPopup(wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource* parentResource,
              wl_resource* positionerResource) {
    XdgSurface& popup = *XdgOf(resource);
    if (!TakeRole(popup, resource))
        return;
    XdgSurface* parent = parentResource ? XdgOf(parentResource) : nullptr;
    // A null parent is refused, as is a parent whose own role object is already gone.
    if (!parent || parent->kind == XdgKind::None || !parent->roleResource)
        return PostProtocolError(resource, XDG_WM_BASE_ERROR_INVALID_POPUP_PARENT,
                                 "popup without a usable parent");
    const PopupPositioner& positioner = *PositionerOf(positionerResource);
    if (!positioner.IsComplete())
        return PostProtocolError(resource, XDG_WM_BASE_ERROR_INVALID_POSITIONER, "incomplete positioner");
    wl_resource* role =
        wl_resource_create(client, &xdg_popup_interface, wl_resource_get_version(resource), id);
    if (!role)
        return wl_client_post_no_memory(client);
    wl_resource_set_implementation(role, &PopupImplementation, &popup, OnPopupDestroyed);
    popup.kind = XdgKind::Popup;
    popup.roleResource = role;
    popup.id = popup.state.nextId++;
    popup.parent = parent;
    popup.positioner = positioner;
    // If a later check in this function fails, the popup keeps kind None and is not linked to a
    // parent.
    parent->popups.push_back(&popup);
}

void SetWindowGeometry(wl_client*, wl_resource* resource, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height) {
    // Double-buffered: the geometry takes effect at the next commit, in CommitXdgSurface.
    if (width <= 0 || height <= 0)
        return PostProtocolError(resource, XDG_SURFACE_ERROR_INVALID_SIZE, "window geometry not positive");
    XdgSurface& xdg = *XdgOf(resource);
    xdg.pendingGeometry = {x, y, width, height};
    xdg.pendingGeometrySet = true;
}

void AckConfigure(wl_client*, wl_resource* resource, std::uint32_t serial) {
    XdgSurface& xdg = *XdgOf(resource);
    // Acknowledging a serial also drops every older pending configure, since the newer one
    // supersedes them.
    auto& pending = xdg.pendingConfigures;
    const auto acked =
        std::find_if(pending.begin(), pending.end(),
                     [serial](const PendingConfigure& configure) { return configure.serial == serial; });
    if (acked != pending.end()) {
        xdg.ackedSize = {0, 0, acked->width, acked->height};
        pending.erase(pending.begin(), acked + 1);
    } else if (serial > xdg.forgottenSerial || serial <= xdg.lastAckedSerial) {
        return PostProtocolError(resource, XDG_SURFACE_ERROR_INVALID_SERIAL,
                                 "acknowledged an unknown configure");
    }
    xdg.lastAckedSerial = serial;
    // Once set, `acknowledged` allows buffers to be attached and popup frames to be reported.
    xdg.acknowledged = true;
}

void XdgSurfaceDestroy(wl_client*, wl_resource* resource) {
    // The toplevel or popup object must be destroyed before its xdg_surface.
    if (XdgOf(resource)->roleResource)
        return PostProtocolError(resource, XDG_SURFACE_ERROR_DEFUNCT_ROLE_OBJECT,
                                 "xdg_surface destroyed before its role object");
    wl_resource_destroy(resource);
}

const struct xdg_surface_interface XdgSurfaceImplementation = {
    XdgSurfaceDestroy, GetToplevel, GetPopup, SetWindowGeometry, AckConfigure,
};

void OnXdgSurfaceDestroyed(wl_resource* resource) {
    // The destructor ends the role and unlinks the wl_surface.
    delete XdgOf(resource);
}

// xdg_wm_base

void CreatePositioner(wl_client* client, wl_resource* resource, std::uint32_t id) {
    wl_resource* positioner =
        wl_resource_create(client, &xdg_positioner_interface, wl_resource_get_version(resource), id);
    if (!positioner)
        return wl_client_post_no_memory(client);
    // Each positioner owns its state on the heap, freed when the resource is destroyed.
    wl_resource_set_implementation(positioner, &PositionerImplementation, new PopupPositioner,
                                   [](wl_resource* destroyed) { delete PositionerOf(destroyed); });
}

void GetXdgSurface(wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource* surfaceResource) {
    Surface& surface = *static_cast<Surface*>(wl_resource_get_user_data(surfaceResource));
    // A wl_surface may carry only one role, and it must have no buffer when it gets one.
    if (surface.role != SurfaceRole::None || surface.xdg)
        return PostProtocolError(resource, XDG_WM_BASE_ERROR_ROLE, "the surface already has a role");
    if (surface.hasBuffer)
        return PostProtocolError(resource, XDG_WM_BASE_ERROR_INVALID_SURFACE_STATE,
                                 "the surface has a buffer");
    wl_resource* xdgResource =
        wl_resource_create(client, &xdg_surface_interface, wl_resource_get_version(resource), id);
    if (!xdgResource)
        return wl_client_post_no_memory(client);
    // The wm_base user data is the State given to wl_global_create in CreateXdgShellGlobal.
    State& state = *static_cast<State*>(wl_resource_get_user_data(resource));
    wl_resource_set_implementation(xdgResource, &XdgSurfaceImplementation,
                                   new XdgSurface(state, xdgResource, &surface), OnXdgSurfaceDestroyed);
}

void Pong(wl_client*, wl_resource*, std::uint32_t) {}

// Pongs are ignored.
const struct xdg_wm_base_interface WmBaseImplementation = {Destroy, CreatePositioner, GetXdgSurface, Pong};

void BindWmBase(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &xdg_wm_base_interface, static_cast<int>(version), id);
    if (!resource)
        return wl_client_post_no_memory(client);
    wl_resource_set_implementation(resource, &WmBaseImplementation, data, nullptr);
}

void Appear(XdgSurface& toplevel) {
    State& state = toplevel.state;
    // The window is registered before the observer call, so it counts as alive during that call.
    // The default-size configure is sent only if the owner did not configure it meanwhile.
    state.windows[toplevel.id] = &toplevel;
    state.observer.OnToplevelAppeared(toplevel.id, toplevel.appId, toplevel.title);
    if (!toplevel.configuredByOwner && toplevel.roleResource)
        SendToplevelConfigure(toplevel, state.options.width, state.options.height);
}

void ReportPopupFrame(XdgSurface& popup, const FrameView& frame) {
    XdgSurface* root = popup.Root();
    // Frames are dropped until the popup acknowledged a configure, after a dismissal, and once it
    // has no toplevel root.
    if (!root || popup.dismissed || !popup.acknowledged)
        return;
    int x = 0;
    int y = 0;
    popup.BufferOriginInRoot(x, y);
    // Placement is the buffer's origin in the root window's buffer plus the frame's size. The
    // first frame after mapping reports Shown and a changed placement reports Moved, both before
    // the frame itself.
    const PixelRect placement{x, y, frame.width, frame.height};
    WaylandDisplayObserver& observer = popup.state.observer;
    if (!popup.shown) {
        popup.shown = true;
        observer.OnPopupShown(popup.id, root->id, placement);
    } else if (placement != popup.reportedPlacement) {
        observer.OnPopupMoved(popup.id, placement);
    }
    popup.reportedPlacement = placement;
    observer.OnPopupFrame(popup.id, frame);
}

void ReportToplevelFrame(XdgSurface& toplevel, const FrameView& frame) {
    if (!toplevel.state.windows.contains(toplevel.id))
        return;
    const PixelRect& size = toplevel.ackedSize;
    // Frames larger than the acknowledged size in either dimension are dropped; smaller ones pass,
    // since a resize may be under way. Before the first ack nothing is checked.
    if (!size.IsEmpty() && (frame.width > size.width || frame.height > size.height)) {
        // Once per size, so that a client stuck at a wrong size does not fill the log.
        const std::uint32_t key =
            static_cast<std::uint32_t>(frame.width) << 16 ^ static_cast<std::uint32_t>(frame.height);
        if (toplevel.oversizedLogged != key)
            Log(LogLevel::Warning, "Vantrel::Engine::Chromium::Wayland::ReportToplevelFrame",
                "window %u drew %dx%d, larger than its %dx%d; dropped", toplevel.id, frame.width,
                frame.height, size.width, size.height);
        toplevel.oversizedLogged = key;
        return;
    }
    toplevel.state.observer.OnToplevelFrame(toplevel.id, frame);
}

} // namespace

XdgSurface::XdgSurface(State& owner, wl_resource* xdgResource, Surface* base)
    : state(owner), resource(xdgResource), surface(base) {
    // Marking the wl_surface makes GetXdgSurface refuse it a second xdg_surface.
    surface->role = SurfaceRole::Xdg;
    surface->xdg = this;
}

XdgSurface::~XdgSurface() {
    EndRole(*this);
    // Role handlers read this pointer, so clearing it turns their later requests into no-ops.
    if (roleResource)
        wl_resource_set_user_data(roleResource, nullptr);
    if (surface)
        surface->xdg = nullptr;
}

PixelRect XdgSurface::WindowGeometry() const {
    if (!geometry.IsEmpty())
        return geometry;
    // Without a committed geometry, the window is the whole surface; it is 0 by 0 once the
    // wl_surface is gone.
    return {0, 0, surface ? surface->width : 0, surface ? surface->height : 0};
}

XdgSurface* XdgSurface::Root() {
    XdgSurface* xdg = this;
    // Walks up through popups; null when the chain was cut (parent cleared) before reaching a
    // toplevel.
    while (xdg && xdg->kind == XdgKind::Popup)
        xdg = xdg->parent;
    return xdg && xdg->kind == XdgKind::Toplevel ? xdg : nullptr;
}

void XdgSurface::BufferOriginInRoot(int& x, int& y) {
    x = y = 0;
    if (kind != XdgKind::Popup || !parent)
        return;
    parent->BufferOriginInRoot(x, y);
    const PixelRect parentGeometry = parent->WindowGeometry();
    const PixelRect ownGeometry = WindowGeometry();
    // `placed` is relative to the parent's window geometry, and the popup's own geometry offset is
    // taken off to reach its buffer's corner. With the parent's geometry at (0, 0), placed at
    // (200, 40) and own geometry at (10, 10), the buffer origin is (190, 30).
    x += parentGeometry.x + placed.x - ownGeometry.x;
    y += parentGeometry.y + placed.y - ownGeometry.y;
}

bool CommitXdgSurface(XdgSurface& xdg, bool attached, bool detached) {
    // Returns false only after posting a protocol error; the geometry is applied before the buffer
    // check.
    if (xdg.kind == XdgKind::None) {
        PostProtocolError(xdg.resource, XDG_SURFACE_ERROR_NOT_CONSTRUCTED,
                          "commit before the surface has a role");
        return false;
    }
    if (xdg.pendingGeometrySet) {
        xdg.geometry = xdg.pendingGeometry;
        xdg.pendingGeometrySet = false;
    }
    if (attached && !xdg.acknowledged) {
        PostProtocolError(xdg.resource, XDG_SURFACE_ERROR_UNCONFIGURED_BUFFER,
                          "a buffer before the configure");
        return false;
    }
    // A surface whose role object is gone accepts commits and does nothing more.
    if (!xdg.roleResource)
        return true;
    if (!xdg.initialCommitDone) {
        xdg.initialCommitDone = true;
        // The first commit maps a toplevel, or sends a popup its first configure.
        if (xdg.kind == XdgKind::Toplevel)
            Appear(xdg);
        else
            ConfigurePopup(xdg);
    } else if (detached && xdg.kind == XdgKind::Popup) {
        // Committing a null buffer on a shown popup hides it and those above it without
        // popup_done. A later buffer reports Shown again, because `shown` was reset.
        HidePopups(xdg, false);
    }
    return true;
}

void DetachXdgSurface(XdgSurface& xdg) {
    // Runs when the wl_surface goes; a null surface makes TakeRole refuse roles and WindowGeometry
    // fall back to 0 by 0.
    EndRole(xdg);
    xdg.surface = nullptr;
}

void ReportXdgFrame(XdgSurface& xdg, const FrameView& frame) {
    if (!xdg.roleResource)
        return;
    if (xdg.kind == XdgKind::Toplevel)
        ReportToplevelFrame(xdg, frame);
    else if (xdg.kind == XdgKind::Popup)
        ReportPopupFrame(xdg, frame);
}

void SendToplevelConfigure(XdgSurface& xdg, int width, int height) {
    wl_array states;
    wl_array_init(&states);
    // Every configure states fullscreen and activated; a state is left out only if wl_array_add
    // fails.
    for (const std::uint32_t value : {XDG_TOPLEVEL_STATE_FULLSCREEN, XDG_TOPLEVEL_STATE_ACTIVATED})
        if (auto* slot = static_cast<std::uint32_t*>(wl_array_add(&states, sizeof(std::uint32_t))))
            *slot = value;
    xdg_toplevel_send_configure(xdg.roleResource, width, height, &states);
    wl_array_release(&states);
    // The surface configure carries the size, so the ack can record it as ackedSize.
    SendSurfaceConfigure(xdg, width, height);
}

void HidePopups(XdgSurface& popup, bool tellClient) {
    // Topmost popups go first, in reverse of the order they were created.
    for (auto above = popup.popups.rbegin(); above != popup.popups.rend(); ++above)
        HidePopups(**above, tellClient);
    // popup_done is sent at most once, marked by `dismissed`, which also blocks Reposition and
    // frames. OnPopupHidden is only for popups that were shown, and never while closing.
    if (tellClient && popup.roleResource && !popup.dismissed) {
        popup.dismissed = true;
        xdg_popup_send_popup_done(popup.roleResource);
    }
    if (popup.shown) {
        popup.shown = false;
        if (!popup.state.closing)
            popup.state.observer.OnPopupHidden(popup.id);
    }
}

bool CreateXdgShellGlobal(State& state) {
    // Advertised at version 3, with the State as each binding's data.
    return wl_global_create(state.display, &xdg_wm_base_interface, 3, &state, BindWmBase) != nullptr;
}

} // namespace Vantrel::Engine::Chromium::Wayland
