// wl_seat and wl_pointer: the owner's pointer input delivered to a window or the popup over it, popups
// dismissed by a press outside them, and the cursor images the client sets.
#include "engine/chromium/wayland/DisplayState.h"
#include "log/Log.h"

#include <wayland-server-protocol.h>

#include <algorithm>
#include <cstring>

namespace Vantrel::Engine::Chromium::Wayland {

namespace {

// Cursor themes go up to 256 pixels; a larger "cursor" is not kept.
constexpr int MaxCursorSide = 256;

// Seat and pointer resources both carry the State as user data: BindSeat passes the data given by
// CreateSeatGlobal, and GetPointer passes the state itself.
State& StateOf(wl_resource* resource) {
    return *static_cast<State*>(wl_resource_get_user_data(resource));
}

// Calls `send` for every wl_pointer the surface's client bound.
template <typename Send> void ForEachPointer(State& state, const Surface& surface, Send send) {
    // Events go to the surface's client only, and to every wl_pointer that client bound, since a
    // client may bind several.
    wl_client* client = wl_resource_get_client(surface.resource);
    for (wl_resource* pointer : state.seat.pointers)
        if (wl_resource_get_client(pointer) == client)
            send(pointer);
}

void SendFrame(State& state, const Surface& surface) {
    ForEachPointer(state, surface, [](wl_resource* pointer) {
        // frame exists only from its since-version; older pointers get their events without a
        // closing frame.
        if (wl_resource_get_version(pointer) >= WL_POINTER_FRAME_SINCE_VERSION)
            wl_pointer_send_frame(pointer);
    });
}

void Leave(State& state) {
    Seat& seat = state.seat;
    // Nothing is sent when no surface has focus, so repeated calls are harmless.
    if (!seat.focus)
        return;
    Surface& old = *seat.focus;
    // Focus is cleared before the leave goes out, and a fresh serial is taken for it.
    seat.focus = nullptr;
    const std::uint32_t serial = wl_display_next_serial(state.display);
    ForEachPointer(state, old,
                   [&](wl_resource* pointer) { wl_pointer_send_leave(pointer, serial, old.resource); });
    SendFrame(state, old);
}

void Enter(State& state, Surface& surface, SurfaceId toplevel, wl_fixed_t x, wl_fixed_t y) {
    // Leave comes first, so the previous surface hears leave before the new one hears enter. The
    // enter serial is stored because SetCursor accepts only that serial.
    Leave(state);
    Seat& seat = state.seat;
    seat.focus = &surface;
    seat.focusToplevel = toplevel;
    seat.enterSerial = wl_display_next_serial(state.display);
    ForEachPointer(state, surface, [&](wl_resource* pointer) {
        wl_pointer_send_enter(pointer, seat.enterSerial, surface.resource, x, y);
    });
}

// The shown popups of a window, lowest first.
void CollectShownPopups(XdgSurface& xdg, std::vector<XdgSurface*>& shown) {
    // Walks depth first, each popup before its own children, so later entries sit above earlier
    // ones. Hidden popups are still searched for shown descendants.
    for (XdgSurface* popup : xdg.popups) {
        if (popup->shown && popup->surface)
            shown.push_back(popup);
        CollectShownPopups(*popup, shown);
    }
}

bool Contains(const PixelRect& rect, double x, double y) {
    // Half-open: the left and top edges are inside, the right and bottom edges are not, so two
    // adjacent popups never both contain a point.
    return x >= rect.x && y >= rect.y && x < rect.x + static_cast<double>(rect.width) &&
           y < rect.y + static_cast<double>(rect.height);
}

// Dismisses the grabbing popups of the window when a press lands outside all of them; true when it did.
bool DismissPopupsOnPress(State& state) {
    Seat& seat = state.seat;
    const auto window = state.windows.find(seat.focusToplevel);
    // No dismissal when the focused window is unknown or the press lands on a popup surface;
    // PressPointerButton has already checked that focus is set.
    if (window == state.windows.end() || (seat.focus->xdg && seat.focus->xdg->kind == XdgKind::Popup))
        return false;
    bool dismissed = false;
    // Walks a copy of the window's popup list, so the loop does not depend on what HidePopups does
    // to that list; only grabbing popups not yet dismissed are hidden.
    for (XdgSurface* popup : std::vector<XdgSurface*>(window->second->popups))
        if (popup->grabbing && !popup->dismissed) {
            HidePopups(*popup, true);
            dismissed = true;
        }
    return dismissed;
}

void ReportCursorNow(State& state) {
    Seat& seat = state.seat;
    CursorImage image;
    // A hidden cursor is reported as an image with its default fields. A shown one needs pixels
    // first; until TakeCursorImage supplies them, nothing is reported.
    if (!seat.cursorHidden) {
        if (!seat.cursor || seat.cursor->cursorPixels.empty())
            return;
        image.pixels = seat.cursor->cursorPixels.data();
        image.width = seat.cursor->cursorWidth;
        image.height = seat.cursor->cursorHeight;
        // Four bytes per pixel with no row padding, matching the packed copy TakeCursorImage
        // makes.
        image.stride = image.width * 4;
        image.hotspotX = seat.hotspotX;
        image.hotspotY = seat.hotspotY;
    }
    // Nothing goes to the observer while the display is closing.
    if (!state.closing)
        state.observer.OnCursorChanged(seat.focusToplevel, image);
}

void SetCursor(wl_client*, wl_resource* resource, std::uint32_t serial, wl_resource* surfaceResource,
               std::int32_t hotspotX, std::int32_t hotspotY) {
    State& state = StateOf(resource);
    Seat& seat = state.seat;
    // Only the client the pointer is over sets the cursor, and only for its latest enter.
    if (!seat.focus || serial != seat.enterSerial ||
        wl_resource_get_client(seat.focus->resource) != wl_resource_get_client(resource))
        return;
    // A null surface hides the cursor and forgets the cursor surface.
    if (!surfaceResource) {
        seat.cursor = nullptr;
        seat.cursorHidden = true;
        return ReportCursorNow(state);
    }
    Surface& surface = *static_cast<Surface*>(wl_resource_get_user_data(surfaceResource));
    // A surface may become a cursor only when it has no role yet or already is one; any other role
    // ends the client with a protocol error. The role is not reset here, so the surface stays a
    // cursor.
    if (surface.role != SurfaceRole::None && surface.role != SurfaceRole::Cursor)
        return PostProtocolError(resource, WL_POINTER_ERROR_ROLE, "cursor surface has another role");
    surface.role = SurfaceRole::Cursor;
    seat.cursor = &surface;
    seat.cursorHidden = false;
    seat.hotspotX = hotspotX;
    seat.hotspotY = hotspotY;
    ReportCursorNow(state);
}

// Serves wl_pointer, wl_seat and the inert keyboard and touch alike: it only destroys the
// resource, and the resource's destroy hook, if any, does the bookkeeping.
void Release(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

const struct wl_pointer_interface PointerImplementation = {SetCursor, Release};

void GetPointer(wl_client* client, wl_resource* seatResource, std::uint32_t id) {
    // The pointer gets the seat's version, so the since-version checks on it match what the client
    // bound.
    wl_resource* pointer =
        wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(seatResource), id);
    if (!pointer)
        return wl_client_post_no_memory(client);
    State& state = StateOf(seatResource);
    // The destroy hook removes the pointer from the seat's list, so ForEachPointer never reaches a
    // destroyed resource.
    wl_resource_set_implementation(pointer, &PointerImplementation, &state, [](wl_resource* destroyed) {
        std::erase(StateOf(destroyed).seat.pointers, destroyed);
    });
    state.seat.pointers.push_back(pointer);
}

// The seat has no keyboard or touch; a client asking anyway gets an object that never hears anything.
void MakeInertDevice(wl_client* client, wl_resource* seatResource, std::uint32_t id,
                     const wl_interface& interface, const void* implementation) {
    Log(LogLevel::Verbose, "Vantrel::Engine::Chromium::Wayland::MakeInertDevice",
        "a client asked for a %s the seat does not have", interface.name);
    wl_resource* device = wl_resource_create(client, &interface, wl_resource_get_version(seatResource), id);
    if (!device)
        return wl_client_post_no_memory(client);
    // No user data and no destroy hook: nothing tracks these objects, and Release is their only
    // request.
    wl_resource_set_implementation(device, implementation, nullptr, nullptr);
}

const struct wl_keyboard_interface InertKeyboard = {Release};
const struct wl_touch_interface InertTouch = {Release};

void GetKeyboard(wl_client* client, wl_resource* seatResource, std::uint32_t id) {
    MakeInertDevice(client, seatResource, id, wl_keyboard_interface, &InertKeyboard);
}

void GetTouch(wl_client* client, wl_resource* seatResource, std::uint32_t id) {
    MakeInertDevice(client, seatResource, id, wl_touch_interface, &InertTouch);
}

const struct wl_seat_interface SeatImplementation = {GetPointer, GetKeyboard, GetTouch, Release};

void BindSeat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    if (!resource)
        return wl_client_post_no_memory(client);
    wl_resource_set_implementation(resource, &SeatImplementation, data, nullptr);
    // Only the pointer capability is announced.
    wl_seat_send_capabilities(resource, WL_SEAT_CAPABILITY_POINTER);
    // name exists only from its since-version of wl_seat.
    if (version >= WL_SEAT_NAME_SINCE_VERSION)
        wl_seat_send_name(resource, "seat0");
}

} // namespace

void ForgetSurfaceInSeat(State& state, Surface& surface) {
    Seat& seat = state.seat;
    // Drops the seat's references to the surface, so neither focus nor cursor is left pointing at
    // it; focusToplevel, enterSerial and the hotspot keep their values.
    if (seat.focus == &surface)
        seat.focus = nullptr;
    if (seat.cursor == &surface)
        seat.cursor = nullptr;
}

void TakeCursorImage(State& state, Surface& surface, const FrameView& frame) {
    // An oversized frame clears the stored pixels without reporting, so a later ReportCursorNow
    // for this surface returns early.
    if (frame.width > MaxCursorSide || frame.height > MaxCursorSide) {
        surface.cursorPixels.clear();
        return;
    }
    // Copied row by row because the frame's stride may exceed the row width; the stored copy is
    // packed. Example: 32 by 32 gives 128-byte rows and 4096 bytes in all.
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
    surface.cursorPixels.resize(rowBytes * static_cast<std::size_t>(frame.height));
    for (int row = 0; row < frame.height; ++row)
        std::memcpy(surface.cursorPixels.data() + rowBytes * static_cast<std::size_t>(row),
                    frame.pixels + static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(row),
                    rowBytes);
    surface.cursorWidth = frame.width;
    surface.cursorHeight = frame.height;
    // Reported only when this surface is the current cursor; otherwise the pixels wait until
    // SetCursor picks it.
    if (state.seat.cursor == &surface)
        ReportCursorNow(state);
}

void MovePointer(State& state, SurfaceId toplevel, double x, double y, std::uint32_t timeMs) {
    const auto window = state.windows.find(toplevel);
    // Motion goes only to known toplevels that still have a surface; other ids are ignored.
    if (window == state.windows.end() || window->second->kind != XdgKind::Toplevel ||
        !window->second->surface)
        return;
    Surface* target = window->second->surface;
    // x and y are in window pixels; local coordinates divide them by the surface's scale.
    double localX = x / target->scale;
    double localY = y / target->scale;
    std::vector<XdgSurface*> shown;
    CollectShownPopups(*window->second, shown);
    // Topmost first: the reverse walk stops at the last collected popup that contains the point.
    // Placements are compared in window pixels and then made local. Example: placement x 100,
    // pointer x 130 and scale 2 give local x 15.
    for (auto popup = shown.rbegin(); popup != shown.rend(); ++popup)
        if (const PixelRect& place = (*popup)->reportedPlacement; Contains(place, x, y)) {
            target = (*popup)->surface;
            localX = (x - place.x) / target->scale;
            localY = (y - place.y) / target->scale;
            break;
        }
    const wl_fixed_t fixedX = wl_fixed_from_double(localX);
    const wl_fixed_t fixedY = wl_fixed_from_double(localY);
    // Enter happens only when the target changes, and the motion that follows repeats the enter's
    // coordinates.
    if (state.seat.focus != target)
        Enter(state, *target, toplevel, fixedX, fixedY);
    ForEachPointer(state, *target,
                   [&](wl_resource* pointer) { wl_pointer_send_motion(pointer, timeMs, fixedX, fixedY); });
    SendFrame(state, *target);
}

void PressPointerButton(State& state, std::uint32_t button, bool pressed, std::uint32_t timeMs) {
    Seat& seat = state.seat;
    if (!seat.focus)
        return;
    // A press that dismisses popups is not delivered, and its button is remembered so that its
    // release is dropped too.
    if (pressed && DismissPopupsOnPress(state)) {
        seat.swallowedButtons.push_back(button);
        return;
    }
    // std::erase returns how many entries it removed, so a release is dropped only when its press
    // was swallowed.
    if (!pressed && std::erase(seat.swallowedButtons, button))
        return;
    Surface& target = *seat.focus;
    // Each delivered button event gets a new serial.
    const std::uint32_t serial = wl_display_next_serial(state.display);
    const std::uint32_t buttonState =
        pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
    ForEachPointer(state, target, [&](wl_resource* pointer) {
        wl_pointer_send_button(pointer, serial, timeMs, button, buttonState);
    });
    SendFrame(state, target);
}

void ScrollPointer(State& state, double dx, double dy, std::uint32_t timeMs) {
    Seat& seat = state.seat;
    if (!seat.focus)
        return;
    Surface& target = *seat.focus;
    ForEachPointer(state, target, [&](wl_resource* pointer) {
        // axis_source exists only from its since-version; every scroll is labelled as a wheel.
        if (wl_resource_get_version(pointer) >= WL_POINTER_AXIS_SOURCE_SINCE_VERSION)
            wl_pointer_send_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
        // A zero axis is skipped, so a purely vertical scroll sends no horizontal axis event.
        if (dy != 0)
            wl_pointer_send_axis(pointer, timeMs, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_double(dy));
        if (dx != 0)
            wl_pointer_send_axis(pointer, timeMs, WL_POINTER_AXIS_HORIZONTAL_SCROLL,
                                 wl_fixed_from_double(dx));
    });
    SendFrame(state, target);
}

void LeavePointer(State& state) {
    Leave(state);
}

bool CreateSeatGlobal(State& state) {
    // The seat is advertised at version 5, the highest a client can bind.
    return wl_global_create(state.display, &wl_seat_interface, 5, &state, BindSeat) != nullptr;
}

} // namespace Vantrel::Engine::Chromium::Wayland
