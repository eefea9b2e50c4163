// The display's life (private folder, socket, globals), which clients it lets in, and the owner's calls.
#include "engine/chromium/wayland/WaylandDisplay.h"

#include "engine/chromium/wayland/DisplayState.h"
#include "log/Log.h"
#include "platform/ProcessTree.h"

#include <wayland-server-protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace Vantrel::Engine::Chromium::Wayland {

namespace {

// One per accepted client: says when it goes.
struct ClientWatch {
    wl_listener listener{}; // first member: the notification casts back
    // Lets the destroy notification reach the display state and report the process by the pid
    // taken when it connected.
    State* state = nullptr;
    Platform::Pid pid = 0;
};

Platform::Pid ClientPid(wl_client* client) {
    // Only the pid is asked for; it stays 0 if the call leaves it unset.
    pid_t pid = 0;
    wl_client_get_credentials(client, &pid, nullptr, nullptr);
    return pid;
}

bool IsAllowed(const State& state, Platform::Pid pid) {
    // A process is allowed when it is one of the allowed roots or any descendant of one; the
    // descendants are looked up again for each root on every check.
    for (const Platform::Pid root : state.allowedRoots) {
        if (pid == root)
            return true;
        const auto descendants = Platform::ProcessDescendants(root);
        if (std::any_of(descendants.begin(), descendants.end(),
                        [pid](const Platform::DescendantProcess& process) { return process.id == pid; }))
            return true;
    }
    return false;
}

void OnClientDestroyed(wl_listener* listener, void*) {
    auto* watch = reinterpret_cast<ClientWatch*>(listener);
    // The listener is unlinked before the watch is freed. The disconnection is queued for Dispatch
    // rather than reported here, and it is not queued at all while the display is closing.
    wl_list_remove(&watch->listener.link);
    if (!watch->state->closing)
        watch->state->disconnected.push_back(watch->pid);
    delete watch;
}

void OnClientCreated(wl_listener* listener, void* data) {
    State& state = *reinterpret_cast<StateListener*>(listener)->state;
    auto* client = static_cast<wl_client*>(data);
    const Platform::Pid pid = ClientPid(client);
    // A refused client is queued and destroyed by Dispatch once the event loop returns; until then
    // FilterGlobals hides every global from it.
    if (!IsAllowed(state, pid)) {
        Log(LogLevel::Warning, "Vantrel::Engine::Chromium::Wayland::OnClientCreated",
            "process %d connected to the display uninvited; disconnected", pid);
        // Not destroyed here: libwayland is still setting the client up.
        state.refused.push_back(client);
        return;
    }
    // The watch lives until the client's destroy signal, when OnClientDestroyed frees it.
    auto* watch = new ClientWatch;
    watch->state = &state;
    watch->pid = pid;
    watch->listener.notify = OnClientDestroyed;
    wl_client_add_destroy_listener(client, &watch->listener);
    Log(LogLevel::Info, "Vantrel::Engine::Chromium::Wayland::OnClientCreated", "process %d connected", pid);
    state.observer.OnClientConnected(pid);
}

bool FilterGlobals(const wl_client* client, const wl_global*, void* data) {
    const State& state = *static_cast<const State*>(data);
    // Returning false hides a global; only refused clients are matched, and every global is
    // treated alike.
    return std::find(state.refused.begin(), state.refused.end(), client) == state.refused.end();
}

void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    if (!resource)
        return wl_client_post_no_memory(client);
    const State& state = *static_cast<const State*>(data);
    // No requests are handled on the output object.
    wl_resource_set_implementation(resource, nullptr, nullptr, nullptr);
    // A 96 dpi screen of the display's size.
    const auto millimetres = [](int pixels) { return pixels * 254 / 960; };
    wl_output_send_geometry(resource, 0, 0, millimetres(state.options.width),
                            millimetres(state.options.height), WL_OUTPUT_SUBPIXEL_UNKNOWN, "Pelto", "Pelto",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    // The refresh rate is in millihertz, so 60000 is 60 Hz; the single mode is both current and
    // preferred.
    wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, state.options.width,
                        state.options.height, 60000);
    if (version >= WL_OUTPUT_SCALE_SINCE_VERSION)
        wl_output_send_scale(resource, 1);
    // scale and done exist only from their since-versions; done closes the batch of output events.
    if (version >= WL_OUTPUT_DONE_SINCE_VERSION)
        wl_output_send_done(resource);
}

// The private folder: under $XDG_RUNTIME_DIR when it is usable, else /tmp; mkdtemp makes it 0700.
bool MakeDirectory(State& state) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // Usable means an absolute path to an existing folder owned by the effective user; anything
    // else falls back to /tmp.
    const bool usable = runtime && *runtime == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
                        info.st_uid == geteuid();
    std::string pattern = std::string(usable ? runtime : "/tmp") + "/pelto-wayland-XXXXXX";
    // mkdtemp rewrites the X's in place, so on success pattern holds the path of the created
    // folder.
    if (!mkdtemp(pattern.data())) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::Wayland::MakeDirectory",
            "could not make a folder for the display: %s", std::strerror(errno));
        return false;
    }
    state.directory = pattern;
    return true;
}

bool MakeSocket(State& state) {
    // The folder is new and private, so the fixed socket name cannot clash with another display's
    // socket.
    state.socketName = "wayland-0";
    state.socketPath = state.directory + "/" + state.socketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, hence >= rather than >.
    if (state.socketPath.size() >= sizeof(address.sun_path)) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::Wayland::MakeSocket",
            "the display's socket path is too long: %s", state.socketPath.c_str());
        return false;
    }
    std::memcpy(address.sun_path, state.socketPath.c_str(), state.socketPath.size() + 1);
    // SOCK_CLOEXEC keeps the listening socket out of programs this process executes; up to 16
    // connections may wait to be accepted.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, 16) != 0) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::Wayland::MakeSocket", "could not listen on %s: %s",
            state.socketPath.c_str(), std::strerror(errno));
        if (fd >= 0)
            close(fd);
        return false;
    }
    // If the display refuses the descriptor, it is still ours and is closed; on success the
    // display owns it.
    if (wl_display_add_socket_fd(state.display, fd) != 0) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::Wayland::MakeSocket",
            "the display did not take its socket");
        close(fd);
        return false;
    }
    // listenFd marks that the socket file exists, which the destructor checks before unlinking it.
    state.listenFd = fd;
    return true;
}

XdgSurface* FindToplevel(const State& state, SurfaceId id) {
    const auto window = state.windows.find(id);
    // Null for unknown ids and for popups, which share the windows map.
    return window != state.windows.end() && window->second->kind == XdgKind::Toplevel ? window->second
                                                                                      : nullptr;
}

// Whether a surface draws for the window: the window's own, one of its popups', or a subsurface of either.
bool DrawsFor(Surface& surface, XdgSurface& toplevel) {
    // Climbs subsurface parents to the root surface, then compares that surface's xdg Root() with
    // the window.
    Surface* top = &surface;
    while (top->parent)
        top = top->parent;
    return top->xdg && top->xdg->Root() == &toplevel;
}

} // namespace

void PostProtocolError(wl_resource* resource, std::uint32_t code, const char* message) {
    // Logs the client's pid first; wl_resource_post_error then ends that client's connection.
    Log(LogLevel::Warning, "Vantrel::Engine::Chromium::Wayland::PostProtocolError",
        "process %d broke the protocol (%s); disconnected", ClientPid(wl_resource_get_client(resource)),
        message);
    wl_resource_post_error(resource, code, "%s", message);
}

std::unique_ptr<WaylandDisplay> WaylandDisplay::Create(WaylandDisplayObserver& observer,
                                                       const WaylandDisplayOptions& options) {
    auto state = std::make_unique<State>(observer, options);
    state->display = wl_display_create();
    // Before the wrapper exists, failure only drops the state, since no display was made.
    if (!state->display) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::Wayland::WaylandDisplay::Create",
            "could not create the display");
        return nullptr;
    }
    // From here the destructor cleans up whatever was made.
    std::unique_ptr<WaylandDisplay> display(new WaylandDisplay(std::move(state)));
    State& made = *display->state;
    made.loop = wl_display_get_event_loop(made.display);
    made.clientCreated.state = &made;
    made.clientCreated.listener.notify = OnClientCreated;
    // The client listener and the global filter are installed before the socket exists, so no
    // client connects unchecked.
    wl_display_add_client_created_listener(made.display, &made.clientCreated.listener);
    wl_display_set_global_filter(made.display, FilterGlobals, &made);
    // An early return from here destroys the wrapper, whose destructor removes whatever socket
    // file and folder were made.
    if (!MakeDirectory(made) || !MakeSocket(made))
        return nullptr;
    if (!CreateCompositorGlobals(made) || !CreateXdgShellGlobal(made) || !CreateSeatGlobal(made) ||
        !wl_global_create(made.display, &wl_output_interface, 3, &made, BindOutput)) {
        Log(LogLevel::Error, "Vantrel::Engine::Chromium::Wayland::WaylandDisplay::Create",
            "could not create the display's globals");
        return nullptr;
    }
    Log(LogLevel::Info, "Vantrel::Engine::Chromium::Wayland::WaylandDisplay::Create", "display ready at %s",
        made.socketPath.c_str());
    return display;
}

WaylandDisplay::WaylandDisplay(std::unique_ptr<State> madeState) : state(std::move(madeState)) {}

WaylandDisplay::~WaylandDisplay() {
    // closing is set first so that client destroy listeners queue no disconnections and no cursor
    // goes to the observer during teardown.
    state->closing = true;
    // Clients are destroyed before the display itself.
    wl_display_destroy_clients(state->display);
    wl_display_destroy(state->display);
    // The socket file is unlinked only when listening succeeded; rmdir then removes the folder,
    // which it can do only once the folder is empty.
    if (state->listenFd >= 0)
        unlink(state->socketPath.c_str());
    if (!state->directory.empty())
        rmdir(state->directory.c_str());
}

const std::string& WaylandDisplay::RuntimeDirectory() const {
    return state->directory;
}

const std::string& WaylandDisplay::SocketName() const {
    return state->socketName;
}

int WaylandDisplay::EventFd() const {
    // The owner polls this descriptor and calls Dispatch when it is readable.
    return wl_event_loop_get_fd(state->loop);
}

void WaylandDisplay::Dispatch() {
    // A zero timeout makes the dispatch non-blocking. After it come, in order, the destruction of
    // refused clients, the ready-frame reports, the queued disconnections and a final flush of
    // everything produced.
    wl_event_loop_dispatch(state->loop, 0);
    // std::exchange empties each list before its loop, so entries added during the loop wait for
    // the next Dispatch.
    for (wl_client* client : std::exchange(state->refused, {}))
        wl_client_destroy(client);
    ReportReadyFrames(*state);
    for (const Platform::Pid pid : std::exchange(state->disconnected, {})) {
        Log(LogLevel::Info, "Vantrel::Engine::Chromium::Wayland::WaylandDisplay::Dispatch",
            "process %d disconnected", pid);
        state->observer.OnClientDisconnected(pid);
    }
    Flush();
}

void WaylandDisplay::Flush() {
    wl_display_flush_clients(state->display);
}

void WaylandDisplay::AllowClientProcess(Platform::Pid pid) {
    // Duplicates are ignored. The list is consulted only when a client connects, so it affects
    // later connections.
    if (std::find(state->allowedRoots.begin(), state->allowedRoots.end(), pid) == state->allowedRoots.end())
        state->allowedRoots.push_back(pid);
}

bool WaylandDisplay::ConfigureToplevel(SurfaceId toplevel, int width, int height) {
    XdgSurface* xdg = FindToplevel(*state, toplevel);
    // A window without its role resource cannot be configured.
    if (!xdg || !xdg->roleResource)
        return false;
    xdg->configuredByOwner = true;
    // Negative sizes are clamped to 0.
    SendToplevelConfigure(*xdg, std::max(width, 0), std::max(height, 0));
    return true;
}

PixelRect WaylandDisplay::AcknowledgedSize(SurfaceId toplevel) const {
    const XdgSurface* xdg = FindToplevel(*state, toplevel);
    return xdg ? xdg->ackedSize : PixelRect{};
}

bool WaylandDisplay::IsConfigureAcknowledged(SurfaceId toplevel) const {
    const XdgSurface* xdg = FindToplevel(*state, toplevel);
    // True only once the client has acknowledged and no sent configure is still waiting for its
    // ack.
    return xdg && xdg->acknowledged && xdg->pendingConfigures.empty();
}

bool WaylandDisplay::WantsFrame(SurfaceId toplevel) const {
    XdgSurface* xdg = FindToplevel(*state, toplevel);
    // The window wants a frame when any surface drawing for it, including popups and subsurfaces,
    // has frame callbacks waiting.
    return xdg && std::any_of(state->surfaces.begin(), state->surfaces.end(), [xdg](Surface* surface) {
               return !wl_list_empty(&surface->frameCallbacks) && DrawsFor(*surface, *xdg);
           });
}

void WaylandDisplay::SendFrameDone(SurfaceId toplevel, std::uint32_t timeMs) {
    XdgSurface* xdg = FindToplevel(*state, toplevel);
    if (!xdg)
        return;
    for (Surface* surface : state->surfaces)
        if (surface->role == SurfaceRole::Cursor || DrawsFor(*surface, *xdg))
            AnswerFrameCallbacks(*surface, timeMs);
}

void WaylandDisplay::PointerMotion(SurfaceId toplevel, double x, double y, std::uint32_t timeMs) {
    // The pointer calls forward to the seat's handlers; motion coordinates are in the window's
    // pixels.
    MovePointer(*state, toplevel, x, y, timeMs);
}

void WaylandDisplay::PointerButton(std::uint32_t button, bool pressed, std::uint32_t timeMs) {
    PressPointerButton(*state, button, pressed, timeMs);
}

void WaylandDisplay::PointerAxis(double dx, double dy, std::uint32_t timeMs) {
    ScrollPointer(*state, dx, dy, timeMs);
}

void WaylandDisplay::PointerLeave() {
    LeavePointer(*state);
}

std::vector<SurfaceId> WaylandDisplay::Toplevels() const {
    std::vector<SurfaceId> toplevels;
    // The windows map holds popups too; only toplevel ids are returned.
    for (const auto& [id, xdg] : state->windows)
        if (xdg->kind == XdgKind::Toplevel)
            toplevels.push_back(id);
    return toplevels;
}

} // namespace Vantrel::Engine::Chromium::Wayland
