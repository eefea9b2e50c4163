/*
 * Implements the in-thread Wayland client that display tests drive, plus the observer that keeps
 * copies of what the display reports. The constructor connects straight to the display's socket
 * file, binds globals from the registry during a roundtrip, then asks the seat for a pointer.
 * Every listener callback gets a TestClient, ClientBuffer or TestPopup as its data pointer and
 * only writes fields on it, so tests read results from those public fields after pumping.
 * PumpUntil is the single loop that moves messages both ways; Roundtrip, MakeWindow and MakePopup
 * all go through it. Buffers and popups live in the client's vectors, so the raw pointers handed
 * out stay valid until the client is destroyed.
 */
#include "tests/engine/wayland/WaylandTestClient.h"

#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A connection the display broke keeps the proxies the test made on it; they go with the process.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer drops any leak report whose allocation stack passes through libwayland-client.
    return "leak:libwayland-client.so";
}

namespace Vantrel::Testing {

namespace {

RecordedFrame Record(SurfaceId surface, const FrameView& frame) {
    RecordedFrame recorded{surface, frame.width, frame.height, frame.stride, frame.damage, {}};
    recorded.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    for (int row = 0; row < frame.height; ++row)
        std::memcpy(recorded.pixels.data() +
                        static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.width),
                    frame.pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.stride),
                    static_cast<std::size_t>(frame.width) * 4);
    return recorded;
}

// The path is copied with room left for the terminator of the zeroed address, so an overlong path
// is cut rather than overrunning sun_path; the descriptor goes to wl_display_connect_to_fd.
int ConnectTo(const WaylandDisplay& server) {
    const std::string path = server.RuntimeDirectory() + "/" + server.SocketName();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    return fd;
}

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t version) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, version));
}

// Binds the five globals the tests use by interface name; compositor, xdg_wm_base and seat take
// the advertised version, subcompositor and shm version 1, and any other global is ignored. A
// second global of the same interface overwrites the earlier pointer.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto& client = *static_cast<TestClient*>(data);
    const std::string which = interface;
    if (which == "wl_compositor")
        client.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version);
    else if (which == "wl_subcompositor")
        client.subcompositor = Bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, 1);
    else if (which == "wl_shm")
        client.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, 1);
    else if (which == "xdg_wm_base")
        client.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version);
    else if (which == "wl_seat")
        client.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version);
}

// Removed globals are ignored, so pointers bound earlier stay set.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

// Keeps only the latest configure; the states array becomes size / 4 values, so an 8-byte array
// gives two states, and a 0 by 0 size is stored as is.
void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array* states) {
    auto& client = *static_cast<TestClient*>(data);
    client.configuredWidth = width;
    client.configuredHeight = height;
    client.configuredStates.assign(static_cast<std::uint32_t*>(states->data),
                                   static_cast<std::uint32_t*>(states->data) +
                                       states->size / sizeof(std::uint32_t));
}

// Events the tests do not look at still need entries, since libwayland calls listeners by their
// position in the table.
void OnToplevelClose(void*, xdg_toplevel*) {}
void OnConfigureBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnWmCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener ToplevelListener = {OnToplevelConfigure, OnToplevelClose, OnConfigureBounds,
                                                OnWmCapabilities};

// The serial is always recorded, but acknowledged only when ackConfigures is set, which lets a
// test leave a configure unanswered.
void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto& client = *static_cast<TestClient*>(data);
    client.lastConfigureSerial = serial;
    if (client.ackConfigures)
        xdg_surface_ack_configure(surface, serial);
}

const xdg_surface_listener SurfaceListener = {OnSurfaceConfigure};

// Answers each ping with the serial it carried.
void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener WmBaseListener = {OnPing};

// The enter serial is kept because MakePopup passes it to xdg_popup_grab; coordinates arrive as
// wl_fixed_t and are stored as doubles.
void OnEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    auto& client = *static_cast<TestClient*>(data);
    client.enterSerial = serial;
    client.entered = surface;
    client.pointerX = wl_fixed_to_double(x);
    client.pointerY = wl_fixed_to_double(y);
}

// Clears the entered surface whichever surface was left.
void OnLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    static_cast<TestClient*>(data)->entered = nullptr;
}

void OnMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto& client = *static_cast<TestClient*>(data);
    client.pointerX = wl_fixed_to_double(x);
    client.pointerY = wl_fixed_to_double(y);
}

// The buttons log stores a press as the button code and a release as its bitwise complement:
// button 272 pressed gives 272, released gives 4294967023.
void OnButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
              std::uint32_t state) {
    static_cast<TestClient*>(data)->buttons.push_back(state == WL_POINTER_BUTTON_STATE_PRESSED ? button
                                                                                               : ~button);
}

// Axis and frame events are ignored, but the table covers every pointer event up to axis_value120
// because the seat is bound at the version the display advertises.
void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void OnFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void OnAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

const wl_pointer_listener PointerListener = {OnEnter,        OnLeave,       OnMotion,     OnButton,
                                             OnAxis,         OnFrame,       OnAxisSource, OnAxisStop,
                                             OnAxisDiscrete, OnAxisValue120};

// Set when the display releases the buffer; nothing clears it again.
void OnBufferRelease(void* data, wl_buffer*) {
    static_cast<ClientBuffer*>(data)->released = true;
}

const wl_buffer_listener BufferListener = {OnBufferRelease};

// A frame callback fires once, so the handler records its time and destroys the proxy itself.
void OnFrameDone(void* data, wl_callback* callback, std::uint32_t time) {
    static_cast<TestClient*>(data)->frameDoneTimes.push_back(time);
    wl_callback_destroy(callback);
}

const wl_callback_listener FrameListener = {OnFrameDone};

// Stores the placement from the latest popup configure.
void OnPopupConfigure(void* data, xdg_popup*, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height) {
    auto& popup = *static_cast<TestPopup*>(data);
    popup.x = x;
    popup.y = y;
    popup.width = width;
    popup.height = height;
}

void OnPopupDone(void* data, xdg_popup*) {
    static_cast<TestPopup*>(data)->done = true;
}
void OnRepositioned(void*, xdg_popup*, std::uint32_t) {}

const xdg_popup_listener PopupListener = {OnPopupConfigure, OnPopupDone, OnRepositioned};

// Popup configures are acknowledged at once, unlike toplevel ones, which follow ackConfigures.
void OnPopupSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    static_cast<TestPopup*>(data)->serial = serial;
    xdg_surface_ack_configure(surface, serial);
}

const xdg_surface_listener PopupSurfaceListener = {OnPopupSurfaceConfigure};

} // namespace

// The onAppeared hook runs after the three vectors are appended, so it already sees this toplevel
// in them.
void RecordingObserver::OnToplevelAppeared(SurfaceId toplevel, const std::string& appId,
                                           const std::string& title) {
    appeared.push_back(toplevel);
    appIds.push_back(appId);
    titles.push_back(title);
    if (onAppeared)
        onAppeared(toplevel);
}

void RecordingObserver::OnToplevelFrame(SurfaceId toplevel, const FrameView& frame) {
    frames.push_back(Record(toplevel, frame));
}

void RecordingObserver::OnPopupFrame(SurfaceId popup, const FrameView& frame) {
    popupFrames.push_back(Record(popup, frame));
}

// Copies stride * height bytes into a new cursorPixels entry and points the copy at it; a stride
// of 64 and a height of 16 copy 1024 bytes. A cursor without pixels is stored unchanged. Adding
// entries moves the inner vectors but not their heap storage, so earlier pointers stay valid.
void RecordingObserver::OnCursorChanged(SurfaceId, const CursorImage& cursor) {
    CursorImage copy = cursor;
    if (cursor.pixels) {
        cursorPixels.emplace_back(cursor.pixels,
                                  cursor.pixels + static_cast<std::size_t>(cursor.stride) * cursor.height);
        copy.pixels = cursorPixels.back().data();
    }
    cursors.push_back(copy);
}

// The first roundtrip delivers the registry globals; globals that never arrive stay null, which
// Bound() reports. The second roundtrip runs only with a seat, so the display handles get_pointer
// before the constructor returns.
TestClient::TestClient(WaylandDisplay& displayServer) : server(displayServer) {
    display = wl_display_connect_to_fd(ConnectTo(server));
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, this);
    Roundtrip();
    if (wmBase)
        xdg_wm_base_add_listener(wmBase, &WmBaseListener, this);
    if (seat) {
        pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer, &PointerListener, this);
        Roundtrip();
    }
}

// Unmaps and closes each buffer's shared memory, then disconnects; the last Dispatch runs after
// the disconnect.
TestClient::~TestClient() {
    for (auto& buffer : buffers) {
        if (buffer->pixels)
            munmap(buffer->pixels, buffer->size);
        if (buffer->fd >= 0)
            close(buffer->fd);
    }
    wl_display_disconnect(display);
    // Lets the display notice the connection went.
    server.Dispatch();
}

// Each pass flushes requests, waits up to 10 ms on both the server's event fd and the client fd,
// lets the server dispatch, then reads and dispatches client events. A pass where poll saw nothing
// counts as idle, and 200 idle passes in a row (about 2 s) end the loop. Once Broken() holds,
// every client call is skipped.
bool TestClient::PumpUntil(const std::function<bool()>& done) {
    const int clientFd = wl_display_get_fd(display);
    for (int idle = 0; !done() && idle < 200;) {
        if (!Broken())
            wl_display_flush(display);
        pollfd ready[] = {{server.EventFd(), POLLIN, 0}, {clientFd, POLLIN, 0}};
        const int readyCount = poll(ready, 2, 10);
        server.Dispatch();
        // prepare_read fails while events are already queued; those are handled by
        // dispatch_pending below without reading.
        if (!Broken() && wl_display_prepare_read(display) == 0) {
            pollfd readable{clientFd, POLLIN, 0};
            // The zero-timeout poll keeps wl_display_read_events from blocking when nothing has
            // arrived.
            if (poll(&readable, 1, 0) > 0)
                wl_display_read_events(display);
            else
                wl_display_cancel_read(display);
        }
        if (!Broken())
            wl_display_dispatch_pending(display);
        idle = readyCount > 0 ? 0 : idle + 1;
    }
    return done();
}

// The static listener captures nothing and gets the stack flag through its data pointer; the pump
// stops when the sync callback fires or the connection breaks.
void TestClient::Roundtrip() {
    if (Broken())
        return;
    bool synced = false;
    wl_callback* callback = wl_display_sync(display);
    static const wl_callback_listener listener = {[](void* data, wl_callback* done, std::uint32_t) {
        *static_cast<bool*>(data) = true;
        wl_callback_destroy(done);
    }};
    wl_callback_add_listener(callback, &listener, &synced);
    PumpUntil([&] { return synced || Broken(); });
}

// Only EPROTO carries a protocol code; no error and any other error both give -1. The interface
// and object id are fetched but discarded.
int TestClient::ProtocolError() const {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    if (wl_display_get_error(display) != EPROTO)
        return -1;
    return static_cast<int>(wl_display_get_protocol_error(display, &interface, &id));
}

// Builds surface, xdg_surface and toplevel with their listeners, then commits with no buffer to
// get the first configure. The acknowledge flag also decides whether later configures are
// answered.
void TestClient::MakeWindow(const char* appId, const char* title, bool acknowledge) {
    ackConfigures = acknowledge;
    surface = wl_compositor_create_surface(compositor);
    xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &SurfaceListener, this);
    toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &ToplevelListener, this);
    xdg_toplevel_set_app_id(toplevel, appId);
    xdg_toplevel_set_title(toplevel, title);
    wl_surface_commit(surface);
    // The first exchange brings the configure, the second takes the acknowledgement back.
    Roundtrip();
    Roundtrip();
}

// With stride 0 the stride is width * 4, and the size is poolSize or stride * height: 10 by 5
// gives stride 40 and 200 bytes. ftruncate failing returns nullptr. The pool proxy is destroyed at
// once, since the protocol keeps the memory until its buffers are gone.
ClientBuffer* TestClient::MakeBuffer(int width, int height, std::uint32_t color, int stride,
                                     std::size_t poolSize, std::uint32_t format) {
    auto buffer = std::make_unique<ClientBuffer>();
    if (stride == 0)
        stride = width * 4;
    buffer->size = poolSize ? poolSize : static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    buffer->fd = memfd_create("pelto-test-buffer", MFD_CLOEXEC);
    if (ftruncate(buffer->fd, static_cast<off_t>(buffer->size)) != 0)
        return nullptr;
    buffer->pixels = static_cast<std::uint32_t*>(
        mmap(nullptr, buffer->size, PROT_READ | PROT_WRITE, MAP_SHARED, buffer->fd, 0));
    // Writes size / 4 words of the colour, so stride padding and any extra pool bytes are filled
    // too.
    for (std::size_t index = 0; index < buffer->size / 4; ++index)
        buffer->pixels[index] = color;
    wl_shm_pool* pool = wl_shm_create_pool(shm, buffer->fd, static_cast<std::int32_t>(buffer->size));
    buffer->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    wl_shm_pool_destroy(pool);
    // The listener data is the owned ClientBuffer, whose address stays fixed once it is in the
    // buffers vector.
    wl_buffer_add_listener(buffer->buffer, &BufferListener, buffer.get());
    buffers.push_back(std::move(buffer));
    return buffers.back().get();
}

// Only requests the callback; it fires after the surface's next commit, and the time goes to
// client.frameDoneTimes.
void RequestFrame(TestClient& client, wl_surface* surface) {
    wl_callback_add_listener(wl_surface_frame(surface), &FrameListener, &client);
}

// The positioner sets size, anchor rectangle, bottom-left anchor and bottom-right gravity, and is
// destroyed right after get_popup. A grab uses the last enter serial, or 0 if no enter came. The
// commit and roundtrip bring the configure, which PopupSurfaceListener acknowledges.
TestPopup* MakePopup(TestClient& client, xdg_surface* parent, int width, int height, PixelRect anchorRect,
                     bool grab) {
    auto popup = std::make_unique<TestPopup>();
    xdg_positioner* positioner = xdg_wm_base_create_positioner(client.wmBase);
    xdg_positioner_set_size(positioner, width, height);
    xdg_positioner_set_anchor_rect(positioner, anchorRect.x, anchorRect.y, anchorRect.width,
                                   anchorRect.height);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_BOTTOM_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    popup->surface = wl_compositor_create_surface(client.compositor);
    popup->xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, popup->surface);
    xdg_surface_add_listener(popup->xdgSurface, &PopupSurfaceListener, popup.get());
    popup->popup = xdg_surface_get_popup(popup->xdgSurface, parent, positioner);
    xdg_popup_add_listener(popup->popup, &PopupListener, popup.get());
    xdg_positioner_destroy(positioner);
    if (grab)
        xdg_popup_grab(popup->popup, client.seat, client.enterSerial);
    wl_surface_commit(popup->surface);
    client.popups.push_back(std::move(popup));
    client.Roundtrip();
    return client.popups.back().get();
}

} // namespace Vantrel::Testing
