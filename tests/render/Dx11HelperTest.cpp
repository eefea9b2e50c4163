// The D3D11 surface backend: paints, publishing to the host, shared-texture info and resize.
#include "render/DirectX11Device.h"
#include "render/DirectX11DeviceTesting.h"
#include "render/DirectX11Helper.h"
#include "wire/SharedTextureLayout.h"

#include "platform/SharedMemory.h"
#include "platform/WinApiConstants.h"
#include "sdk/SharedTexture.h"
#include "tests/render/FakeDrm.h"
#include "tests/render/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace Vantrel {
namespace {

using namespace Platform;

// Each pair is a DXGI format number and the D3D9 format value expected for it; the last three
// pairs expect 0.
TEST(D3D9Format, FromDxgiFormat) {
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {24, 31}, {85, 23}, {86, 25}, {87, 21}, {88, 22}, {0, 0}, {28, 0}, {89, 0},
    };
    for (const auto& [dxgi, d3d9] : cases) {
        EXPECT_EQ(D3D9FormatFromDxgi(dxgi), d3d9) << "DXGI format " << dxgi;
    }
}

class D3D11Surface : public testing::Test {
protected:
    // Each test gets a freshly made process device on the default adapter, plus a real 800x600
    // window bound to the helper. The environment member is built before SetUp and destroyed after
    // TearDown, so the fake cards outlive the helper.
    void SetUp() override {
        ResetDirectX11DeviceForTesting();
        SetDirectX11TargetAdapter({});
        // The class must be registered before CreateWindow can name it.
        RegisterWindowClass({"PeltoRenderTest", 0, DefWindowProc});
        window = CreateWindow("PeltoRenderTest", 0, 0, 0, 800, 600);
        ASSERT_NE(window, 0u);
        helper = std::make_unique<DirectX11Helper>(800, 600, window);
        ASSERT_TRUE(helper->IsInitialized());
    }

    void TearDown() override {
        // The helper is released first, while its window and the device still exist.
        helper.reset();
        DestroyWindow(window);
        ResetDirectX11DeviceForTesting();
    }

    // When the helper reports no texture, the test fails, not the caller, and a
    // default-constructed info is returned.
    Pelto::SharedTextureInfo Info() const {
        Pelto::SharedTextureInfo info;
        EXPECT_TRUE(helper->GetSharedTextureInfo(info));
        return info;
    }

    // What the host sees now: the texture's pixels, rows packed.
    std::vector<std::uint32_t> HostPixels(std::uint64_t& frame) const {
        Sdk::SharedTexture texture;
        // Open and CopyFrame return an error value that is empty on success, hence EXPECT_FALSE.
        EXPECT_FALSE(Sdk::SharedTexture::Open(Info().sharedHandle, texture));
        std::vector<std::uint32_t> pixels(std::size_t{texture.Width()} * texture.Height());
        // Width() * 4 as the destination stride packs the rows with no padding, whatever row pitch
        // the texture keeps; frame receives the texture's frame counter.
        EXPECT_FALSE(
            texture.CopyFrame(std::as_writable_bytes(std::span(pixels)), texture.Width() * 4, frame));
        return pixels;
    }

    Testing::FakeGpuEnvironment environment{Testing::TwoAdapters};
    WindowHandle window = 0;
    std::unique_ptr<DirectX11Helper> helper;
};

TEST_F(D3D11Surface, ReportsItsSharedTexture) {
    const Pelto::SharedTextureInfo info = Info();
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 600);
    EXPECT_EQ(info.windowHandle, window);
    EXPECT_NE(info.sharedHandle, 0u);
    EXPECT_EQ(info.format, static_cast<std::int32_t>(D3DFMT_A8R8G8B8));
}

// A paint fits when it starts inside the surface and ends at or before the right and bottom edges.
// An empty paint at (800, 600) still fits. The INT_MAX cases check that x + width cannot wrap
// around back into range.
TEST_F(D3D11Surface, PaintMustFitTheSurface) {
    struct Case {
        std::int32_t width, height, x, y;
        bool fits;
    };
    const Case cases[] = {
        {800, 600, 0, 0, true}, {800, 600, 1, 0, false},   {800, 600, 0, 1, false},   {1, 1, 799, 599, true},
        {1, 1, 800, 0, false},  {0, 0, 800, 600, true},    {10, 10, -1, 0, false},    {10, 10, 0, -1, false},
        {-10, 10, 5, 0, false}, {1, 1, INT_MAX, 0, false}, {INT_MAX, 1, 1, 0, false},
    };
    const std::vector<std::uint32_t> pixels(800 * 600, 0xff00ff00);
    for (const Case& c : cases) {
        EXPECT_EQ(helper->UpdateOffscreenSurface(pixels.data(), c.width, c.height, c.x, c.y), c.fits)
            << c.width << "x" << c.height << " at (" << c.x << ", " << c.y << ")";
    }
    // A null pixel pointer is refused even for a 1x1 paint at the origin.
    EXPECT_FALSE(helper->UpdateOffscreenSurface(nullptr, 1, 1, 0, 0));
}

// The popup covers columns 12 to 111 and rows 340 to 389 over the full view. Each
// RefreshSharedSurface publishes one frame, so the host reads frame 2.
TEST_F(D3D11Surface, HostSeesTheViewWithThePopupOnTop) {
    const std::vector<std::uint32_t> view(800 * 600, 0xff102030);
    const std::vector<std::uint32_t> popup(100 * 50, 0xffa0b0c0);
    ASSERT_TRUE(helper->UpdateOffscreenSurface(view.data(), 800, 600, 0, 0));
    ASSERT_TRUE(helper->RefreshSharedSurface());
    ASSERT_TRUE(helper->UpdateOffscreenSurface(popup.data(), 100, 50, 12, 340));
    ASSERT_TRUE(helper->RefreshSharedSurface());

    std::uint64_t frame = 0;
    const std::vector<std::uint32_t> seen = HostPixels(frame);
    EXPECT_EQ(frame, 2u);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const bool inPopup = x >= 12 && x < 112 && y >= 340 && y < 390;
            ASSERT_EQ(seen[y * 800 + x], inPopup ? 0xffa0b0c0 : 0xff102030)
                << "at (" << x << ", " << y << ")";
        }
    }
}

// A successful resize names a new texture, removes the old name and resizes the window to match.
TEST_F(D3D11Surface, ResizeReplacesTheSharedTexture) {
    const std::uint64_t before = Info().sharedHandle;
    ASSERT_TRUE(helper->Resize(1024, 300));

    const Pelto::SharedTextureInfo after = Info();
    EXPECT_NE(after.sharedHandle, before);
    EXPECT_EQ(after.width, 1024);
    EXPECT_EQ(after.height, 300);
    Sdk::SharedTexture old;
    // Once the resize succeeds, the old name no longer opens, so a host must reopen by the new
    // handle.
    EXPECT_EQ(Sdk::SharedTexture::Open(before, old), std::errc::no_such_file_or_directory);
    Sdk::SharedTexture current;
    ASSERT_FALSE(Sdk::SharedTexture::Open(after.sharedHandle, current));
    EXPECT_EQ(current.Width(), 1024u);
    EXPECT_EQ(current.Height(), 300u);

    Rect rect;
    ASSERT_TRUE(GetWindowRect(window, rect));
    EXPECT_EQ(rect.right - rect.left, 1024);
    EXPECT_EQ(rect.bottom - rect.top, 300);

    const std::vector<std::uint32_t> frame(1024 * 300, 1);
    EXPECT_TRUE(helper->UpdateOffscreenSurface(frame.data(), 1024, 300, 0, 0));
    // Resizing to the current size still replaces the texture, so a host has to reopen after every
    // resize.
    EXPECT_TRUE(helper->Resize(1024, 300));
    EXPECT_NE(Info().sharedHandle, after.sharedHandle) << "the same size still gives a new texture";
}

// For each injected failure, the resize fails before anything the host holds is replaced. The
// handle, the 800x600 size and the window stay, and paints and refreshes keep working.
TEST_F(D3D11Surface, FailedResizeKeepsTheTextureTheHostKnows) {
    const Pelto::SharedTextureInfo before = Info();
    Testing::LogRecording recording("Vantrel::DirectX11Helper");
    for (const char* failure : {"create_texture_shared", "create_texture_staging"}) {
        environment.SetFailures(failure);
        EXPECT_FALSE(helper->Resize(400, 300)) << failure;
        EXPECT_EQ(Info().sharedHandle, before.sharedHandle) << failure;
        EXPECT_EQ(Info().width, 800) << failure;
        Sdk::SharedTexture kept;
        EXPECT_FALSE(Sdk::SharedTexture::Open(before.sharedHandle, kept)) << failure;
        const std::vector<std::uint32_t> frame(800 * 600, 1);
        EXPECT_TRUE(helper->UpdateOffscreenSurface(frame.data(), 800, 600, 0, 0)) << failure;
        EXPECT_TRUE(helper->RefreshSharedSurface()) << failure;
    }
    Rect rect;
    ASSERT_TRUE(GetWindowRect(window, rect));
    EXPECT_EQ(rect.right - rect.left, 800);
    // Each failure writes two lines, the failing creation and then Resize's own, in the order the
    // failures were set.
    EXPECT_EQ(
        recording.Lines(),
        (std::vector<std::string>{
            "ERROR Vantrel::DirectX11Helper::MakeSharedSurface - CreateTexture2D Failed, err 0x8007000e",
            "ERROR Vantrel::DirectX11Helper::Resize - Recreate shared surface Failed, err 0x80004005",
            "ERROR Vantrel::DirectX11Helper::MakeOffscreenSurface - CreateTexture2D failed, err: 0x8007000e",
            "ERROR Vantrel::DirectX11Helper::Resize - MakeOffscreenSurface Failed",
        }));
}

// A failed map drops only that paint; the helper reports it by return value and one log line.
TEST_F(D3D11Surface, FailedMapDropsThePaint) {
    environment.SetFailures("map");
    Testing::LogRecording recording("Vantrel::DirectX11Helper");
    const std::vector<std::uint32_t> frame(800 * 600, 1);
    EXPECT_FALSE(helper->UpdateOffscreenSurface(frame.data(), 800, 600, 0, 0));
    EXPECT_EQ(recording.Lines(),
              std::vector<std::string>{
                  "ERROR Vantrel::DirectX11Helper::UpdateOffscreenSurface - Map Failed, err 0x80004005"});
}

// Destroying the helper releases its texture, so its name stops opening.
TEST_F(D3D11Surface, ReleasingTheBackendRemovesItsTexture) {
    const std::uint64_t handle = Info().sharedHandle;
    helper.reset();
    Sdk::SharedTexture texture;
    EXPECT_EQ(Sdk::SharedTexture::Open(handle, texture), std::errc::no_such_file_or_directory);
}

// Without a device the helper can still be built, but every call fails. GetSharedTextureInfo and
// Resize log, while UpdateOffscreenSurface and RefreshSharedSurface fail silently.
TEST(D3D11SurfaceWithoutDevice, ReportsNothingAndPaintsNothing) {
    // There is no fixture here, so the process device is reset by hand before and after. A failed
    // device would otherwise stay failed for every later test.
    ResetDirectX11DeviceForTesting();
    Testing::FakeGpuEnvironment environment(Testing::TwoAdapters,
                                            "create_device_hardware,create_device_warp");
    DirectX11Helper helper(800, 600, 0);
    Testing::LogRecording recording("Vantrel::DirectX11Helper");

    Pelto::SharedTextureInfo info;
    info.width = 7;
    EXPECT_FALSE(helper.GetSharedTextureInfo(info));
    // A failed GetSharedTextureInfo leaves its output as the caller set it.
    EXPECT_EQ(info.width, 7) << "untouched";
    const std::vector<std::uint32_t> frame(800 * 600, 1);
    EXPECT_FALSE(helper.UpdateOffscreenSurface(frame.data(), 800, 600, 0, 0));
    EXPECT_FALSE(helper.RefreshSharedSurface());
    EXPECT_FALSE(helper.Resize(800, 600));
    EXPECT_EQ(recording.Lines(),
              (std::vector<std::string>{
                  "ERROR Vantrel::DirectX11Helper::GetSharedTextureInfo - not initialized...",
                  "ERROR Vantrel::DirectX11Helper::Resize - MakeOffscreenSurface Failed",
              }));
    ResetDirectX11DeviceForTesting();
}

} // namespace
} // namespace Vantrel
