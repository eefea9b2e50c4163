// A libwayland-client peer of the display in the same thread: the test drives both sides in turn, so every
// exchange is deterministic. Also an observer that records what the display reports.
#pragma once

#include "engine/chromium/wayland/WaylandDisplay.h"

#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Vantrel::Testing {

using Engine::Chromium::Wayland::CursorImage;
using Engine::Chromium::Wayland::FrameView;
using Engine::Chromium::Wayland::PixelRect;
using Engine::Chromium::Wayland::SurfaceId;
using Engine::Chromium::Wayland::WaylandDisplay;

/// A frame as the observer saw it, its pixels copied.
struct RecordedFrame {
    SurfaceId surface = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelRect damage;
    std::vector<std::uint32_t> pixels; // width * height, rows packed
};

/// Everything the display told its observer.
struct RecordingObserver : Engine::Chromium::Wayland::WaylandDisplayObserver {
    std::vector<int> connected;
    std::vector<int> disconnected;
    std::vector<SurfaceId> appeared;
    std::vector<std::string> appIds;
    std::vector<std::string> titles;
    std::vector<SurfaceId> gone;
    std::vector<RecordedFrame> frames;
    std::vector<std::pair<SurfaceId, PixelRect>> popupsShown;
    std::vector<std::pair<SurfaceId, PixelRect>> popupsMoved;
    std::vector<RecordedFrame> popupFrames;
    std::vector<SurfaceId> popupsHidden;
    std::vector<CursorImage> cursors; // pixels point into cursorPixels
    std::vector<std::vector<std::uint8_t>> cursorPixels;
    std::function<void(SurfaceId)> onAppeared;

    void OnClientConnected(Platform::Pid pid) override { connected.push_back(pid); }
    void OnClientDisconnected(Platform::Pid pid) override { disconnected.push_back(pid); }
    void OnToplevelAppeared(SurfaceId toplevel, const std::string& appId, const std::string& title) override;
    void OnToplevelTitleChanged(SurfaceId, const std::string& title) override { titles.push_back(title); }
    void OnToplevelFrame(SurfaceId toplevel, const FrameView& frame) override;
    void OnToplevelGone(SurfaceId toplevel) override { gone.push_back(toplevel); }
    void OnPopupShown(SurfaceId popup, SurfaceId, const PixelRect& placement) override {
        popupsShown.emplace_back(popup, placement);
    }
    void OnPopupMoved(SurfaceId popup, const PixelRect& placement) override {
        popupsMoved.emplace_back(popup, placement);
    }
    void OnPopupFrame(SurfaceId popup, const FrameView& frame) override;
    void OnPopupHidden(SurfaceId popup) override { popupsHidden.push_back(popup); }
    void OnCursorChanged(SurfaceId, const CursorImage& cursor) override;
};

/// A shared-memory buffer of the client: a memfd pool of `poolSize` bytes (0: exactly what the buffer needs).
struct ClientBuffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    int fd = -1;
    std::size_t size = 0;
    bool released = false;
};

/// A popup of `parent` placed by a positioner of size `width` by `height` at `anchorRect`, anchored at the
/// rectangle's bottom-left and growing down and right; configured and acknowledged when `acknowledge`.
struct TestPopup {
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_popup* popup = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint32_t serial = 0;
    bool done = false; // popup_done arrived
};
/// One client connection with the globals bound, and a window when asked for one.
class TestClient {
public:
    /// Connects to the display's socket; Bound() says whether the globals arrived.
    explicit TestClient(WaylandDisplay& server);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    /// Moves messages both ways until `done` holds or the exchange stops making progress for 2 s.
    bool PumpUntil(const std::function<bool()>& done);
    /// Both sides have handled everything the other sent (a wl_display.sync answered), unless the connection
    /// broke.
    void Roundtrip();
    /// True once the display closed the connection (protocol error or refusal).
    bool Broken() const { return wl_display_get_error(display) != 0; }
    /// The protocol error the display sent: its code, or -1 when none.
    int ProtocolError() const;

    bool Bound() const { return compositor && shm && wmBase && seat; }

    /// Makes a surface with an xdg_toplevel (app id and title set), commits it and acknowledges the
    /// configure.
    void MakeWindow(const char* appId = "test-app", const char* title = "test title",
                    bool acknowledge = true);
    /// A buffer of `width` by `height` filled with `color`; the pool is `poolSize` bytes when not 0.
    ClientBuffer* MakeBuffer(int width, int height, std::uint32_t color, int stride = 0,
                             std::size_t poolSize = 0, std::uint32_t format = WL_SHM_FORMAT_ARGB8888);

    WaylandDisplay& server;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;

    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    std::uint32_t lastConfigureSerial = 0;
    int configuredWidth = -1;
    int configuredHeight = -1;
    std::vector<std::uint32_t> configuredStates;
    bool ackConfigures = true;

    std::uint32_t enterSerial = 0;
    wl_surface* entered = nullptr;
    double pointerX = 0;
    double pointerY = 0;
    std::vector<std::uint32_t> buttons;
    std::vector<std::uint32_t> frameDoneTimes;
    std::vector<std::unique_ptr<ClientBuffer>> buffers;
    std::vector<std::unique_ptr<TestPopup>> popups;
};

/// Asks for a frame callback on `surface`; its done time lands in `client.frameDoneTimes`.
void RequestFrame(TestClient& client, wl_surface* surface);

TestPopup* MakePopup(TestClient& client, xdg_surface* parent, int width, int height, PixelRect anchorRect,
                     bool grab);

} // namespace Vantrel::Testing
