// wl_compositor, wl_surface, wl_region, wl_subcompositor and wl_callback: surfaces, their buffers and
// damage, and handing each committed frame over once per dispatch.
#include "engine/chromium/wayland/DisplayState.h"
#include "log/Log.h"

#include <wayland-server-protocol.h>

#include <algorithm>

namespace Vantrel::Engine::Chromium::Wayland {

namespace {

// Far above any view pelto makes; a larger buffer is a client gone wrong.
constexpr int MaxBufferSide = 16384;

// The resource's user data: for a wl_surface, the Surface made in CreateSurface; for a
// wl_subsurface, the child Surface set in GetSubsurface, or null once that surface's destructor
// cleared it.
Surface* SurfaceOf(wl_resource* resource) {
    return static_cast<Surface*>(wl_resource_get_user_data(resource));
}

// Unlinks the callback from whichever list holds it, pending or committed; a callback unlinked
// earlier by UnlinkFrameCallbacks points to itself, so this removal does nothing.
void OnFrameCallbackDestroyed(wl_resource* callback) {
    wl_list_remove(wl_resource_get_link(callback));
}

// Callbacks of a surface that goes stay with their client but leave our lists.
void UnlinkFrameCallbacks(wl_list& list) {
    // The safe loop is needed because each node leaves the list as it is visited; re-initialising
    // the link keeps the callback's own destroy handler from touching a list that no longer
    // exists.
    wl_resource* callback;
    wl_resource* next;
    wl_resource_for_each_safe(callback, next, &list) {
        wl_list_remove(wl_resource_get_link(callback));
        wl_list_init(wl_resource_get_link(callback));
    }
}

// Null is allowed because DropContent and the destructor call this with whatever readyBuffer
// holds, which may be nothing.
void ReleaseBuffer(wl_resource* buffer) {
    if (buffer)
        wl_buffer_send_release(buffer);
}

// Takes the committed buffer as the surface's next frame; a frame still waiting is superseded and its buffer
// released, its damage kept.
void TakeBuffer(Surface& surface, wl_resource* buffer, const PixelRect& damage) {
    // Null for any buffer not made from a wl_shm pool, which this compositor cannot read.
    wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
    if (!shm) {
        Log(LogLevel::Warning, "Vantrel::Engine::Chromium::Wayland::TakeBuffer",
            "a buffer that is not shared memory was committed; dropped");
        return ReleaseBuffer(buffer);
    }
    const int width = wl_shm_buffer_get_width(shm);
    const int height = wl_shm_buffer_get_height(shm);
    // libwayland checks stride * height against the pool but lets a stride shorter than a row through (it
    // compares the stride with the width in pixels): the last rows would then be read past the pool's end.
    if (wl_shm_buffer_get_stride(shm) / 4 < width)
        return PostProtocolError(surface.resource, WL_SURFACE_ERROR_INVALID_SIZE,
                                 "buffer stride shorter than a row");
    if (width > MaxBufferSide || height > MaxBufferSide) {
        Log(LogLevel::Warning, "Vantrel::Engine::Chromium::Wayland::TakeBuffer",
            "a %dx%d buffer was committed; dropped", width, height);
        return ReleaseBuffer(buffer);
    }
    // A second commit in the same dispatch replaces the first: with buffers A then B, A is
    // released at once, superseded becomes 1, and the damage of both is united.
    if (surface.readyBuffer.resource && surface.readyBuffer.resource != buffer) {
        ReleaseBuffer(surface.readyBuffer.resource);
        ++surface.superseded;
    }
    surface.readyBuffer.Watch(buffer);
    // A changed size invalidates the old damage: a first commit of 800x600 onto a 0x0 surface
    // marks the whole {0, 0, 800, 600} as damaged.
    const bool resized = width != surface.width || height != surface.height;
    surface.readyDamage = resized ? PixelRect{0, 0, width, height} : UniteRects(surface.readyDamage, damage);
    surface.width = width;
    surface.height = height;
    surface.hasBuffer = true;
}

// Zeroing the size makes the next buffer count as resized in TakeBuffer, so it is taken with full
// damage.
void DropContent(Surface& surface) {
    ReleaseBuffer(surface.readyBuffer.resource);
    surface.readyBuffer.Reset();
    surface.readyDamage = {};
    surface.hasBuffer = false;
    surface.width = surface.height = 0;
}

// Turns surface-coordinate damage into buffer coordinates: {10, 20, 30, 40} at scale 2 becomes
// {20, 40, 60, 80}; each product is clamped so a huge client value cannot overflow.
PixelRect ScaleRect(const PixelRect& rect, int scale) {
    if (rect.IsEmpty() || scale == 1)
        return rect;
    const auto times = [scale](int value) {
        return static_cast<int>(std::clamp<long>(static_cast<long>(value) * scale, INT32_MIN, INT32_MAX));
    };
    return {times(rect.x), times(rect.y), times(rect.width), times(rect.height)};
}

void Destroy(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

// A null buffer still sets pendingAttach, so the next commit drops the surface's content instead
// of leaving it unchanged; the x and y offset is ignored.
void Attach(wl_client*, wl_resource* resource, wl_resource* buffer, std::int32_t, std::int32_t) {
    Surface& surface = *SurfaceOf(resource);
    surface.pendingAttach = true;
    if (buffer)
        surface.pendingBuffer.Watch(buffer);
    else
        surface.pendingBuffer.Reset();
}

// Damage builds up as a single bounding union until commit; it is in surface coordinates and gets
// scaled there.
void Damage(wl_client*, wl_resource* resource, std::int32_t x, std::int32_t y, std::int32_t width,
            std::int32_t height) {
    Surface& surface = *SurfaceOf(resource);
    surface.pendingSurfaceDamage = UniteRects(surface.pendingSurfaceDamage, {x, y, width, height});
}

void DamageBuffer(wl_client*, wl_resource* resource, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height) {
    Surface& surface = *SurfaceOf(resource);
    surface.pendingBufferDamage = UniteRects(surface.pendingBufferDamage, {x, y, width, height});
}

// The callback waits at the tail of the pending list until commit moves it to frameCallbacks,
// where AnswerFrameCallbacks answers it.
void Frame(wl_client* client, wl_resource* resource, std::uint32_t id) {
    Surface& surface = *SurfaceOf(resource);
    wl_resource* callback = wl_resource_create(client, &wl_callback_interface, 1, id);
    if (!callback)
        return wl_client_post_no_memory(client);
    wl_resource_set_implementation(callback, nullptr, nullptr, OnFrameCallbackDestroyed);
    wl_list_insert(surface.pendingFrameCallbacks.prev, wl_resource_get_link(callback));
}

// Serves both set_opaque_region and set_input_region: regions have no effect here.
void SetRegion(wl_client*, wl_resource*, wl_resource*) {}

// Only logged: the buffer is always read as untransformed.
void SetBufferTransform(wl_client*, wl_resource* resource, std::int32_t transform) {
    if (transform != WL_OUTPUT_TRANSFORM_NORMAL)
        Log(LogLevel::Verbose, "Vantrel::Engine::Chromium::Wayland::SetBufferTransform",
            "buffer transform %d ignored", transform);
    (void)resource;
}

// Scales from 1 to 8 are accepted; like the other pending state, the value takes effect at the
// next commit.
void SetBufferScale(wl_client*, wl_resource* resource, std::int32_t scale) {
    if (scale < 1 || scale > 8)
        return PostProtocolError(resource, WL_SURFACE_ERROR_INVALID_SCALE, "buffer scale out of range");
    SurfaceOf(resource)->pendingScale = scale;
}

// The scale is applied first so this commit's surface damage is scaled by the new value, not the
// old one.
void Commit(wl_client*, wl_resource* resource) {
    Surface& surface = *SurfaceOf(resource);
    surface.scale = surface.pendingScale;
    wl_list_insert_list(surface.frameCallbacks.prev, &surface.pendingFrameCallbacks);
    wl_list_init(&surface.pendingFrameCallbacks);
    const PixelRect damage =
        UniteRects(ScaleRect(surface.pendingSurfaceDamage, surface.scale), surface.pendingBufferDamage);
    // Pending state is cleared before the xdg check, so a commit rejected there still consumes it.
    surface.pendingSurfaceDamage = surface.pendingBufferDamage = {};
    const bool attached = surface.pendingAttach;
    wl_resource* buffer = surface.pendingBuffer.resource;
    surface.pendingAttach = false;
    surface.pendingBuffer.Reset();

    // CommitXdgSurface is told whether the commit carried a buffer or removed one; when it reports
    // a protocol break, the buffer is not taken.
    if (surface.role == SurfaceRole::Xdg && surface.xdg &&
        !CommitXdgSurface(*surface.xdg, attached && buffer, attached && !buffer))
        return;
    // A commit without attach leaves any ready frame as it was; its damage is not used.
    if (attached && buffer)
        TakeBuffer(surface, buffer, damage);
    else if (attached)
        DropContent(surface);
}

// wl_surface 5 only; the global is version 4.
void Offset(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}

// Entries follow the request order of wl_surface: destroy, attach, damage, frame,
// set_opaque_region, set_input_region, commit, set_buffer_transform, set_buffer_scale,
// damage_buffer, offset.
const struct wl_surface_interface SurfaceImplementation = {
    Destroy,        Attach,       Damage, Frame, SetRegion, SetRegion, Commit, SetBufferTransform,
    SetBufferScale, DamageBuffer, Offset,
};

// Deleting runs ~Surface, which cuts every link other objects hold to the surface.
void OnSurfaceDestroyed(wl_resource* resource) {
    delete SurfaceOf(resource);
}

// Regions keep no state, so add and subtract both do nothing.
void RegionAdd(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

const struct wl_region_interface RegionImplementation = {Destroy, RegionAdd, RegionAdd};

// The surface's version follows the bound compositor's; the compositor's user data is the State
// passed in from CreateCompositorGlobals.
void CreateSurface(wl_client* client, wl_resource* compositor, std::uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(compositor), id);
    if (!resource)
        return wl_client_post_no_memory(client);
    State& state = *static_cast<State*>(wl_resource_get_user_data(compositor));
    wl_resource_set_implementation(resource, &SurfaceImplementation, new Surface(state, resource),
                                   OnSurfaceDestroyed);
}

// A region has neither user data nor a destroy handler, since there is nothing to free.
void CreateRegion(wl_client* client, wl_resource* compositor, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_region_interface, 1, id);
    if (!resource)
        return wl_client_post_no_memory(client);
    (void)compositor;
    wl_resource_set_implementation(resource, &RegionImplementation, nullptr, nullptr);
}

const struct wl_compositor_interface CompositorImplementation = {CreateSurface, CreateRegion};

void BindCompositor(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    if (!resource)
        return wl_client_post_no_memory(client);
    wl_resource_set_implementation(resource, &CompositorImplementation, data, nullptr);
}

// Subsurfaces: accepted so that clients which use them work; their content is not composited (Chromium
// draws a page into its window's own surface).
void SubsurfaceNoPosition(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}
void SubsurfacePlace(wl_client*, wl_resource*, wl_resource*) {}
void SubsurfaceMode(wl_client*, wl_resource*) {}

// User data is null when the child surface went first, because its destructor cleared it;
// otherwise clearing subsurfaceResource lets the surface take a new subsurface while its role
// stays Subsurface.
void OnSubsurfaceDestroyed(wl_resource* resource) {
    if (Surface* surface = SurfaceOf(resource))
        surface->subsurfaceResource = nullptr;
}

// Six entries: destroy, set_position, place_above, place_below, set_sync and set_desync.
const struct wl_subsurface_interface SubsurfaceImplementation = {
    Destroy, SubsurfaceNoPosition, SubsurfacePlace, SubsurfacePlace, SubsurfaceMode, SubsurfaceMode,
};

void GetSubsurface(wl_client* client, wl_resource* subcompositor, std::uint32_t id,
                   wl_resource* surfaceResource, wl_resource* parentResource) {
    Surface& surface = *SurfaceOf(surfaceResource);
    Surface& parent = *SurfaceOf(parentResource);
    if (surface.role != SurfaceRole::None && surface.role != SurfaceRole::Subsurface)
        return PostProtocolError(subcompositor, WL_SUBCOMPOSITOR_ERROR_BAD_SURFACE,
                                 "surface already has a role");
    if (surface.subsurfaceResource || &surface == &parent)
        return PostProtocolError(subcompositor, WL_SUBCOMPOSITOR_ERROR_BAD_SURFACE, "bad subsurface");
    // Walks up from the parent: if A is already a subsurface of B, then get_subsurface(B, parent
    // A) finds B above A and is refused as a loop.
    for (Surface* above = &parent; above; above = above->parent)
        if (above == &surface)
            return PostProtocolError(subcompositor, WL_SUBCOMPOSITOR_ERROR_BAD_SURFACE, "subsurface loop");
    // Role and links are set only after creation succeeds, so a failed allocation leaves the
    // surface as it was.
    wl_resource* resource = wl_resource_create(client, &wl_subsurface_interface, 1, id);
    if (!resource)
        return wl_client_post_no_memory(client);
    wl_resource_set_implementation(resource, &SubsurfaceImplementation, &surface, OnSubsurfaceDestroyed);
    surface.role = SurfaceRole::Subsurface;
    surface.parent = &parent;
    surface.subsurfaceResource = resource;
}

const struct wl_subcompositor_interface SubcompositorImplementation = {Destroy, GetSubsurface};

void BindSubcompositor(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &wl_subcompositor_interface, static_cast<int>(version), id);
    if (!resource)
        return wl_client_post_no_memory(client);
    wl_resource_set_implementation(resource, &SubcompositorImplementation, data, nullptr);
}

// Hands the ready buffer to the surface's role while shm access is open; a role that needs the
// pixels later has to copy them before this returns.
void HandOver(State& state, Surface& surface, wl_shm_buffer* shm) {
    FrameView frame;
    frame.width = wl_shm_buffer_get_width(shm);
    frame.height = wl_shm_buffer_get_height(shm);
    frame.stride = wl_shm_buffer_get_stride(shm);
    // XRGB8888 is the only format recognised; any other shm format is read as ARGB8888.
    frame.format = wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_XRGB8888 ? PixelFormat::Xrgb8888
                                                                           : PixelFormat::Argb8888;
    // Damage is clipped to the buffer: {0, 0, 200, 200} on a 100x50 buffer becomes {0, 0, 100,
    // 50}.
    frame.damage = IntersectRects(surface.readyDamage, {0, 0, frame.width, frame.height});
    // libwayland checked at buffer creation that stride >= 4 * width and that every row lies in the pool;
    // access is bracketed so a client shrinking its file under us reads zeros instead of raising SIGBUS.
    wl_shm_buffer_begin_access(shm);
    frame.pixels = static_cast<const std::uint8_t*>(wl_shm_buffer_get_data(shm));
    if (surface.role == SurfaceRole::Xdg && surface.xdg)
        ReportXdgFrame(*surface.xdg, frame);
    else if (surface.role == SurfaceRole::Cursor || surface.role == SurfaceRole::None)
        TakeCursorImage(state, surface, frame);
    else if (surface.role == SurfaceRole::Subsurface && !surface.reportedSubsurfaceContent) {
        // The flag limits the log to once per surface.
        surface.reportedSubsurfaceContent = true;
        Log(LogLevel::Info, "Vantrel::Engine::Chromium::Wayland::HandOver",
            "a subsurface drew %dx%d; its pixels are not composited", frame.width, frame.height);
    }
    wl_shm_buffer_end_access(shm);
}

} // namespace

ResourceWatch::ResourceWatch() {
    // Fires when the watched resource is destroyed; the cast works because the listener is the
    // first member.
    listener.notify = [](wl_listener* notified, void*) {
        auto* watch = reinterpret_cast<ResourceWatch*>(notified);
        wl_list_remove(&watch->listener.link);
        // Re-initialised so that a later Reset or destructor can remove the link again without
        // harm.
        wl_list_init(&watch->listener.link);
        watch->resource = nullptr;
    };
    wl_list_init(&listener.link);
}

void ResourceWatch::Watch(wl_resource* watched) {
    // Watching the same resource twice would add the listener to its list twice, so this returns
    // early; any other resource first has the listener unhooked from the old one.
    if (watched == resource)
        return;
    Reset();
    resource = watched;
    wl_resource_add_destroy_listener(watched, &listener);
}

void ResourceWatch::Reset() {
    // Safe on an unwatched watch, because its link always points to itself when not in a list.
    wl_list_remove(&listener.link);
    wl_list_init(&listener.link);
    resource = nullptr;
}

Surface::Surface(State& owner, wl_resource* surfaceResource) : state(owner), resource(surfaceResource) {
    wl_list_init(&pendingFrameCallbacks);
    wl_list_init(&frameCallbacks);
    // Kept in creation order, which is the order ReportReadyFrames hands frames over.
    state.surfaces.push_back(this);
}

Surface::~Surface() {
    // A frame never handed over still has its buffer released, so the client can reuse it.
    if (readyBuffer.resource) {
        Log(LogLevel::Verbose, "Vantrel::Engine::Chromium::Wayland::Surface::~Surface",
            "a surface went with a frame not handed over");
        ReleaseBuffer(readyBuffer.resource);
    }
    if (xdg)
        DetachXdgSurface(*xdg);
    // Children lose their parent here so a later GetSubsurface loop check never walks through
    // freed memory.
    for (Surface* other : state.surfaces)
        if (other->parent == this)
            other->parent = nullptr;
    if (subsurfaceResource)
        wl_resource_set_user_data(subsurfaceResource, nullptr);
    ForgetSurfaceInSeat(state, *this);
    // Callbacks stay owned by the client; only their links into this surface's lists are cut.
    UnlinkFrameCallbacks(pendingFrameCallbacks);
    UnlinkFrameCallbacks(frameCallbacks);
    std::erase(state.surfaces, this);
}

void AnswerFrameCallbacks(Surface& surface, std::uint32_t timeMs) {
    wl_resource* callback;
    wl_resource* next;
    // Each callback is destroyed after done; its destroy handler unlinks it, which is why the safe
    // loop is needed and why the list ends empty.
    wl_resource_for_each_safe(callback, next, &surface.frameCallbacks) {
        wl_callback_send_done(callback, timeMs);
        wl_resource_destroy(callback);
    }
}

void ReportReadyFrames(State& state) {
    // By index: the observer may make the display send events, never destroy a surface.
    for (std::size_t index = 0; index < state.surfaces.size(); ++index) {
        Surface& surface = *state.surfaces[index];
        wl_resource* buffer = surface.readyBuffer.resource;
        // Null either when nothing was committed or when the client destroyed the buffer, which
        // clears the watch.
        if (!buffer)
            continue;
        if (surface.superseded) {
            Log(LogLevel::Verbose, "Vantrel::Engine::Chromium::Wayland::ReportReadyFrames",
                "%u commits superseded before they were handed over", surface.superseded);
            surface.superseded = 0;
        }
        // Damage and the watch are cleared before the release, so the surface no longer points at
        // a buffer the client may now reuse.
        HandOver(state, surface, wl_shm_buffer_get(buffer));
        surface.readyDamage = {};
        surface.readyBuffer.Reset();
        ReleaseBuffer(buffer);
    }
}

bool CreateCompositorGlobals(State& state) {
    // Advertises wl_compositor 4 and wl_subcompositor 1 and sets up wl_shm; the chain stops at the
    // first failure, and State becomes each bound resource's user data.
    return wl_global_create(state.display, &wl_compositor_interface, 4, &state, BindCompositor) &&
           wl_global_create(state.display, &wl_subcompositor_interface, 1, &state, BindSubcompositor) &&
           wl_display_init_shm(state.display) == 0;
}

} // namespace Vantrel::Engine::Chromium::Wayland
