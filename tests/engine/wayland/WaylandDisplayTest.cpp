// The private Wayland display against a libwayland-client peer: windows, frames and their damage, frame
// callbacks, popups, the pointer and cursor, and clients that break the rules.
#include "engine/chromium/wayland/CursorShape.h"
#include "tests/engine/wayland/WaylandTestClient.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vantrel::Testing {
namespace {

using Engine::Chromium::Wayland::WaylandDisplayOptions;

// Pixels are 32-bit words with alpha in the top byte; frames are compared word by word against
// these, and 320 of them make the 1280-byte stride the tests expect.
constexpr std::uint32_t Red = 0xffff0000;
constexpr std::uint32_t Blue = 0xff0000ff;

// Each test starts with a fresh display configured at 320x200 and one connected, bound client;
// tests that need another client or another display build their own.
class WaylandDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 320x200 here is the size a new window is configured to, so it reappears as the
        // configured and acknowledged size in the window tests.
        display = WaylandDisplay::Create(observer, WaylandDisplayOptions{320, 200});
        ASSERT_TRUE(display);
        // Only invited processes may connect; the uninvited-process test builds a second display
        // without this call and its client is refused.
        display->AllowClientProcess(getpid());
        // The client connects to this display, so it must be created after the display exists.
        client = std::make_unique<TestClient>(*display);
        // A client that failed to bind the globals would make every later request meaningless, so
        // the test stops here.
        ASSERT_TRUE(client->Bound());
    }

    // A window of the display's size, acknowledged.
    void MakeWindow() {
        // The helper asserts exactly one window appeared and keeps its id, which PointerMotion,
        // ConfigureToplevel and the other display calls need.
        client->MakeWindow();
        ASSERT_EQ(observer.appeared.size(), 1u);
        window = observer.appeared.front();
    }

    // Attaches a new buffer, damages `damage` (buffer coordinates) and commits.
    ClientBuffer* Draw(int width, int height, std::uint32_t color, PixelRect damage) {
        // Attach, damage and commit must come in this order: damage and the attachment take effect
        // only at the commit, which is what produces a frame.
        ClientBuffer* buffer = client->MakeBuffer(width, height, color);
        wl_surface_attach(client->surface, buffer->buffer, 0, 0);
        wl_surface_damage_buffer(client->surface, damage.x, damage.y, damage.width, damage.height);
        wl_surface_commit(client->surface);
        // The buffer is returned so a test can wait for its released flag.
        return buffer;
    }

    // The display reports to this observer; everything the tests check on the display side is read
    // from what it records.
    RecordingObserver observer;
    // Declared before the client, so the client is destroyed first and never outlives the display
    // it is connected to.
    std::unique_ptr<WaylandDisplay> display;
    std::unique_ptr<TestClient> client;
    // Set by MakeWindow; zero until a window has appeared.
    SurfaceId window = 0;
};

TEST_F(WaylandDisplayTest, SocketLivesInAPrivateFolderRemovedWithTheDisplay) {
    struct stat folder {};
    // The folder holding the socket must exist, be readable only by its owner (0700) and belong to
    // the effective user.
    ASSERT_EQ(stat(display->RuntimeDirectory().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, geteuid());
    // The path is copied before the display is destroyed, since RuntimeDirectory cannot be asked
    // afterwards.
    const std::string directory = display->RuntimeDirectory();
    // The client goes first so it is disconnected before the display removes the folder.
    client.reset();
    display.reset();
    EXPECT_NE(access(directory.c_str(), F_OK), 0);
}

TEST_F(WaylandDisplayTest, WindowAppearsConfiguredFullscreenAtTheDisplaySizeAndReportsTitles) {
    MakeWindow();
    EXPECT_EQ(observer.appIds.front(), "test-app");
    EXPECT_EQ(observer.titles.front(), "test title");
    EXPECT_EQ(client->configuredWidth, 320);
    EXPECT_EQ(client->configuredHeight, 200);
    // The window is configured fullscreen and activated, in that order.
    EXPECT_EQ(client->configuredStates,
              (std::vector<std::uint32_t>{XDG_TOPLEVEL_STATE_FULLSCREEN, XDG_TOPLEVEL_STATE_ACTIVATED}));
    EXPECT_TRUE(display->IsConfigureAcknowledged(window));
    EXPECT_EQ(display->AcknowledgedSize(window), (PixelRect{0, 0, 320, 200}));
    EXPECT_EQ(display->Toplevels(), std::vector<SurfaceId>{window});

    // The same title sent twice is reported once: the observer ends with just the first and the
    // new title.
    xdg_toplevel_set_title(client->toplevel, "new title");
    xdg_toplevel_set_title(client->toplevel, "new title");
    client->Roundtrip();
    EXPECT_EQ(observer.titles, (std::vector<std::string>{"test title", "new title"}));

    // Destroying the toplevel is reported as gone and removes it from the list of toplevels.
    xdg_toplevel_destroy(client->toplevel);
    client->Roundtrip();
    EXPECT_EQ(observer.gone, std::vector<SurfaceId>{window});
    EXPECT_TRUE(display->Toplevels().empty());
}

TEST_F(WaylandDisplayTest, OwnerConfiguresAnAppearingWindowAndResizesIt) {
    // The owner configures during the appearance callback, so the first configure the client ever
    // sees is already 100x50.
    observer.onAppeared = [&](SurfaceId toplevel) { display->ConfigureToplevel(toplevel, 100, 50); };
    MakeWindow();
    EXPECT_EQ(client->configuredWidth, 100);
    EXPECT_EQ(display->AcknowledgedSize(window), (PixelRect{0, 0, 100, 50}));

    // With acknowledging turned off the new configure stays pending, and the acknowledged size
    // keeps its old value until the client acks the last serial by hand.
    client->ackConfigures = false;
    ASSERT_TRUE(display->ConfigureToplevel(window, 200, 120));
    client->Roundtrip();
    EXPECT_FALSE(display->IsConfigureAcknowledged(window));
    xdg_surface_ack_configure(client->xdgSurface, client->lastConfigureSerial);
    client->Roundtrip();
    EXPECT_TRUE(display->IsConfigureAcknowledged(window));
    EXPECT_EQ(display->AcknowledgedSize(window), (PixelRect{0, 0, 200, 120}));
    // An id with no window behind it is refused rather than configured.
    EXPECT_FALSE(display->ConfigureToplevel(window + 100, 10, 10));
}

TEST_F(WaylandDisplayTest, FrameCarriesThePixelsAndDamageAndTheBufferIsReleased) {
    MakeWindow();
    // The client damages only one pixel, but the first frame is still reported damaged whole.
    ClientBuffer* first = Draw(320, 200, Red, {0, 0, 1, 1});
    client->Roundtrip();
    ASSERT_EQ(observer.frames.size(), 1u);
    const RecordedFrame& frame = observer.frames.front();
    EXPECT_EQ(frame.surface, window);
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 200);
    // 320 pixels of 4 bytes each give the 1280-byte stride.
    EXPECT_EQ(frame.stride, 1280);
    // The first frame is damaged whole whatever the client said.
    EXPECT_EQ(frame.damage, (PixelRect{0, 0, 320, 200}));
    EXPECT_EQ(frame.pixels[0], Red);
    EXPECT_EQ(frame.pixels.back(), Red);
    // The buffer is given back once the display has taken its pixels.
    EXPECT_TRUE(client->PumpUntil([&] { return first->released; }));

    // Surface and buffer damage merge into one bounding box, clipped to the buffer.
    ClientBuffer* second = client->MakeBuffer(320, 200, Blue);
    wl_surface_attach(client->surface, second->buffer, 0, 0);
    // Worked example: surface damage (10, 20, 30, 40) and buffer damage (300, 190, 100, 100) unite
    // to x 10..400 and y 20..290; clipped to the 320x200 buffer that is (10, 20, 310, 180). At
    // buffer scale 1 both kinds of damage share coordinates.
    wl_surface_damage(client->surface, 10, 20, 30, 40);
    wl_surface_damage_buffer(client->surface, 300, 190, 100, 100);
    wl_surface_commit(client->surface);
    client->Roundtrip();
    ASSERT_EQ(observer.frames.size(), 2u);
    EXPECT_EQ(observer.frames[1].damage, (PixelRect{10, 20, 310, 180}));
    EXPECT_EQ(observer.frames[1].pixels[5], Blue);
    EXPECT_TRUE(client->PumpUntil([&] { return second->released; }));
}

TEST_F(WaylandDisplayTest, CommitsInOneDispatchBecomeOneFrameWithTheirDamageMerged) {
    MakeWindow();
    Draw(320, 200, Red, {0, 0, 320, 200});
    client->Roundtrip();
    std::vector<ClientBuffer*> flood;
    for (int index = 0; index < 200; ++index)
        flood.push_back(Draw(320, 200, index == 199 ? Blue : Red, {index, index, 1, 1}));
    client->Roundtrip();
    // libwayland reads a socket's worth at a time, so a flood may take a few dispatches, never 200 frames.
    EXPECT_LT(observer.frames.size(), 20u);
    EXPECT_EQ(observer.frames.back().pixels[0], Blue);
    EXPECT_EQ(observer.frames.back().damage.x + observer.frames.back().damage.width, 200);
    EXPECT_TRUE(client->PumpUntil([&] {
        // Every buffer is released, including those whose commits were merged into a later frame
        // and never shown.
        return std::all_of(flood.begin(), flood.end(), [](ClientBuffer* buffer) { return buffer->released; });
    }));
}

TEST_F(WaylandDisplayTest, FrameCallbacksWaitForTheOwner) {
    MakeWindow();
    // No frame callback has been requested yet, so the window does not want a frame.
    EXPECT_FALSE(display->WantsFrame(window));
    RequestFrame(*client, client->surface);
    Draw(320, 200, Red, {0, 0, 320, 200});
    client->Roundtrip();
    // The commit carried a frame request, yet the callback waits until the owner sends frame done.
    EXPECT_TRUE(display->WantsFrame(window));
    EXPECT_TRUE(client->frameDoneTimes.empty());
    // The time given here is what the client's callback receives, and the request is used up
    // afterwards.
    display->SendFrameDone(window, 1234);
    client->Roundtrip();
    EXPECT_EQ(client->frameDoneTimes, std::vector<std::uint32_t>{1234});
    EXPECT_FALSE(display->WantsFrame(window));
}

TEST_F(WaylandDisplayTest, PopupIsPlacedByItsPositionerAndTakesThePointerOverIt) {
    MakeWindow();
    Draw(320, 200, Red, {0, 0, 320, 200});
    display->PointerMotion(window, 5, 5, 1);
    client->Roundtrip();
    EXPECT_EQ(client->entered, client->surface);
    // The popup appears below the anchor rectangle: x = 10 and y = 20 + 30 = 50.
    TestPopup* popup = MakePopup(*client, client->xdgSurface, 100, 50, {10, 20, 80, 30}, true);
    EXPECT_EQ(popup->x, 10);
    EXPECT_EQ(popup->y, 50);
    ClientBuffer* buffer = client->MakeBuffer(100, 50, Blue);
    wl_surface_attach(popup->surface, buffer->buffer, 0, 0);
    wl_surface_damage_buffer(popup->surface, 0, 0, 100, 50);
    wl_surface_commit(popup->surface);
    client->Roundtrip();
    ASSERT_EQ(observer.popupsShown.size(), 1u);
    const SurfaceId popupId = observer.popupsShown.front().first;
    EXPECT_EQ(observer.popupsShown.front().second, (PixelRect{10, 50, 100, 50}));
    ASSERT_EQ(observer.popupFrames.size(), 1u);
    EXPECT_EQ(observer.popupFrames.front().pixels[0], Blue);

    // Window point (30, 60) lies inside the popup at (10, 50), so the client gets the pointer on
    // the popup at (30 - 10, 60 - 50) = (20, 10).
    display->PointerMotion(window, 30, 60, 2);
    client->Roundtrip();
    EXPECT_EQ(client->entered, popup->surface);
    EXPECT_DOUBLE_EQ(client->pointerX, 20);
    EXPECT_DOUBLE_EQ(client->pointerY, 10);
    display->PointerButton(BTN_LEFT, true, 3);
    client->Roundtrip();
    EXPECT_EQ(client->buttons, std::vector<std::uint32_t>{BTN_LEFT});
    // This release is recorded as the complement of the button code, the second entry in the
    // expected list.
    display->PointerButton(BTN_LEFT, false, 4);

    // A press outside the grabbing popup dismisses it and reaches nobody.
    display->PointerMotion(window, 300, 190, 5);
    display->PointerButton(BTN_LEFT, true, 6);
    display->PointerButton(BTN_LEFT, false, 7);
    client->Roundtrip();
    EXPECT_TRUE(popup->done);
    EXPECT_EQ(observer.popupsHidden, std::vector<SurfaceId>{popupId});
    EXPECT_EQ(client->buttons, (std::vector<std::uint32_t>{BTN_LEFT, ~std::uint32_t{BTN_LEFT}}));
    // Destroying a popup that was already dismissed does not report it hidden a second time.
    xdg_popup_destroy(popup->popup);
    client->Roundtrip();
    EXPECT_EQ(observer.popupsHidden.size(), 1u);
}

TEST_F(WaylandDisplayTest, PopupNearTheEdgeFlipsAndIsHiddenWhenDestroyed) {
    MakeWindow();
    Draw(320, 200, Red, {0, 0, 320, 200});
    xdg_positioner* positioner = xdg_wm_base_create_positioner(client->wmBase);
    xdg_positioner_set_size(positioner, 100, 80);
    // Below the anchor the popup would span y 170..250 in a 200-high window; flipping to above
    // gives y = 150 - 80 = 70, which fits.
    xdg_positioner_set_anchor_rect(positioner, 10, 150, 80, 20);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_BOTTOM_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
    wl_surface* surface = wl_compositor_create_surface(client->compositor);
    xdg_surface* xdg = xdg_wm_base_get_xdg_surface(client->wmBase, surface);
    xdg_popup* popup = xdg_surface_get_popup(xdg, client->xdgSurface, positioner);
    client->ackConfigures = true;
    // Static so the listener outlives this block, since libwayland keeps only the pointer; the
    // lambda captures nothing, so it converts to the plain function pointer the listener struct
    // needs.
    static const xdg_surface_listener acknowledge = {
        [](void*, xdg_surface* configured, std::uint32_t serial) {
            xdg_surface_ack_configure(configured, serial);
        }};
    xdg_surface_add_listener(xdg, &acknowledge, nullptr);
    // The first commit with no buffer asks for the initial configure; the buffer may only follow
    // once it is acknowledged.
    wl_surface_commit(surface);
    client->Roundtrip();
    wl_surface_attach(surface, client->MakeBuffer(100, 80, Blue)->buffer, 0, 0);
    wl_surface_commit(surface);
    client->Roundtrip();
    ASSERT_EQ(observer.popupsShown.size(), 1u);
    // Below the anchor it would end at 250 in a 200 high window: it opens upwards instead.
    EXPECT_EQ(observer.popupsShown.front().second, (PixelRect{10, 70, 100, 80}));
    // Destroying the popup's surface hides it, even with its popup and xdg_surface objects still
    // alive.
    wl_surface_destroy(surface);
    client->Roundtrip();
    EXPECT_EQ(observer.popupsHidden.size(), 1u);
    xdg_popup_destroy(popup);
    xdg_surface_destroy(xdg);
    xdg_positioner_destroy(positioner);
    client->Roundtrip();
    // Destroying the remaining objects afterwards must not cost the client a protocol error.
    EXPECT_FALSE(client->Broken());
}

TEST_F(WaylandDisplayTest, CursorImageAndHotspotReachTheObserver) {
    MakeWindow();
    Draw(320, 200, Red, {0, 0, 320, 200});
    display->PointerMotion(window, 50, 60, 1);
    client->Roundtrip();
    // Setting a cursor needs the serial of a pointer enter, so the pointer is first moved over the
    // window.
    ASSERT_NE(client->enterSerial, 0u);
    wl_surface* cursor = wl_compositor_create_surface(client->compositor);
    wl_surface_attach(cursor, client->MakeBuffer(24, 24, 0x80112233)->buffer, 0, 0);
    wl_surface_commit(cursor);
    wl_pointer_set_cursor(client->pointer, client->enterSerial, cursor, 4, 5);
    client->Roundtrip();
    ASSERT_EQ(observer.cursors.size(), 1u);
    EXPECT_EQ(observer.cursors[0].width, 24);
    EXPECT_EQ(observer.cursors[0].hotspotX, 4);
    EXPECT_EQ(observer.cursors[0].hotspotY, 5);
    // The cursor's pixels arrive as bytes; 0x80112233 stored little-endian puts its lowest byte,
    // 0x33, first.
    EXPECT_EQ(observer.cursors[0].pixels[0], 0x33);
    EXPECT_EQ(Engine::Chromium::Wayland::ClassifyCursor(observer.cursors[0]),
              Engine::Chromium::Wayland::CursorShape::Unknown);

    // A stale serial is ignored; hiding the cursor is reported.
    wl_pointer_set_cursor(client->pointer, client->enterSerial - 1, nullptr, 0, 0);
    client->Roundtrip();
    EXPECT_EQ(observer.cursors.size(), 1u);
    // A null surface with the current serial hides the cursor, which is recorded and classifies as
    // Hidden.
    wl_pointer_set_cursor(client->pointer, client->enterSerial, nullptr, 0, 0);
    client->Roundtrip();
    ASSERT_EQ(observer.cursors.size(), 2u);
    EXPECT_EQ(Engine::Chromium::Wayland::ClassifyCursor(observer.cursors[1]),
              Engine::Chromium::Wayland::CursorShape::Hidden);
}

TEST_F(WaylandDisplayTest, UninvitedProcessIsDisconnected) {
    RecordingObserver otherObserver;
    // This display never invites this process, so its client is refused before binding and no
    // connection is reported.
    auto other = WaylandDisplay::Create(otherObserver, {});
    ASSERT_TRUE(other);
    TestClient stranger(*other);
    EXPECT_TRUE(stranger.Broken());
    EXPECT_FALSE(stranger.Bound());
    EXPECT_TRUE(otherObserver.connected.empty());
}

// One misbehaving client per row: what it does after its window exists, and the protocol error that
// disconnects it (-1: it stays connected, the bad frame is dropped).
struct BadInput {
    const char* name;
    std::function<void(TestClient&)> misbehave;
    // A protocol error code, or -1 when the client must stay connected with the bad frame dropped.
    int expectedError;
};

void AttachAndCommit(TestClient& client, ClientBuffer* buffer) {
    wl_surface_attach(client.surface, buffer ? buffer->buffer : nullptr, 0, 0);
    // The damage covers far more than any buffer and is left for the display to clip; a null
    // buffer commits with nothing attached.
    wl_surface_damage_buffer(client.surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(client.surface);
}

// Every row runs against a fresh client that has a window and a pointer enter serial, which the
// cursor row needs.
const BadInput BadInputs[] = {
    {"stride shorter than a row",
     [](TestClient& c) { AttachAndCommit(c, c.MakeBuffer(320, 200, Red, 1000)); },
     WL_SURFACE_ERROR_INVALID_SIZE},
    {"buffer larger than its pool",
     [](TestClient& c) { AttachAndCommit(c, c.MakeBuffer(320, 200, Red, 1280, 1280 * 100)); },
     WL_SHM_ERROR_INVALID_STRIDE},
    {"format not offered",
     [](TestClient& c) { AttachAndCommit(c, c.MakeBuffer(320, 200, Red, 0, 0, WL_SHM_FORMAT_RGB565)); },
     WL_SHM_ERROR_INVALID_FORMAT},
    {"buffer larger than the configured size",
     [](TestClient& c) { AttachAndCommit(c, c.MakeBuffer(640, 400, Red)); }, -1},
    {"buffer destroyed before the frame was handed over",
     [](TestClient& c) {
         ClientBuffer* buffer = c.MakeBuffer(320, 200, Red);
         AttachAndCommit(c, buffer);
         wl_buffer_destroy(buffer->buffer);
     },
     -1},
    {"surface destroyed in the middle of a frame",
     [](TestClient& c) {
         RequestFrame(c, c.surface);
         AttachAndCommit(c, c.MakeBuffer(320, 200, Red));
         xdg_toplevel_destroy(c.toplevel);
         xdg_surface_destroy(c.xdgSurface);
         wl_surface_destroy(c.surface);
     },
     -1},
    {"pool file shrunk under the buffer",
     [](TestClient& c) {
         ClientBuffer* buffer = c.MakeBuffer(320, 200, Red);
         // The commit happens only if shrinking the file succeeded; 4096 bytes are far fewer than
         // the 320 x 200 x 4 the buffer covers.
         if (ftruncate(buffer->fd, 4096) == 0)
             AttachAndCommit(c, buffer);
     },
     WL_SHM_ERROR_INVALID_FD},
    {"unknown configure serial", [](TestClient& c) { xdg_surface_ack_configure(c.xdgSurface, 999999); },
     XDG_SURFACE_ERROR_INVALID_SERIAL},
    {"second role for a surface", [](TestClient& c) { xdg_wm_base_get_xdg_surface(c.wmBase, c.surface); },
     XDG_WM_BASE_ERROR_ROLE},
    {"xdg_surface destroyed before its window", [](TestClient& c) { xdg_surface_destroy(c.xdgSurface); },
     XDG_SURFACE_ERROR_DEFUNCT_ROLE_OBJECT},
    {"popup without a complete positioner",
     [](TestClient& c) {
         // The positioner has neither size nor anchor rectangle set, so it is incomplete when the
         // popup asks for it.
         xdg_positioner* positioner = xdg_wm_base_create_positioner(c.wmBase);
         wl_surface* surface = wl_compositor_create_surface(c.compositor);
         xdg_surface_get_popup(xdg_wm_base_get_xdg_surface(c.wmBase, surface), c.xdgSurface, positioner);
     },
     XDG_WM_BASE_ERROR_INVALID_POSITIONER},
    {"positioner of negative size",
     [](TestClient& c) { xdg_positioner_set_size(xdg_wm_base_create_positioner(c.wmBase), -1, 10); },
     XDG_POSITIONER_ERROR_INVALID_INPUT},
    {"buffer scale of zero", [](TestClient& c) { wl_surface_set_buffer_scale(c.surface, 0); },
     WL_SURFACE_ERROR_INVALID_SCALE},
    {"cursor on a window's surface",
     [](TestClient& c) { wl_pointer_set_cursor(c.pointer, c.enterSerial, c.surface, 0, 0); },
     WL_POINTER_ERROR_ROLE},
    {"subsurface of itself",
     [](TestClient& c) { wl_subcompositor_get_subsurface(c.subcompositor, c.surface, c.surface); },
     WL_SUBCOMPOSITOR_ERROR_BAD_SURFACE},
};

TEST_F(WaylandDisplayTest, MisbehavingClientsAreDroppedOrDisconnectedAndTheDisplayGoesOn) {
    for (const BadInput& bad : BadInputs) {
        SCOPED_TRACE(bad.name);
        // Replacing the client disconnects the previous one; on the first pass that is the
        // fixture's own client.
        client = std::make_unique<TestClient>(*display);
        // Assigned in place, so the very object handed to Create starts each row empty.
        observer = RecordingObserver{};
        client->MakeWindow();
        ASSERT_EQ(observer.appeared.size(), 1u);
        // The pointer enters the new window here, giving the client the enter serial that the
        // cursor row uses.
        display->PointerMotion(observer.appeared.front(), 1, 1, 1);
        client->Roundtrip();
        bad.misbehave(*client);
        client->Roundtrip();
        EXPECT_EQ(client->ProtocolError(), bad.expectedError);
        // Whatever was dropped or accepted, no frame larger than the configured 320x200 may reach
        // the observer.
        for (const RecordedFrame& frame : observer.frames)
            EXPECT_TRUE(frame.width <= 320 && frame.height <= 200);
        client.reset();
        // Exactly one disconnection per row, whether the client was cut off by an error or only
        // closed here.
        EXPECT_EQ(observer.disconnected.size(), 1u);
    }
    // The display still serves a well-behaved client.
    client = std::make_unique<TestClient>(*display);
    observer = RecordingObserver{};
    MakeWindow();
    // After all the misbehaving rows, an ordinary window still gets its frame through.
    Draw(320, 200, Blue, {0, 0, 320, 200});
    client->Roundtrip();
    ASSERT_EQ(observer.frames.size(), 1u);
    EXPECT_EQ(observer.frames.front().pixels[0], Blue);
}

TEST_F(WaylandDisplayTest, BufferBeforeTheFirstConfigureIsAProtocolError) {
    client->MakeWindow("app", "title", false);
    // A buffer committed before any configure has been acknowledged is a protocol error, and no
    // frame reaches the observer.
    AttachAndCommit(*client, client->MakeBuffer(320, 200, Red));
    client->Roundtrip();
    EXPECT_EQ(client->ProtocolError(), XDG_SURFACE_ERROR_UNCONFIGURED_BUFFER);
    EXPECT_TRUE(observer.frames.empty());
}

TEST_F(WaylandDisplayTest, ClientThatNeverReadsIsBoundedAndTheDisplaySurvives) {
    client->MakeWindow("app", "title", false);
    window = observer.appeared.front();
    for (int index = 0; index < 5000; ++index) {
        // The width cycles through 100..149, so each configure differs from the one before it, and
        // the client reads none of them.
        display->ConfigureToplevel(window, 100 + index % 50, 100);
        display->Flush();
    }
    // After the flood the display must still dispatch, and a new client must still connect and
    // bind.
    display->Dispatch();
    client.reset();
    client = std::make_unique<TestClient>(*display);
    EXPECT_TRUE(client->Bound());
}

} // namespace
} // namespace Vantrel::Testing
