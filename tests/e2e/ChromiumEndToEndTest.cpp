// The whole pipeline on the real engine: host SDK → pelto → Chromium → shared texture, on local pages.
#include "PeltoHost.h"
#include "WindowsKeyboard.h"
#include "tests/crash/ReportReading.h"
#include "tests/engine/ChromiumTestSupport.h"
#include "tests/support/Processes.h"
#include "tests/support/SmallSharedMemory.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <utility>

namespace Vantrel::Testing {
namespace {

// Drives pelto with its Chromium engine from a host process, then checks what reaches the shared
// texture, the host's event stream, pelto's log and the process table. Each fixture's SetUp skips
// when the Chromium binary is absent, then starts pelto with its settings lines. Tests send
// commands through `connection`, wait for typed events with WaitFor, and poll the texture with
// WaitForFrame, whose checks sample pixels through PixelAt and Near. Parameterised suites run the
// same cases over three frame sources and three fake browser behaviours. Several tests kill
// Chromium, pelto or the host and count what remains, by profile path or by texture name.
constexpr char ChromiumBinary[] = "/usr/lib/chromium/chromium-headless-shell";

// Left half red, right half blue.
constexpr char SplitPage[] = "data:text/html,<body style='margin:0'><div style='position:fixed;left:0;top:0;"
                             "width:50%;height:100%;background:%23ff0000'></div><div style='position:fixed;"
                             "right:0;top:0;width:50%;height:100%;background:%230000ff'></div></body>";
// %23 is the URL escape of '#'. A bare '#' in a data URL would start its fragment and cut the page
// short. Tests expect Bgra{0, 255, 0} from this page.
constexpr char GreenPage[] = "data:text/html,<body style='margin:0;background:%2300ff00'></body>";

// One pixel's channels, in the texture's blue, green, red order. They are ints so that Near can
// subtract them without unsigned wrap-around. Alpha is left out; the transparency test reads it
// straight from each pixel's top byte.
struct Bgra {
    int blue, green, red;
};

// Rows are packed with no padding, `width` pixels each, so pixel (x, y) sits at y * width + x. y
// is widened to size_t first, so the product cannot overflow 32 bits. Each uint32 holds blue in
// its low byte, then green, then red, with alpha above. For example, 0x80FF0000 gives blue 0,
// green 0, red 255. There is no bounds check: callers keep x below width and y inside the frame.
Bgra PixelAt(const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t x,
             std::uint32_t y) {
    const std::uint32_t pixel = pixels[std::size_t{y} * width + x];
    return {static_cast<int>(pixel & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>((pixel >> 16) & 0xFF)};
}

// Frames are compressed on their way out of Chromium, so colours are compared with some slack.
bool Near(Bgra actual, Bgra expected) {
    // Each channel must be within 39 of the expected value. Red 220 against 255 passes (35); red
    // 210 fails (45).
    return std::abs(actual.blue - expected.blue) < 40 && std::abs(actual.green - expected.green) < 40 &&
           std::abs(actual.red - expected.red) < 40;
}

// The first pixel not near `colour`, outside the top-left `corner` x `corner` square; none when all are.
std::optional<std::pair<std::uint32_t, std::uint32_t>> PixelNotNear(const std::vector<std::uint32_t>& pixels,
                                                                    std::uint32_t width, Bgra colour,
                                                                    std::uint32_t corner = 0) {
    // The row count is pixels.size() / width. In rows above `corner`, the scan starts at column
    // `corner`. With corner 8, pixels (0..7, 0..7) are skipped and (8, 0) is the first checked.
    // The scan goes top to bottom, left to right, so the pair returned is the first mismatch in
    // reading order.
    for (std::uint32_t y = 0; y < pixels.size() / width; ++y)
        for (std::uint32_t x = y < corner ? corner : 0; x < width; ++x)
            if (!Near(PixelAt(pixels, width, x, y), colour))
                return std::pair{x, y};
    return std::nullopt;
}

// A loopback port nobody listens on (Chromium refuses well-known ports such as 9 before connecting).
int ClosedPort() {
    // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname then reads
    // back. The socket is closed without ever listening, so nothing accepts connections on that
    // port afterwards. sin_port is in network order, hence ntohs on return.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    close(listener);
    return ntohs(address.sin_port);
}

// Fixture that starts pelto with the Chromium engine and the settings lines it was built with.
// Derived fixtures pass their lines through this constructor, since SetUp, which reads `settings`,
// runs after construction.
class ChromiumEndToEnd : public PeltoHost {
protected:
    /// `settingLines` go into pelto's settings file.
    explicit ChromiumEndToEnd(std::string settingLines = "") : settings(std::move(settingLines)) {}

    // GTEST_SKIP returns from SetUp, so pelto is never started and the test body never runs
    // without the headless shell.
    void SetUp() override {
        if (!std::filesystem::exists(ChromiumBinary))
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        StartPelto({"--pelto_engine=chromium"}, settings);
    }

    // Creates a browser with request id 1, then waits up to 30 s for its created event and then
    // its first load end. It returns the created event, which carries the hwnd and texture info.
    // Failures here are EXPECTs, not ASSERTs, so the caller goes on with whatever event arrived.
    // EXPECT_FALSE on a command's result expects no error from sending it.
    Pelto::OnAfterCreatedEventData CreateLoaded(const char* url, int width, int height) {
        EXPECT_FALSE(connection->CreateBrowser(1, url, width, height, {}));
        const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
        EXPECT_TRUE(created.success);
        WaitFor<Pelto::OnLoadEndEventData>(30s);
        return created;
    }

    /// Waits until the texture of `handle` shows a frame for which `check` holds.
    bool WaitForFrame(
        std::uint64_t handle,
        const std::function<bool(const std::vector<std::uint32_t>&, std::uint32_t, std::uint32_t)>& check) {
        // Open reports failure with a true result, and the wait then ends at once with false. The
        // pixel buffer is sized once from the texture opened here. A resize therefore needs its
        // new handle passed in, as every caller after a resize does.
        Sdk::SharedTexture texture;
        if (Sdk::SharedTexture::Open(handle, texture))
            return false;
        std::vector<std::uint32_t> pixels(std::size_t{texture.Width()} * texture.Height());
        // The whole wait is 20 s. Each try copies the latest frame and runs `check` on it, then
        // sleeps 50 ms, so a check that never holds costs the full 20 s.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::uint64_t frame = 0;
            // Frame number 0 means nothing has been published yet. CopyFrame is asked for tightly
            // packed rows of width * 4 bytes and returns true on failure. In either case the check
            // is skipped and the loop tries again.
            if (texture.FrameNumber() > 0 &&
                !texture.CopyFrame(std::as_writable_bytes(std::span(pixels)), texture.Width() * 4u, frame) &&
                check(pixels, texture.Width(), texture.Height()))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Samples the middle row at a quarter and at three quarters of the width. The left must be
    // red, Bgra{0, 0, 255}, and the right blue, {255, 0, 0}. At 320 x 240 these points are (80,
    // 120) and (240, 120), so the check works at any size where the page fills the texture.
    static bool ShowsSplit(const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                           std::uint32_t height) {
        return Near(PixelAt(pixels, width, width / 4, height / 2), {0, 0, 255}) &&
               Near(PixelAt(pixels, width, width * 3 / 4, height / 2), {255, 0, 0});
    }

private:
    // Written into pelto's settings file by SetUp; fixed at construction.
    const std::string settings;
};

// Takes one browser through its life: first frame, a resize to a new texture, a navigation, a
// reload, and then StopBrowser. After StopBrowser, the next event awaited is a close for the same
// hwnd.
TEST_F(ChromiumEndToEnd, PageArrivesInTheTextureAndFollowsResizeNavigationAndReload) {
    const auto created = CreateLoaded(SplitPage, 640, 360);
    EXPECT_EQ(created.textureInfo.width, 640);
    EXPECT_EQ(created.textureInfo.height, 360);
    EXPECT_TRUE(WaitForFrame(created.textureInfo.sharedHandle, ShowsSplit)) << "first page";

    // A resize is answered with a new texture. Every later frame check uses resized.textureInfo,
    // and the first handle is not read again.
    ASSERT_FALSE(connection->ResizeBrowser(created.hwnd, 320, 240));
    const auto resized = WaitFor<Pelto::ResizeBrowserResultEventData>();
    ASSERT_TRUE(resized.success);
    EXPECT_EQ(resized.textureInfo.width, 320);
    EXPECT_TRUE(WaitForFrame(resized.textureInfo.sharedHandle, ShowsSplit)) << "after the resize";

    ASSERT_FALSE(connection->LoadUrl(created.hwnd, GreenPage));
    // The address change must name exactly the data URL sent, and a load end must follow. Only
    // then is the texture polled for green at (10, 10). The size is unchanged, so the texture from
    // the resize still serves.
    EXPECT_EQ(WaitFor<Pelto::OnAddressChangeEventData>(20s).url, GreenPage);
    WaitFor<Pelto::OnLoadEndEventData>(20s);
    EXPECT_TRUE(WaitForFrame(resized.textureInfo.sharedHandle, [](const std::vector<std::uint32_t>& pixels,
                                                                  std::uint32_t width, std::uint32_t) {
        return Near(PixelAt(pixels, width, 10, 10), {0, 255, 0});
    })) << "after the navigation";

    // Only the next load end is checked, and it must belong to this browser.
    ASSERT_FALSE(connection->ReloadBrowser(created.hwnd, true));
    EXPECT_EQ(WaitFor<Pelto::OnLoadEndEventData>(20s).hwnd, created.hwnd);

    ASSERT_FALSE(connection->StopBrowser(created.hwnd));
    EXPECT_EQ(WaitFor<Pelto::OnBeforeCloseEventData>(20s).hwnd, created.hwnd);
}

// The texture names of one pelto process: its id is the high half of every handle.
std::size_t TexturesOf(std::uint32_t processId) {
    // %08x prints the process id as eight hex digits, which is the high half of a 64-bit handle
    // printed as sixteen. For process 4660, the prefix is PeltoTexture-00001234. It matches every
    // name whose handle has 0x00001234 in its top 32 bits.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "PeltoTexture-%08x", processId);
    std::size_t count = 0;
    for (const std::string& name : SharedTextureObjects())
        count += name.starts_with(prefix) ? 1 : 0;
    return count;
}

// A WebGL canvas cleared to green over the whole view.
constexpr char WebGlPage[] = "data:text/html,<body style='margin:0'><canvas id=c "
                             "style='width:100vw;height:100vh;display:block'></canvas>"
                             "<script>const gl=c.getContext('webgl',{preserveDrawingBuffer:true});"
                             "if(gl){gl.clearColor(0,1,0,1);gl.clear(gl.COLOR_BUFFER_BIT);}</script></body>";

// The page's script clears the whole canvas to green, and preserveDrawingBuffer keeps those
// contents after compositing. If no WebGL context is obtained, the page stays blank and the centre
// check runs out its 20 s.
TEST_F(ChromiumEndToEnd, WebGlDrawsWithoutAGpu) {
    const auto created = CreateLoaded(WebGlPage, 320, 240);
    EXPECT_TRUE(WaitForFrame(created.textureInfo.sharedHandle, [](const std::vector<std::uint32_t>& pixels,
                                                                  std::uint32_t width, std::uint32_t height) {
        return Near(PixelAt(pixels, width, width / 2, height / 2), {0, 255, 0});
    }));
}

// A HUD page: nothing behind it, a half-transparent panel on its left half.
constexpr char HudPage[] =
    "data:text/html,<body style='margin:0;background:transparent'><div style='position:"
    "fixed;left:0;top:0;width:50%;height:100%;background:rgba(0,0,0,0.5)'></div></body>";

class ChromiumTransparentPages : public ChromiumEndToEnd {
protected:
    // Its settings line asks pelto for a transparent page background before SetUp starts pelto.
    ChromiumTransparentPages() : ChromiumEndToEnd("TransparentBackground=1\n") {}
};

TEST_F(ChromiumTransparentPages, ATransparentPageArrivesWithItsAlpha) {
    const auto created = CreateLoaded(HudPage, 320, 240);
    std::uint32_t panel = 0;
    std::uint32_t empty = 0;
    EXPECT_TRUE(WaitForFrame(
        created.textureInfo.sharedHandle,
        [&](const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t height) {
            // The top byte of each pixel is alpha. Half-transparent black gives about 0.5 * 255 =
            // 127.5, so the panel must read 119 to 137. The right half has nothing behind it and
            // must read exactly 0. `panel` and `empty` are captured by reference, so the failure
            // message shows the values from the last frame tried.
            panel = pixels[std::size_t{height / 2} * width + width / 4] >> 24;
            empty = pixels[std::size_t{height / 2} * width + width * 3 / 4] >> 24;
            return empty == 0 && panel > 118 && panel < 138;
        }))
        << "alpha of the panel " << panel << ", of the empty half " << empty;
}

// Each frame source through the same cases: the screencast, frames drawn on pelto's request, and frames from
// Chromium's compositor.
class ChromiumFrameSources : public ChromiumEndToEnd, public testing::WithParamInterface<const char*> {
protected:
    // GetParam is already usable in the constructor, so the frame source goes into the settings
    // before SetUp starts pelto. For example, 'beginframe' yields the line FrameSource=beginframe.
    ChromiumFrameSources() : ChromiumEndToEnd(std::string("FrameSource=") + GetParam() + "\n") {}
};

// Each instance is named by its parameter string, and the empty first argument adds no prefix.
// This gives names such as ChromiumFrameSources.FramesKeepComingAsThePageChanges/screencast.
INSTANTIATE_TEST_SUITE_P(, ChromiumFrameSources, testing::Values("screencast", "beginframe", "compositor"),
                         [](const testing::TestParamInfo<const char*>& source) { return source.param; });

// Green and blue by turns, a third of a second each: both are seen only if frames keep coming.
constexpr char ChangingPage[] =
    "data:text/html,<body style='margin:0;background:%2300ff00'><script>let blue=false;setInterval(()=>"
    "{blue=!blue;document.body.style.background=blue?'%230000ff':'%2300ff00'},300)</script></body>";

// Waits for green at the centre, then for blue, Bgra{255, 0, 0}. The page flips every 300 ms, so
// both are seen only if frames keep being published after the load, not just once.
TEST_P(ChromiumFrameSources, FramesKeepComingAsThePageChanges) {
    const auto created = CreateLoaded(ChangingPage, 320, 240);
    for (const Bgra colour : {Bgra{0, 255, 0}, Bgra{255, 0, 0}})
        EXPECT_TRUE(WaitForFrame(
            created.textureInfo.sharedHandle,
            [colour](const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t height) {
                return Near(PixelAt(pixels, width, width / 2, height / 2), colour);
            }))
            << "no frame of blue " << colour.blue << ", green " << colour.green;
}

// Chromium draws what it drew at this size before; the new texture still gets it.
TEST_P(ChromiumFrameSources, AResizeThereAndBackPaintsTheNewTexture) {
    const auto created = CreateLoaded(SplitPage, 320, 240);
    ASSERT_TRUE(WaitForFrame(created.textureInfo.sharedHandle, ShowsSplit));
    // The two resizes are sent back to back before any answer is read, so the second request
    // arrives while the first is still in flight. The first answer is read and dropped; only the
    // answer that returns to 320 x 240 is checked.
    ASSERT_FALSE(connection->ResizeBrowser(created.hwnd, 200, 150));
    ASSERT_FALSE(connection->ResizeBrowser(created.hwnd, 320, 240));
    WaitFor<Pelto::ResizeBrowserResultEventData>();
    const auto back = WaitFor<Pelto::ResizeBrowserResultEventData>();
    ASSERT_TRUE(back.success);
    EXPECT_EQ(back.textureInfo.width, 320);
    EXPECT_TRUE(WaitForFrame(back.textureInfo.sharedHandle, ShowsSplit));
}

TEST_P(ChromiumFrameSources, AResizeStormEndsWithTheLastSizeAndLeaksNoTexture) {
    constexpr int Resizes = 1000;
    const auto created = CreateLoaded(SplitPage, 320, 240);
    ASSERT_TRUE(WaitForFrame(created.textureInfo.sharedHandle, ShowsSplit));
    // Counted after the first frame, so the browser's own texture is in the baseline. Only
    // textures left over from the storm can change the count.
    const std::size_t texturesBefore = TexturesOf(pelto.ProcessId());

    // Widths run through 200..296 and heights through 150..202, as i % 97 and i % 53 cycle at
    // different rates. Each request differs in width from the one before. For example, i = 100
    // asks for 203 x 197.
    for (int i = 0; i < Resizes; ++i)
        ASSERT_FALSE(connection->ResizeBrowser(created.hwnd, 200 + static_cast<std::uint32_t>(i % 97),
                                               150 + static_cast<std::uint32_t>(i % 53)));
    ASSERT_FALSE(connection->ResizeBrowser(created.hwnd, 400, 300));
    Pelto::ResizeBrowserResultEventData last{};
    // One answer per request, read in order: 1000 from the storm plus the final 400 x 300. Only
    // the last is kept, and it must carry the final size.
    for (int i = 0; i <= Resizes; ++i)
        last = WaitFor<Pelto::ResizeBrowserResultEventData>(30s);
    ASSERT_TRUE(last.success);
    EXPECT_EQ(last.textureInfo.width, 400);
    EXPECT_EQ(last.textureInfo.height, 300);
    EXPECT_TRUE(WaitForFrame(last.textureInfo.sharedHandle, ShowsSplit)) << "the last size's texture";
    EXPECT_EQ(TexturesOf(pelto.ProcessId()), texturesBefore) << "every replaced texture is gone";
}

// The page changes twice, the second time some milliseconds after the first, now and then from rest:
// wherever the changes fall between frames, the second one reaches the texture.
TEST_P(ChromiumFrameSources, TheLastOfTwoQuickChangesAlwaysArrives) {
    const auto created = CreateLoaded(GreenPage, 320, 240);
    // Builds a check that also stores the sampled pixel in `shown`, which lives outside the check.
    // A failing wait can then print the colour it saw last.
    const auto showing = [](Bgra expected, Bgra& shown) {
        return
            [expected, &shown](const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t) {
                shown = PixelAt(pixels, width, 10, 10);
                return Near(shown, expected);
            };
    };
    Bgra shown{};
    ASSERT_TRUE(WaitForFrame(created.textureInfo.sharedHandle, showing({0, 255, 0}, shown)));
    // Red (#ff0000, Bgra{0, 0, 255}) and blue (#0000ff, Bgra{255, 0, 0}) alternate. Each round
    // must therefore end on a colour that differs from the previous round's.
    const std::pair<const char*, Bgra> colours[] = {{"#ff0000", {0, 0, 255}}, {"#0000ff", {255, 0, 0}}};
    // Delays of 0, 10, ..., 100 ms separate the yellow from the final colour. At 0, 50 and 100 ms,
    // the test first rests 1.2 s so the change starts from an idle page. The colour index is delay
    // / 10 % 2, so delay 30 picks blue.
    for (int delay = 0; delay <= 100; delay += 10) {
        if (delay % 50 == 0)
            std::this_thread::sleep_for(1200ms);
        const auto& [css, expected] = colours[delay / 10 % 2];
        // Yellow is set at once, and the chosen colour after `delay` ms through setTimeout. The
        // texture must end on the second colour, not on the yellow.
        const std::string script = "document.body.style.background='yellow';setTimeout(()=>"
                                   "document.body.style.background='" +
                                   std::string(css) + "'," + std::to_string(delay) + ")";
        // The delay doubles as the request id, so each script's answer is matched to its round.
        ASSERT_FALSE(connection->ExecuteJavaScript(created.hwnd, delay, script));
        // A host reads its events: pelto waits for one that does not once the pipe is full.
        EXPECT_EQ(WaitFor<Pelto::ExecuteJavaScriptResultEventData>(20s).requestId, delay);
        EXPECT_TRUE(WaitForFrame(created.textureInfo.sharedHandle, showing(expected, shown)))
            << "second change " << delay << " ms after the first; the texture shows blue " << shown.blue
            << ", green " << shown.green << ", red " << shown.red;
    }
}

// The blank document a browser starts with may end its load after set-up; the first load end the host
// hears is the late page's own.
TEST_P(ChromiumFrameSources, TheFirstLoadEndIsThePagesOwn) {
    // The server holds /late for 1.5 s, which leaves the browser's initial blank document time to
    // finish loading meanwhile.
    TestHttpServer server;
    server.SetPage("/late", "<body>late</body>");
    server.SetDelay("/late", 1500ms);
    const std::string url = server.Url("/late");
    // `seen` is emptied just before the create, so only event codes from this browser's start are
    // counted below.
    seen.clear();
    ASSERT_FALSE(connection->CreateBrowser(1, url.c_str(), 320, 240, {}));
    ASSERT_TRUE(WaitFor<Pelto::OnAfterCreatedEventData>(30s).success);
    // Skips address changes for other URLs until the page's own arrives. HasFailure stops the loop
    // once a failure has been recorded, such as a wait that ran out.
    while (!HasFailure() && WaitFor<Pelto::OnAddressChangeEventData>(30s).url != url) {
    }
    // No load end may have been delivered before the page's address change, even though the blank
    // document may have finished loading during the delay.
    EXPECT_EQ(
        std::count(seen.begin(), seen.end(), static_cast<std::int32_t>(Pelto::BrowserCmdCode::OnLoadEnd)), 0)
        << "a load end before the page's address";
    // The page's own load end must still arrive after its address change.
    WaitFor<Pelto::OnLoadEndEventData>(30s);
}

// Frames from Chromium's compositor, which tells what each one changed.
class ChromiumCompositorFrames : public ChromiumEndToEnd {
protected:
    ChromiumCompositorFrames() : ChromiumEndToEnd("FrameSource=compositor\n") {}

    // These tests also need the full Chromium binary. Without it they skip before the base SetUp
    // starts pelto.
    void SetUp() override {
        if (!std::filesystem::exists("/usr/lib/chromium/chromium"))
            GTEST_SKIP() << "the full chromium is not installed";
        ChromiumEndToEnd::SetUp();
    }
};

// A dark HUD whose only change is a 100 x 20 counter at (40, 30), ticking every 100 ms.
constexpr char CounterPage[] =
    "data:text/html,<body style='margin:0;background:%23222'><div id=c style='position:fixed;left:40px;"
    "top:30px;width:100px;height:20px;overflow:hidden;background:%23fff;font:14px monospace'>0</div><script>"
    "let n=0;setInterval(()=>c.textContent=++n,100)</script></body>";

// Reads the counter page with UpdateFrame, which also reports the area each frame changed. The
// test checks that, once the page has settled, changes stay inside the counter's box.
TEST_F(ChromiumCompositorFrames, ACounterPublishesFramesThatChangeOnlyItsBox) {
    const auto created = CreateLoaded(CounterPage, 320, 240);
    Sdk::SharedTexture texture;
    ASSERT_FALSE(Sdk::SharedTexture::Open(created.textureInfo.sharedHandle, texture));
    // Byte buffer for tightly packed rows, 4 bytes per pixel.
    std::vector<std::byte> pixels(std::size_t{texture.Width()} * texture.Height() * 4);
    std::vector<Pelto::TextureArea> changes;
    // The number of the frame the buffer holds. It is passed to UpdateFrame each time and then set
    // to the frame number that call returns.
    std::uint64_t held = 0;
    // The frames right after the load may still change more (the first paint, a scrollbar fading out).
    ASSERT_TRUE(PumpUntil([] { std::this_thread::sleep_for(5ms); },
                          [&] {
                              std::uint64_t frame = 0;
                              Pelto::TextureArea changed;
                              // A true result means the update failed; the pump sleeps and tries
                              // again.
                              if (texture.UpdateFrame(pixels, texture.Width() * 4u, held, frame, changed))
                                  return false;
                              // An area is kept only when the new frame directly follows the held
                              // one, so it describes exactly one frame's change. The first copy
                              // (held 0), skipped frame numbers, and empty areas are not recorded.
                              if (held != 0 && frame == held + 1 && !changed.IsEmpty())
                                  changes.push_back(changed);
                              held = frame;
                              return changes.size() >= 15;
                          },
                          30s))
        << changes.size() << " frames each right after the one before";
    // Only the last five of at least 15 areas are checked. Each must lie inside the counter's box:
    // x 40 to 140, y 30 to 50.
    for (std::size_t i = changes.size() - 5; i < changes.size(); ++i) {
        const Pelto::TextureArea& area = changes[i];
        EXPECT_TRUE(area.x >= 40 && area.y >= 30 && area.x + area.width <= 140 && area.y + area.height <= 50)
            << "changed area " << area.x << ", " << area.y << ", " << area.width << " x " << area.height;
    }
}

// Two selects on green, a plain one and one styled as Bootstrap styles them (appearance: none); the page
// keeps the last choice a change event made.
constexpr char SelectPage[] =
    "data:text/html,<body style='margin:0;background:%23008000'><style>select{position:absolute;top:20px;"
    "width:150px;font:16px sans-serif}</style><select id=plain style='left:20px' onchange='window.chosen="
    "this.id+this.value'><option>One</option><option>Two</option><option>Three</option><option>Four</option>"
    "</select><select id=styled style='left:220px;appearance:none;padding:4px;border:1px solid %23000;"
    "background:%23fff' onchange='window.chosen=this.id+this.value'><option>One</option><option>Two</option>"
    "<option>Three</option><option>Four</option></select></body>";

// The list is Chromium's own popup, drawn into the texture at its place; pointed at and clicked as a player
// would, it chooses the option under the pointer.
TEST_F(ChromiumCompositorFrames, SelectListsOpenInTheTextureAndAClickChoosesAnOption) {
    // Runs the same steps for the plain select, sampled at column 100 (it spans 20 to 170), and
    // the styled one, at column 300 (220 to 370).
    const auto created = CreateLoaded(SelectPage, 400, 300);
    const std::uint64_t texture = created.textureInfo.sharedHandle;
    for (const auto& [column, id] : {std::pair{100, "plain"}, std::pair{300, "styled"}}) {
        // The page background #008000 is Bgra{0, 128, 0}. This helper tests the pixel at this
        // select's column and row y.
        const auto green = [column](const std::vector<std::uint32_t>& pixels, std::uint32_t width, int y) {
            return Near(
                PixelAt(pixels, width, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(y)),
                {0, 128, 0});
        };
        // Green at (column, 150) means no list is open there before the click.
        ASSERT_TRUE(WaitForFrame(texture, [&](const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                              std::uint32_t) {
            return green(pixels, width, 150);
        })) << id;
        // y 30 lies inside the select, whose box starts at y 20.
        Click(*connection, created.hwnd, column, 30);
        // The open list covers the green below the select: its rows are what is not green from there down.
        int top = 0;
        int bottom = 0;
        ASSERT_TRUE(WaitForFrame(
            texture,
            [&](const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t height) {
                // From y 50 down, `top` becomes the first non-green row and `bottom` the first
                // green row after it. A run longer than 40 px counts as an open list. A list from
                // 52 to 140, for example, gives top 52 and bottom 140.
                top = 50;
                while (top < static_cast<int>(height) && green(pixels, width, top))
                    ++top;
                bottom = top;
                while (bottom < static_cast<int>(height) && !green(pixels, width, bottom))
                    ++bottom;
                return bottom - top > 40;
            }))
            << "no list below the " << id << " select";
        // Five eighths of the way down the list. With four options of equal height, the third
        // option, Three, spans 4/8 to 6/8, so this point is its middle. For top 52 and bottom 140:
        // 52 + 88 * 5 / 8 = 107.
        const int third = top + (bottom - top) * 5 / 8;
        Bgra before{};
        // The check always holds, so this simply records the row's colour from the next frame,
        // before the pointer moves.
        ASSERT_TRUE(WaitForFrame(texture, [&](const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                              std::uint32_t) {
            before =
                PixelAt(pixels, width, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(third));
            return true;
        }));
        // The hover is sent as a raw WM_MOUSEMOVE at the row's point. The row must then change
        // colour as it is highlighted.
        connection->WinMsg(created.hwnd, Platform::WM_MOUSEMOVE, 0, MousePosition(column, third));
        EXPECT_TRUE(
            WaitForFrame(texture,
                         [&](const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t) {
                             return !Near(PixelAt(pixels, width, static_cast<std::uint32_t>(column),
                                                  static_cast<std::uint32_t>(third)),
                                          before);
                         }))
            << "the row under the pointer was not highlighted in the " << id << " list";
        Click(*connection, created.hwnd, column, third);
        std::string chosen;
        // Polls window.chosen until it reads the select's id followed by Three, such as
        // 'plainThree'. String() turns an unset value into 'undefined', so the failure message
        // always has text. Request id 1 is reused on each try, as each answer is read before the
        // next is asked for.
        EXPECT_TRUE(PumpUntil([] { std::this_thread::sleep_for(50ms); },
                              [&] {
                                  EXPECT_FALSE(connection->ExecuteJavaScript(created.hwnd, 1,
                                                                             "String(window.chosen)"));
                                  chosen = WaitFor<Pelto::ExecuteJavaScriptResultEventData>(20s).result;
                                  return chosen == std::string(id) + "Three";
                              },
                              20s))
            << "the page's change event chose " << chosen;
        // Green back at the chosen row means the list has closed.
        EXPECT_TRUE(WaitForFrame(texture, [&](const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                              std::uint32_t) { return green(pixels, width, third); }))
            << "the " << id << " list did not close";
    }
}

// The create itself succeeds. The refused connection arrives afterwards as a separate load error
// event whose failed URL is exactly the one sent, trailing slash included.
TEST_F(ChromiumEndToEnd, RefusedConnectionIsReportedAsALoadError) {
    const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    EXPECT_FALSE(connection->CreateBrowser(5, url, 320, 240, {}));
    EXPECT_TRUE(WaitFor<Pelto::OnAfterCreatedEventData>(30s).success);
    const auto error = WaitFor<Sdk::LoadErrorEvent>(30s);
    EXPECT_EQ(error.errorCode, -102);
    EXPECT_EQ(error.failedUrl, url);
}

// True when the server is asked for `target` (path and query) before `limit` passes.
bool Requested(TestHttpServer& server, const std::string& target, std::chrono::milliseconds limit = 20s) {
    // Polls every 20 ms and compares whole targets, so '/answer?true' matches neither
    // '/answer?false' nor '/answer'.
    return PumpUntil([] { std::this_thread::sleep_for(20ms); },
                     [&] {
                         const std::vector<std::string> targets = server.RequestedTargets();
                         return std::find(targets.begin(), targets.end(), target) != targets.end();
                     },
                     limit);
}

TEST_F(ChromiumEndToEnd, DialogsReachTheHostAndConfirmWaitsForItsAnswer) {
    TestHttpServer server;
    server.SetPage("/dialogs", "<script>alert('hello'); fetch('/after-alert');"
                               "fetch('/answer?' + confirm('sure?'))</script>");
    // The page's dialogs come before its load ends (a confirm holds the load until it is answered).
    ASSERT_FALSE(connection->CreateBrowser(1, server.Url("/dialogs"), 320, 240, {}));
    const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
    // The page runs twice. In the first pass the confirm is accepted; the reload at the end of
    // that pass reruns the page, and in the second pass the confirm is refused. Each pass expects
    // the alert first (type 0), then the confirm (type 1).
    for (const bool accept : {true, false}) {
        const auto alert = WaitFor<Sdk::JSDialogEvent>(20s);
        EXPECT_EQ(alert.hwnd, created.hwnd);
        EXPECT_EQ(alert.dialogType, 0);
        EXPECT_EQ(alert.message, "hello");
        const auto confirm = WaitFor<Sdk::JSDialogEvent>(20s);
        EXPECT_EQ(confirm.dialogType, 1);
        EXPECT_EQ(confirm.message, "sure?");
        // The page fetches /after-alert only once alert() has returned, and no answer is ever sent
        // for the alert. Seeing the request shows the alert did not hold the page.
        EXPECT_TRUE(Requested(server, "/after-alert"));
        // Half a second later, the page must still be waiting on the confirm. In the first pass
        // there is no /answer request yet; in the second, the first pass's request is the only
        // one.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(server.Requests("/answer"), accept ? 0 : 1) << "the page went on before the answer";
        // An answer for another window or id changes nothing.
        ASSERT_FALSE(connection->SetJSDialogConfirm(created.hwnd + 1, confirm.callbackId, true));
        ASSERT_FALSE(connection->SetJSDialogConfirm(created.hwnd, confirm.callbackId + 1, true));
        ASSERT_FALSE(connection->SetJSDialogConfirm(created.hwnd, confirm.callbackId, accept));
        EXPECT_TRUE(Requested(server, accept ? "/answer?true" : "/answer?false"));
        if (accept) {
            // Reloading reruns the page's script, which gives the second pass its alert and
            // confirm.
            ASSERT_FALSE(connection->ReloadBrowser(created.hwnd, true));
        }
    }
}

// A megabyte of two-byte characters arrives cut before the first one that would not fit in 4095 bytes.
TEST_F(ChromiumEndToEnd, AMegabyteDialogMessageArrivesCutBeforeAWholeCharacter) {
    TestHttpServer server;
    server.SetPage("/huge",
                   "<meta charset=utf-8><script>alert('\u00e9'.repeat(1 << 19)); fetch('/after')</script>");
    ASSERT_FALSE(connection->CreateBrowser(1, server.Url("/huge"), 320, 240, {}));
    const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
    const auto alert = WaitFor<Sdk::JSDialogEvent>(20s);
    EXPECT_EQ(alert.hwnd, created.hwnd);
    std::string expected;
    for (int i = 0; i < 2047; ++i)
        expected += "\xc3\xa9";
    EXPECT_EQ(alert.message, expected);
    // The page fetches /after only once the alert returns, so the request shows the page went on.
    EXPECT_TRUE(Requested(server, "/after"));
}

TEST_F(ChromiumEndToEnd, APopupIsReportedWithItsGeometryAndNeverLoads) {
    TestHttpServer server;
    server.SetPage("/popup", "<script>fetch('/ping')</script>");
    server.SetPage("/opener",
                   "<script>window.open('/popup', 'win', 'left=10,top=20,width=300,height=200')</script>");
    ASSERT_FALSE(connection->CreateBrowser(1, server.Url("/opener"), 320, 240, {}));
    const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
    const auto popup = WaitFor<Pelto::OnBeforePopupEventData>(20s);
    // Left 10, top 20, width 300 and height 200 come from the feature string passed to
    // window.open. The URL is the popup's absolute address on the test server.
    EXPECT_EQ(popup,
              (Pelto::OnBeforePopupEventData{created.hwnd, 5, 10, 20, 300, 200, server.Url("/popup")}));
    // Three seconds with no request for /popup, nor for the /ping its page would fetch, show that
    // no popup page was loaded.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(server.Requests("/popup"), 0);
    EXPECT_EQ(server.Requests("/ping"), 0);
}

// A date and a colour input on green: each opens Chromium's own picker in the texture, right below it, and
// a press beside the picker closes it.
TEST_F(ChromiumCompositorFrames, DateAndColourPickersOpenInTheTextureBelowTheirInput) {
    const auto created = CreateLoaded(
        "data:text/html,<body style='margin:0;background:%23008000'>"
        "<input type=date style='position:absolute;left:20px;top:20px;width:150px;height:24px'>"
        "<input type=color style='position:absolute;left:320px;top:20px;width:50px;height:24px'></body>",
        640, 480);
    const std::uint64_t texture = created.textureInfo.sharedHandle;
    for (const auto& [x, what] : {std::pair{150, "date"}, std::pair{340, "colour"}}) {
        // Point (x, 90) is below both inputs, which span y 20 to 44. It shows the page's green
        // while no picker covers it.
        const auto greenBelow = [x](const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                    std::uint32_t) {
            return Near(PixelAt(pixels, width, static_cast<std::uint32_t>(x), 90), {0, 128, 0});
        };
        ASSERT_TRUE(WaitForFrame(texture, greenBelow)) << what;
        // y 32 lies inside the input, which opens its picker there.
        Click(*connection, created.hwnd, x, 32);
        EXPECT_TRUE(
            WaitForFrame(texture, [&](const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                      std::uint32_t height) { return !greenBelow(pixels, width, height); }))
            << "no " << what << " picker below its input";
        // (600, 460) is near the bottom-right corner of the 640 x 480 view, clear of both inputs
        // and the pickers below them. A press there must close the picker.
        Click(*connection, created.hwnd, 600, 460);
        EXPECT_TRUE(WaitForFrame(texture, greenBelow)) << "the " << what << " picker did not close";
    }
}

// A page that asks for permissions (notifications, where the page has them) and for full screen, on green, a
// 4 x 4 corner ticking so that frames keep coming: no prompt, bar or bubble of Chromium's own ever shows in a
// frame.
TEST_F(ChromiumCompositorFrames, NoPromptOrBubbleOfChromiumsOwnIsEverInAFrame) {
    TestHttpServer server;
    server.SetPage("/asks",
                   "<body style='margin:0;background:#00ff00'><div id=c style='position:fixed;left:0;top:0;"
                   "width:4px;height:4px;background:#000'></div><script>let n=0;setInterval(()=>c.style."
                   "background=++n%2?'#000':'#222',30);var results=[];const note=what=>r=>results.push(what);"
                   "window.Notification?Notification.requestPermission().then(note('notifications')):note('"
                   "notifications')();"
                   "navigator.geolocation.getCurrentPosition(note('position'),note('position'));"
                   "navigator.mediaDevices.getUserMedia({video:true}).then(note('camera'),note('camera'));"
                   "onclick=()=>document.documentElement.requestFullscreen().then(note('fullscreen'),"
                   "note('fullscreen'))</script></body>");
    const auto created = CreateLoaded(server.Url("/asks").c_str(), 320, 240);
    // The click runs the page's onclick, which is where it asks for full screen.
    Click(*connection, created.hwnd, 160, 120);
    std::string answered;
    // `results` gains one entry per answered request: notifications, position, camera and full
    // screen. Three commas in the joined list mean all four have answered, whatever each answer
    // was.
    ASSERT_TRUE(PumpUntil([] { std::this_thread::sleep_for(50ms); },
                          [&] {
                              EXPECT_FALSE(connection->ExecuteJavaScript(created.hwnd, 1, "results.join()"));
                              answered = WaitFor<Pelto::ExecuteJavaScriptResultEventData>(20s).result;
                              return std::count(answered.begin(), answered.end(), ',') == 3;
                          },
                          20s))
        << "answered: " << answered;
    Sdk::SharedTexture texture;
    ASSERT_FALSE(Sdk::SharedTexture::Open(created.textureInfo.sharedHandle, texture));
    std::vector<std::uint32_t> pixels(std::size_t{texture.Width()} * texture.Height());
    // Byte view of the same pixels, for CopyFrame.
    const std::span<std::byte> bytes(reinterpret_cast<std::byte*>(pixels.data()), pixels.size() * 4);
    std::uint64_t last = 0;
    int frames = 0;
    std::string foreign;
    // Counts up to 20 fresh frames; a repeated frame number is skipped. Every pixel outside the 8
    // x 8 corner, which holds the ticking 4 x 4 square, must be the page's green. The first pixel
    // that is not is described in `foreign`, and the wait ends there. The result of PumpUntil is
    // ignored: the two checks below tell the outcome.
    PumpUntil([] { std::this_thread::sleep_for(5ms); },
              [&] {
                  std::uint64_t frame = 0;
                  if (texture.CopyFrame(bytes, texture.Width() * 4u, frame) || frame == last)
                      return false;
                  last = frame;
                  if (const auto at = PixelNotNear(pixels, texture.Width(), {0, 255, 0}, 8))
                      foreign = "frame " + std::to_string(frame) + " is not the page's at " +
                                std::to_string(at->first) + ", " + std::to_string(at->second);
                  return ++frames == 20 || !foreign.empty();
              },
              20s);
    EXPECT_EQ(foreign, "");
    EXPECT_EQ(frames, 20) << "frames stopped coming";
}

// The screencast never shows Chromium's own list, a window of its own; the list is drawn in the page instead.
class ChromiumScreencast : public ChromiumEndToEnd {
protected:
    // Pins the frame source to the screencast for the select list test.
    ChromiumScreencast() : ChromiumEndToEnd("FrameSource=screencast\n") {}
};

TEST_F(ChromiumScreencast, AnOpenSelectListIsInTheTextureWhereItOpensAndAClickPicks) {
    TestHttpServer server;
    server.SetPage("/select",
                   "<body style='margin:0;background:#fff'><select onchange=\"fetch('/chosen?'+this.value)\""
                   " style='position:absolute;left:10px;top:10px;width:150px;height:30px'>"
                   "<option value=a style='background:#0f0;height:30px'>a</option>"
                   "<option value=b style='background:#0f0;height:30px'>b</option></select></body>");
    const auto created = CreateLoaded(server.Url("/select").c_str(), 320, 240);
    // The list's rows, below the select: each green, or the highlight's blue where the chosen option is.
    const auto listShown = [](const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t) {
        const auto row = [&](std::uint32_t y) {
            return Near(PixelAt(pixels, width, 50, y), {0, 255, 0}) ||
                   Near(PixelAt(pixels, width, 50, y), {210, 103, 25});
        };
        return row(50) && row(66) && Near(PixelAt(pixels, width, 250, 66), {255, 255, 255});
    };
    // y 25 lies inside the select, which spans y 10 to 40.
    Click(*connection, created.hwnd, 50, 25);
    ASSERT_TRUE(WaitForFrame(created.textureInfo.sharedHandle, listShown)) << "no open list in the texture";
    Click(*connection, created.hwnd, 50, 66);
    // The select's change event fetches /chosen? followed by the picked value, so this request
    // shows option b was chosen.
    EXPECT_TRUE(Requested(server, "/chosen?b"));
}

// A page that stays blank tells why in pelto's log: its script errors and failed loads, from the first
// script on, without the secrets an address may carry.
TEST_F(ChromiumEndToEnd, APagesProblemsFromItsFirstScriptAreInTheLog) {
    TestHttpServer server;
    server.SetPage("/broken", "<img src='http://127.0.0.1:" + std::to_string(ClosedPort()) +
                                  "/pic.png?token=secret'><script>console.error('console says no');"
                                  "throw new Error('thrown on purpose')</script>");
    const auto created = CreateLoaded(server.Url("/broken").c_str(), 320, 240);
    char window[32];
    // Page messages in the log are prefixed with the browser's hwnd in lower-case hex. An hwnd of
    // 0x1a2b gives "hWnd(1a2b): ".
    std::snprintf(window, sizeof window, "hWnd(%llx): ", static_cast<unsigned long long>(created.hwnd));
    // Rereads the whole log every 50 ms for up to 10 s. A match counts only on a line at INFO
    // level that contains `text`.
    const auto logged = [&](const std::string& text) {
        return PumpUntil([] { std::this_thread::sleep_for(50ms); },
                         [&] {
                             std::istringstream lines(ReadLog());
                             for (std::string line; std::getline(lines, line);)
                                 if (line.find("INFO]") != std::string::npos &&
                                     line.find(text) != std::string::npos)
                                     return true;
                             return false;
                         },
                         10s);
    };
    EXPECT_TRUE(logged(window + std::string("console error: console says no")));
    EXPECT_TRUE(logged(window + std::string("uncaught exception: Error: thrown on purpose")));
    EXPECT_TRUE(logged(window + std::string("Image http://127.0.0.1:")));
    // The failed image is logged as its path followed directly by the error, without the query
    // that held the token.
    EXPECT_TRUE(logged("/pic.png failed: net::ERR_CONNECTION_REFUSED"));
    // Checked after the lines above have appeared, so the image failure is already in the log when
    // "secret" is looked for.
    EXPECT_EQ(ReadLog().find("secret"), std::string::npos);
}

TEST_F(ChromiumEndToEnd, ACookieOfTheHostIsSeenByThePageUntilDeleted) {
    TestHttpServer server;
    server.SetPage("/cookie", "<script>fetch('/seen?' + document.cookie)</script>");
    ASSERT_FALSE(connection->SetCookie(server.Url("/"), "flavor", "oat", "/"));
    // A URL that cannot be parsed is still sent without error; it is refused later, as the log
    // check at the end expects.
    ASSERT_FALSE(connection->SetCookie("not a url", "flavor", "rye", "/"));
    const auto created = CreateLoaded(server.Url("/cookie").c_str(), 320, 240);
    EXPECT_TRUE(Requested(server, "/seen?flavor=oat"));
    ASSERT_FALSE(connection->DeleteCookies(server.Url("/"), "flavor"));
    // The deletion takes Chromium a round trip or two and nothing says when it is done: the page is reloaded
    // until it no longer sees the cookie.
    EXPECT_TRUE(PumpUntil([&] { ASSERT_FALSE(connection->ReloadBrowser(created.hwnd, true)); },
                          [&] { return Requested(server, "/seen?", 1s); }, 20s));
    EXPECT_NE(ReadLog().find("cookie refused"), std::string::npos);
}

// Cookie commands take effect in the order the host sent them, however many round trips each costs Chromium
// (a delete reads the store before it expires what matches): a set right after a delete is kept.
TEST_F(ChromiumEndToEnd, CookieCommandsTakeEffectInTheOrderSent) {
    TestHttpServer server;
    // The port is whatever follows the last ':' of the server's base URL.
    const std::string port = server.Url("").substr(server.Url("").rfind(':') + 1);
    const std::string hosts[2] = {"http://127.0.0.1:" + port + "/", "http://localhost:" + port + "/"};
    std::uint64_t windows[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Each host gets its own small browser on its /jar page. Its hwnd is kept so scripts can
        // read that host's cookies.
        ASSERT_FALSE(connection->CreateBrowser(i + 1, hosts[i] + "jar", 64, 48, {}));
        const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
        ASSERT_TRUE(created.success);
        windows[i] = created.hwnd;
        WaitFor<Pelto::OnLoadEndEventData>(30s);
    }
    std::int32_t requestId = 0;
    // A host's cookies as its page sees them, sorted: "a=1 b=2".
    const auto jar = [&](int host) {
        EXPECT_FALSE(connection->ExecuteJavaScript(
            windows[host], ++requestId,
            "'jar:' + document.cookie.split('; ').filter(Boolean).sort().join(' ')"));
        const auto result = WaitFor<Pelto::ExecuteJavaScriptResultEventData>(20s);
        EXPECT_EQ(result.requestId, requestId);
        return result.result.substr(std::min<std::size_t>(4, result.result.size()));
    };
    struct Step {
        enum { Set, Delete, DeleteAll } what;
        int host;
        const char* name;
        const char* value;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string jars[2];
    };
    // Each case lists commands, then the jars hosts 0 and 1 must show once all have taken effect.
    // As the expected jars show, a Delete with an empty name clears every cookie of that host, and
    // DeleteAll clears both hosts.
    const Case cases[] = {
        {"delete then set",
         {{Step::Set, 0, "a", "1"}, {Step::Delete, 0, "a", ""}, {Step::Set, 0, "a", "2"}},
         {"a=2", ""}},
        {"set then delete", {{Step::Set, 0, "a", "1"}, {Step::Delete, 0, "a", ""}}, {"", ""}},
        {"set, delete, set, delete, set",
         {{Step::Set, 0, "a", "1"},
          {Step::Delete, 0, "a", ""},
          {Step::Set, 0, "a", "2"},
          {Step::Delete, 0, "a", ""},
          {Step::Set, 0, "a", "3"}},
         {"a=3", ""}},
        {"deletes of other names in between",
         {{Step::Set, 0, "a", "1"},
          {Step::Set, 0, "b", "1"},
          {Step::Delete, 0, "a", ""},
          {Step::Set, 0, "a", "2"},
          {Step::Delete, 0, "b", ""},
          {Step::Set, 0, "b", "2"},
          {Step::Delete, 0, "a", ""}},
         {"b=2", ""}},
        {"deletes of another host in between",
         {{Step::Set, 0, "a", "1"},
          {Step::Set, 1, "a", "1"},
          {Step::Delete, 0, "a", ""},
          {Step::Set, 0, "a", "2"},
          {Step::Delete, 1, "a", ""},
          {Step::Set, 1, "b", "1"}},
         {"a=2", "b=1"}},
        {"a whole host deleted, then set",
         {{Step::Set, 0, "a", "1"},
          {Step::Set, 0, "b", "1"},
          {Step::Set, 1, "c", "1"},
          {Step::Delete, 0, "", ""},
          {Step::Set, 0, "b", "2"}},
         {"b=2", "c=1"}},
        {"everything deleted, then set",
         {{Step::Set, 0, "a", "1"},
          {Step::Set, 1, "c", "1"},
          {Step::DeleteAll, 0, "", ""},
          {Step::Set, 1, "c", "2"}},
         {"", "c=2"}},
    };
    int round = 0;
    for (const Case& test : cases) {
        // Every case starts from an empty cookie store.
        ASSERT_FALSE(connection->DeleteCookies("", ""));
        for (const Step& step : test.steps) {
            const std::error_code sent =
                step.what == Step::Set ? connection->SetCookie(hosts[step.host], step.name, step.value, "/")
                : step.what == Step::Delete ? connection->DeleteCookies(hosts[step.host], step.name)
                                            : connection->DeleteCookies("", "");
            ASSERT_FALSE(sent) << test.what;
        }
        // Nothing tells when a cookie command is done; a last cookie of the second host, seen by its page,
        // says that everything sent before it is, as commands take effect in order.
        const std::string mark = "mark=" + std::to_string(++round);
        ASSERT_FALSE(connection->SetCookie(hosts[1], "mark", std::to_string(round), "/"));
        std::string second;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Rereads host 1's cookies until the mark shows or 20 s pass; each read is a JavaScript
        // round trip.
        while ((second = jar(1)).find(mark) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
        }
        ASSERT_NE(second.find(mark), std::string::npos) << test.what << ": " << second;
        // Names a, b and c sort before 'mark', so the mark comes last. 'c=2 mark=7' loses
        // 'mark=7', then its trailing space.
        second.erase(second.find(mark), mark.size());
        if (!second.empty() && second.back() == ' ')
            second.pop_back();
        // Host 0 is read only after the mark appeared. With commands taking effect in order, its
        // jar is final by then.
        EXPECT_EQ(jar(0), test.jars[0]) << test.what;
        EXPECT_EQ(second, test.jars[1]) << test.what;
    }
}

TEST_F(ChromiumEndToEnd, ALostRendererIsLoggedAndReportedAndTheBrowserLoadsAgain) {
    const auto created = CreateLoaded(GreenPage, 64, 48);
    ASSERT_FALSE(connection->LoadUrl(created.hwnd, "chrome://crash"));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::vector<std::string> reports;
    // Polls the crash folder under the test home every 100 ms for up to 30 s. Exactly one report
    // must appear.
    while ((reports = Crash::Testing::FindReports(home / "cache")).empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(reports.size(), 1u) << ReadLog();
    char window[32];
    // Here the hwnd is printed with %p, the form in which the crash cause and the log line spell
    // it.
    std::snprintf(window, sizeof window, "%p", reinterpret_cast<void*>(created.hwnd));
    const std::string what = "renderer of browser hWnd(" + std::string(window) + ") crashed, url(";
    EXPECT_THAT(Crash::Testing::HeadValue(reports.front(), "cause"),
                ::testing::StartsWith("Chromium's " + what));
    // The report's fields section must list a running browser under the key runningBrowser_0.
    EXPECT_THAT(Crash::Testing::SectionLines(reports.front(), "fields:"),
                ::testing::Contains(::testing::StartsWith("runningBrowser_0: ")));
    // The log is written behind a short queue, so the line may land after the report.
    EXPECT_TRUE(WaitForLog("[   ERROR]")) << ReadLog();
    EXPECT_TRUE(WaitForLog("Vantrel::BrowserClient::OnRenderProcessTerminated - " + what)) << ReadLog();

    // The same hwnd and texture serve a new page after the crash. Red at (2, 2) shows the split
    // page's left half arrived.
    ASSERT_FALSE(connection->LoadUrl(created.hwnd, SplitPage));
    EXPECT_TRUE(WaitForFrame(created.textureInfo.sharedHandle, [](const std::vector<std::uint32_t>& pixels,
                                                                  std::uint32_t width, std::uint32_t) {
        return Near(PixelAt(pixels, width, 2, 2), {0, 0, 255});
    }));
}

// The user's download folder, as Chromium finds it, is one of the test's own.
class ChromiumDownloads : public ChromiumEndToEnd {
protected:
    // MakeHome runs first, because the user-dirs file is written into the home it creates. Pelto
    // is then launched directly, so the file is in place before Chromium starts.
    void SetUp() override {
        if (!std::filesystem::exists(ChromiumBinary))
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        MakeHome();
        std::ofstream(home / "config" / "user-dirs.dirs")
            << "XDG_DOWNLOAD_DIR=\"" << (home / "downloads").string() << "\"\n";
        LaunchPelto({"--pelto_engine=chromium"});
    }
};

// A page puts no file on the player's disk: the download it starts is refused. Nothing tells when Chromium
// would have saved it, so the folder is watched for a while.
TEST_F(ChromiumDownloads, APageSavesNoDownload) {
    CreateLoaded("data:text/html,<a id=a href='data:application/octet-stream,hello' download=x.bin>x</a>"
                 "<script>a.click()</script>",
                 200, 100);
    const std::filesystem::path downloads = home / "downloads";
    // Watches for x.bin for 5 s. PumpUntil returning true would mean the file appeared.
    EXPECT_FALSE(PumpUntil([] { std::this_thread::sleep_for(50ms); },
                           [&] { return std::filesystem::exists(downloads / "x.bin"); }, 5s))
        << "the page saved " << downloads / "x.bin";
}

TEST_F(ChromiumEndToEnd, TerminateClosesTheBrowsersAndLeavesNoChromiumBehind) {
    const auto created = CreateLoaded(GreenPage, 320, 240);
    // Chromium runs with its profile under the test home, so processes naming that path are
    // Chromium's.
    EXPECT_FALSE(ProcessesMentioning(home.string()).empty())
        << "Chromium runs with its profile under " << home;
    ASSERT_FALSE(connection->TerminateApp());
    EXPECT_EQ(WaitFor<Pelto::OnBeforeCloseEventData>(20s).hwnd, created.hwnd);
    const std::optional<Sdk::ProcessExit> exit = WaitExit();
    ASSERT_TRUE(exit);
    // TerminateApp is expected to end pelto with exit code 1.
    EXPECT_EQ(exit->exitCode, 1);
    EXPECT_TRUE(ProcessesMentioning(home.string()).empty());
}

// The parent process id of `pid`, from the fourth field of its stat line.
int ParentOf(int pid) {
    // The name field of /proc/<pid>/stat is in parentheses and may itself hold spaces or ')'.
    // Parsing therefore starts after the last ')'. From ' S 1234 ...', the state character is
    // skipped and 1234 is read. Returns 0 when the file cannot be read or parsed.
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::size_t afterName = stat.rfind(')');
    int parent = 0;
    return afterName != std::string::npos &&
                   std::sscanf(stat.c_str() + afterName + 1, " %*c %d", &parent) == 1
               ? parent
               : 0;
}

TEST_F(ChromiumEndToEnd, KilledChromiumIsReportedAsClosedBrowsersAndComesBack) {
    const auto first = CreateLoaded(GreenPage, 320, 240);
    const auto second = CreateLoaded(SplitPage, 320, 240);
    int browserProcess = 0;
    // Of the processes naming the home path, the one whose parent is pelto is taken as Chromium's
    // browser process. If several match, the last one wins.
    for (int pid : ProcessesMentioning(home.string()))
        if (ParentOf(pid) == static_cast<int>(pelto.ProcessId()))
            browserProcess = pid;
    ASSERT_NE(browserProcess, 0) << "Chromium's browser process was not found";
    kill(browserProcess, SIGKILL);

    // Both browsers must be reported closed, in either order; the set ignores order.
    std::set<std::uint64_t> closed{WaitFor<Pelto::OnBeforeCloseEventData>(20s).hwnd,
                                   WaitFor<Pelto::OnBeforeCloseEventData>(20s).hwnd};
    EXPECT_EQ(closed, (std::set<std::uint64_t>{first.hwnd, second.hwnd}));
    // WaitForExit returning false within 200 ms means pelto is still running.
    EXPECT_FALSE(pelto.WaitForExit(200ms)) << "pelto ended with its engine";

    // Chromium comes back after a short wait; until then a create fails openly and keeps no texture.
    std::optional<Pelto::OnAfterCreatedEventData> served;
    // Retries a create with request id 9 every 200 ms until one succeeds, for up to 30 s. Every
    // answer, failed or not, must carry id 9.
    for (const auto deadline = std::chrono::steady_clock::now() + 30s;
         !served && std::chrono::steady_clock::now() < deadline;) {
        EXPECT_FALSE(connection->CreateBrowser(9, GreenPage, 320, 240, {}));
        const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
        EXPECT_EQ(created.requestId, 9);
        if (created.success)
            served = created;
        else
            std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(served) << "no browser after Chromium came back";
    WaitFor<Pelto::OnLoadEndEventData>(30s);
    // Chromium came back from an unclean end, yet offers to restore nothing over the page.
    EXPECT_TRUE(WaitForFrame(served->textureInfo.sharedHandle, [](const std::vector<std::uint32_t>& pixels,
                                                                  std::uint32_t width, std::uint32_t) {
        return !PixelNotNear(pixels, width, {0, 255, 0});
    })) << "the page's green is not all the texture shows";
    char ownPrefix[40];
    std::snprintf(ownPrefix, sizeof ownPrefix, "PeltoTexture-%08x", static_cast<unsigned>(pelto.ProcessId()));
    const std::vector<std::string> textures = SharedTextureObjects();
    // Exactly one texture with pelto's prefix means the textures of the two killed browsers are
    // gone.
    EXPECT_EQ(std::count_if(textures.begin(), textures.end(),
                            [&ownPrefix](const std::string& name) { return name.starts_with(ownPrefix); }),
              1)
        << "only the texture of the browser that lives";
    ASSERT_FALSE(connection->TerminateApp());
    const std::optional<Sdk::ProcessExit> exit = WaitExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 1);
    // The loss of Chromium must have left an ERROR line in the log.
    EXPECT_NE(ReadLog().find("[   ERROR]"), std::string::npos);
}

// Chromium stopped, so the create cannot get past its target, then killed: the host hears of the create.
TEST_F(ChromiumEndToEnd, ChromiumKilledWhileACreateIsUnderWayAnswersItAndKeepsNothing) {
    int browserProcess = 0;
    for (int pid : ProcessesMentioning(home.string()))
        if (ParentOf(pid) == static_cast<int>(pelto.ProcessId()))
            browserProcess = pid;
    ASSERT_NE(browserProcess, 0) << "Chromium's browser process was not found";
    // SIGSTOP freezes Chromium's browser process, so the create cannot get past its target.
    ASSERT_EQ(kill(browserProcess, SIGSTOP), 0);
    ASSERT_FALSE(connection->CreateBrowser(4, GreenPage, 320, 240, {}));
    // Waits until pelto logs its window, so the kill lands while the create is under way.
    ASSERT_TRUE(WaitForLog("Window created, hwnd"));
    kill(browserProcess, SIGKILL);
    const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(20s);
    EXPECT_EQ(created.requestId, 4);
    // A failed create is answered with hwnd 0, and no texture is left under pelto's prefix.
    EXPECT_FALSE(created.success);
    EXPECT_EQ(created.hwnd, 0u);
    EXPECT_TRUE(WaitForLog("the browser was not created, request(4)"));
    EXPECT_EQ(TexturesOf(pelto.ProcessId()), 0u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 11), 0) << "no close for a browser that never was";
    ASSERT_FALSE(connection->TerminateApp());
    const std::optional<Sdk::ProcessExit> exit = WaitExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 1);
}

// /dev/shm holds 64 MiB here (a private tmpfs, as in many containers): Chromium runs in it, a 4096 x 4096
// texture (64 MiB) does not fit. Its create and resize fail openly; the browser that fits is still served.
class ChromiumSmallSharedMemory : public ChromiumEndToEnd {
protected:
    // 64 << 20 is 67108864 bytes, 64 MiB. A 4096 x 4096 texture at 4 bytes per pixel is also
    // exactly 67108864 bytes, so it cannot fit beside what Chromium itself keeps there.
    static constexpr unsigned long DevShmSize = 64ul << 20;

    void SetUp() override {
        if (!std::filesystem::exists(ChromiumBinary))
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        // SmallSharedMemorySize is non-zero only in the run under the small /dev/shm. Pelto is
        // started only there; the outer run starts none.
        if (SmallSharedMemorySize())
            StartPelto({"--pelto_engine=chromium"});
    }
};

TEST_F(ChromiumSmallSharedMemory, ATextureThatDoesNotFitFailsItsCreateAndResizeAlone) {
    // Outside the small /dev/shm, the test reruns itself under one and reports that run's status.
    // It skips when no private /dev/shm can be made.
    if (!SmallSharedMemorySize()) {
        const SmallSharedMemoryRun run = RunWithSmallSharedMemory(DevShmSize);
        if (!run.notRun.empty())
            GTEST_SKIP() << "no private /dev/shm can be made here: " << run.notRun;
        EXPECT_EQ(run.status, 0) << "the test failed with a small /dev/shm; its output is above";
        return;
    }
    const auto first = CreateLoaded(GreenPage, 320, 240);
    ASSERT_FALSE(connection->CreateBrowser(2, GreenPage, 4096, 4096, {}));
    const auto tooLarge = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
    EXPECT_EQ(tooLarge.requestId, 2);
    EXPECT_FALSE(tooLarge.success);
    ASSERT_FALSE(connection->ResizeBrowser(first.hwnd, 4096, 4096));
    // A failed resize is answered with a default-constructed texture info.
    EXPECT_EQ(WaitFor<Pelto::ResizeBrowserResultEventData>().textureInfo, Pelto::SharedTextureInfo{});
    const auto showsGreen = [](const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t) {
        return Near(PixelAt(pixels, width, 10, 10), {0, 255, 0});
    };
    // The first browser keeps its texture and goes on being served.
    EXPECT_TRUE(WaitForFrame(first.textureInfo.sharedHandle, showsGreen));
    ASSERT_FALSE(connection->ResizeBrowser(first.hwnd, 640, 480));
    const auto resized = WaitFor<Pelto::ResizeBrowserResultEventData>();
    ASSERT_EQ(resized.textureInfo.width, 640);
    EXPECT_TRUE(WaitForFrame(resized.textureInfo.sharedHandle, showsGreen));
    ASSERT_FALSE(connection->TerminateApp());
    const std::optional<Sdk::ProcessExit> exit = WaitExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 1);
    // The failed texture left the ENOSPC line in the log.
    EXPECT_NE(ReadLog().find("err 28 (No space left on device)"), std::string::npos);
}

// Chromium played by a fake browser process that refuses the create, or ends during it.
struct FakeBehaviour {
    const char* name;
    const char* variable;
    const char* method;
};

class FakeChromiumEndToEnd : public PeltoHost, public testing::WithParamInterface<FakeBehaviour> {
protected:
    void SetUp() override {
        // ChromiumPath points pelto at the fake browser program instead of a real Chromium.
        MakeHome(std::string("ChromiumPath=") + PELTO_FAKE_CHROMIUM + "\n");
        // Set before LaunchPelto, so the processes started from the test inherit it. TearDown
        // removes it so that later tests do not.
        setenv(GetParam().variable, GetParam().method, 1);
        LaunchPelto({"--pelto_engine=chromium"});
    }
    void TearDown() override {
        unsetenv(GetParam().variable);
        PeltoHost::TearDown();
    }
};

// Whichever way the fake fails, the create is answered with request id 6, success false and hwnd
// 0. It is logged as not created and leaves no texture.
TEST_P(FakeChromiumEndToEnd, TheCreateIsAnsweredAsFailedAndKeepsNothing) {
    ASSERT_FALSE(connection->CreateBrowser(6, GreenPage, 320, 240, {}));
    const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(20s);
    EXPECT_EQ(created.requestId, 6);
    EXPECT_FALSE(created.success);
    EXPECT_EQ(created.hwnd, 0u);
    EXPECT_TRUE(WaitForLog("the browser was not created, request(6)"));
    EXPECT_EQ(TexturesOf(pelto.ProcessId()), 0u);
    ASSERT_FALSE(connection->TerminateApp());
    const std::optional<Sdk::ProcessExit> exit = WaitExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 1);
}

// The fake refuses Target.createTarget, refuses Target.attachToTarget, or exits at Page.enable.
INSTANTIATE_TEST_SUITE_P(
    , FakeChromiumEndToEnd,
    testing::Values(FakeBehaviour{"TargetRefused", "PELTO_FAKE_CHROMIUM_REFUSE", "Target.createTarget"},
                    FakeBehaviour{"AttachRefused", "PELTO_FAKE_CHROMIUM_REFUSE", "Target.attachToTarget"},
                    FakeBehaviour{"EndsDuringSetUp", "PELTO_FAKE_CHROMIUM_EXIT_AT", "Page.enable"}),
    [](const testing::TestParamInfo<FakeBehaviour>& behaviour) { return behaviour.param.name; });

TEST_F(ChromiumEndToEnd, KilledPeltoLeavesNoChromiumBehind) {
    CreateLoaded(GreenPage, 320, 240);
    // Kills pelto, then waits up to 10 s for every process naming the home path to end.
    pelto.Kill();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ProcessesMentioning(home.string()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(ProcessesMentioning(home.string()).empty());
}

// Reads exactly `size` bytes from `fd` within `timeout`; false on the end of the stream or the deadline.
bool ReadAll(int fd, void* buffer, std::size_t size, std::chrono::milliseconds timeout) {
    // The time left is recomputed before each poll, so partial reads share one deadline. A read of
    // 3 of 8 bytes leaves 5, and the next poll waits only for what is left of the timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        // poll returns 0 on timeout and less than 0 on error; both end with false.
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t got = read(fd, bytes, size);
        // A read of 0 is the end of the stream, for example once every writer has closed the pipe.
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The host is a child of the test that starts pelto and opens three browsers; the test then SIGKILLs it. As
// the subreaper the test adopts pelto, so it sees pelto end. A process forked from the host keeps the host's
// end of the event stream and reads on from it, as a host's crash handler might.
class ChromiumHostKilled : public ChromiumEndToEnd {
protected:
    // Only the home is made here. The forked host launches pelto itself.
    void SetUp() override {
        if (!std::filesystem::exists(ChromiumBinary))
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        MakeHome();
    }

    // Written by the host as one block through the pipe once its three browsers have loaded. It
    // carries pelto's pid, then each browser's hwnd and texture handle in creation order.
    struct Announced {
        std::int32_t peltoPid = 0;
        std::uint64_t windows[3] = {};
        std::uint64_t textures[3] = {};
    };

    // Runs in the forked host. It starts pelto, loads three browsers, forks a reader that keeps
    // the inherited event connection, announces, then pauses until killed. It never returns, so
    // the child never goes back into the test framework.
    [[noreturn]] void RunHost(int report) {
        LaunchPelto({"--pelto_engine=chromium"});
        Announced announced{static_cast<std::int32_t>(pelto.ProcessId()), {}, {}};
        const char* pages[] = {GreenPage, SplitPage, GreenPage};
        for (int index = 0; index < 3; ++index) {
            const auto created = CreateLoaded(pages[index], 320, 240);
            announced.windows[index] = created.hwnd;
            announced.textures[index] = created.textureInfo.sharedHandle;
        }
        // The reader decodes events until it has seen three closes, writing each closed hwnd to
        // the pipe. It exits with 1 when a read yields no event within 30 s.
        if (fork() == 0) {
            for (int closes = 0; closes < 3;) {
                std::optional<Sdk::RawEvent> raw = connection->ReadEvent(30s);
                if (!raw)
                    _exit(1);
                std::optional<Sdk::Event> event = Sdk::DecodeEvent(*raw);
                // Events that do not decode, or that are not closes, are skipped.
                if (auto* close = event ? std::get_if<Pelto::OnBeforeCloseEventData>(&*event) : nullptr) {
                    [[maybe_unused]] auto wrote = write(report, &close->hwnd, sizeof close->hwnd);
                    ++closes;
                }
            }
            _exit(0);
        }
        // The announcement is written after the fork, so the reader already exists when the test
        // kills the host.
        [[maybe_unused]] auto wrote = write(report, &announced, sizeof announced);
        // pause only returns after a signal is handled, so the loop keeps the host waiting until
        // SIGKILL ends it.
        for (;;)
            pause();
    }
};

TEST_F(ChromiumHostKilled, PeltoAndChromiumEndAtOnceAndLeaveNoTexture) {
    // As subreaper, the test adopts pelto once its host parent dies. waitpid on pelto's pid then
    // works from here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t host = fork();
    if (host == 0) {
        // The host keeps only the write end. The test closes its own write end below, so reads see
        // the end of the stream once the host and its reader are gone.
        close(report[0]);
        RunHost(report[1]);
    }
    close(report[1]);
    Announced announced;
    // Up to 180 s for pelto to start and load all three pages.
    const bool ready = ReadAll(report[0], &announced, sizeof announced, 180s);
    if (!ready)
        kill(host, SIGKILL);
    ASSERT_TRUE(ready) << "the host could not open its browsers";

    const auto killed = std::chrono::steady_clock::now();
    kill(host, SIGKILL);
    // Reaps the host, so that only pelto and the reader remain as children.
    waitpid(host, nullptr, 0);
    bool peltoEnded = false;
    int peltoStatus = 0;
    const auto deadline = killed + 20s;
    // Loops until pelto has been reaped and no process names the home path, or for at most 20 s
    // from the kill.
    while (std::chrono::steady_clock::now() < deadline &&
           (!peltoEnded || !ProcessesMentioning(home.string()).empty())) {
        // WNOHANG keeps this a poll. Once pelto is reaped, `peltoEnded` stays true and waitpid is
        // not called again.
        peltoEnded = peltoEnded || waitpid(announced.peltoPid, &peltoStatus, WNOHANG) == announced.peltoPid;
        std::this_thread::sleep_for(5ms);
    }
    const auto gone =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
    std::cout << "pelto and Chromium gone " << gone.count() << " ms after the host was killed\n";
    // Records the time in milliseconds as a test property in gtest's output.
    RecordProperty("GoneAfterHostKilledMs", static_cast<int>(gone.count()));
    ASSERT_TRUE(peltoEnded) << "pelto outlived its host";
    // pelto must have exited by itself with code 1, not been killed by a signal.
    EXPECT_TRUE(WIFEXITED(peltoStatus) && WEXITSTATUS(peltoStatus) == 1) << "pelto did not end normally";
    EXPECT_TRUE(ProcessesMentioning(home.string()).empty()) << "Chromium outlived pelto";
    const std::vector<std::string> textures = SharedTextureObjects();
    for (const std::uint64_t texture : announced.textures) {
        char name[40];
        // The full handle as sixteen hex digits forms that texture's name. None of the three may
        // remain.
        std::snprintf(name, sizeof name, "PeltoTexture-%016llx", static_cast<unsigned long long>(texture));
        EXPECT_EQ(std::count(textures.begin(), textures.end(), name), 0) << name;
    }
    std::set<std::uint64_t> closed;
    // Reads up to three closed hwnds from the reader, waiting up to 10 s for each.
    for (int index = 0; index < 3; ++index) {
        std::uint64_t window = 0;
        if (ReadAll(report[0], &window, sizeof window, 10s))
            closed.insert(window);
    }
    EXPECT_EQ(closed, (std::set<std::uint64_t>(std::begin(announced.windows), std::end(announced.windows))))
        << "closed events written before pelto let go of the event stream";
    close(report[0]);
    // Reaps every child still left, such as the reader, before the subreaper role is dropped.
    // waitpid returns -1 once none remain.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

} // namespace
} // namespace Vantrel::Testing
