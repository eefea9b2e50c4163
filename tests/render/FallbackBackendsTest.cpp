// The D3D10.1 and D3D9Ex backends on their own: adapter choice, resizes, popups and failures.
#include "render/DirectX10Device.h"
#include "render/DirectX10Helper.h"
#include "render/DirectX9Helper.h"
#include "sdk/SharedTexture.h"

#include "tests/render/FakeDrm.h"
#include "tests/render/LogCapture.h"

#include <gtest/gtest.h>

namespace Vantrel {
namespace {

using Testing::FakeCard;
using Testing::TwoAdapters;

// Packs the ids the same way DXGI does: subsystem device in the high 16 bits, subsystem vendor in
// the low 16.
Pelto::DxAdapterInfo Ids(const FakeCard& card) {
    return {card.vendor, card.device, card.subsystemDevice << 16 | card.subsystemVendor, card.revision};
}

// Returns the last published frame with its rows packed at Width() * 4 bytes.
std::vector<std::uint32_t> ReadTexture(std::uint64_t handle) {
    Sdk::SharedTexture texture;
    EXPECT_FALSE(Sdk::SharedTexture::Open(handle, texture));
    std::vector<std::uint32_t> pixels(std::size_t{texture.Width()} * texture.Height());
    std::uint64_t frame = 0;
    EXPECT_FALSE(texture.CopyFrame(std::as_writable_bytes(std::span(pixels)), texture.Width() * 4u, frame));
    return pixels;
}

// DirectX9Helper needs Initialize and then MakeSharedSurface called after construction. Each call
// makes a separate helper with an all-zero target.
std::unique_ptr<DirectX9Helper> MakeDirectX9(std::int32_t width, std::int32_t height) {
    auto helper = std::make_unique<DirectX9Helper>(width, height, 0, Pelto::DxAdapterInfo{});
    EXPECT_TRUE(helper->Initialize() && helper->MakeSharedSurface());
    EXPECT_TRUE(helper->IsInitialized());
    return helper;
}

// The D3D10.1 device is also made once per process, so it is reset around each test.
class DirectX10DeviceChoice : public testing::Test {
protected:
    void SetUp() override { ResetDirectX10DeviceForTesting(); }
    void TearDown() override { ResetDirectX10DeviceForTesting(); }
};

TEST_F(DirectX10DeviceChoice, TakesTheHostsAdapterElseTheDefaultOne) {
    struct Case {
        Pelto::DxAdapterInfo target;
        std::uint32_t deviceAdapter;
    };
    // A target matching card1 takes adapter 1; ids that match no card and an all-zero target both
    // fall back to adapter 0.
    for (const Case& c : {Case{Ids(TwoAdapters[1]), 1}, Case{{0x1234, 0x5678, 9, 1}, 0}, Case{{}, 0}}) {
        Testing::FakeGpuEnvironment environment(TwoAdapters);
        // Reset on every pass, so each case makes its own device under its own target.
        ResetDirectX10DeviceForTesting();
        SetDirectX10TargetAdapter(c.target);
        const auto& device = DirectX10Device::Get().GetDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetAdapter()->Index(), c.deviceAdapter) << "target vendor " << c.target.vendorId;
        EXPECT_EQ(device->GetFeatureLevel(), Platform::D3D_FEATURE_LEVEL_10_0);
    }
}

// Failure points for this backend carry the d3d10/ prefix. The second helper shows that clearing
// the list does not bring another creation attempt.
TEST_F(DirectX10DeviceChoice, RefusedDeviceIsFinalForTheProcess) {
    Testing::FakeGpuEnvironment environment(TwoAdapters, "d3d10/create_device_default");
    DirectX10Helper refused(64, 64, 0);
    EXPECT_FALSE(refused.IsInitialized());
    environment.SetFailures("");
    DirectX10Helper later(64, 64, 0);
    EXPECT_FALSE(later.IsInitialized()) << "there is no second attempt";
}

// After Resize(16, 8) the 32x32 texture is released and a paint of the old size is refused. A 16x8
// paint reaches the new texture.
TEST_F(DirectX10DeviceChoice, ResizeGivesANewTextureAndDropsPaintsOfTheOldSize) {
    Testing::FakeGpuEnvironment environment(TwoAdapters);
    DirectX10Helper helper(32, 32, 0);
    ASSERT_TRUE(helper.IsInitialized());
    Pelto::SharedTextureInfo before;
    ASSERT_TRUE(helper.GetSharedTextureInfo(before));
    ASSERT_TRUE(helper.Resize(16, 8));
    Pelto::SharedTextureInfo after;
    ASSERT_TRUE(helper.GetSharedTextureInfo(after));
    EXPECT_NE(after.sharedHandle, before.sharedHandle);
    EXPECT_EQ(after.width, 16);
    Sdk::SharedTexture gone;
    // Open returns a non-empty error here, unlike the EXPECT_FALSE checks on live textures.
    EXPECT_TRUE(Sdk::SharedTexture::Open(before.sharedHandle, gone)) << "the old texture is released";
    const std::vector<std::uint32_t> old(32 * 32, 0xff0000ffu);
    EXPECT_FALSE(helper.UpdateOffscreenSurface(old.data(), 32, 32, 0, 0));
    const std::vector<std::uint32_t> fresh(16 * 8, 0xff00ff00u);
    EXPECT_TRUE(helper.UpdateOffscreenSurface(fresh.data(), 16, 8, 0, 0));
    EXPECT_TRUE(helper.RefreshSharedSurface());
    EXPECT_EQ(ReadTexture(after.sharedHandle), fresh);
}

// Two helpers get separate textures, and each one's paints reach only its own texture.
TEST(DirectX9Backend, EachBrowserHasItsOwnDeviceAndTexture) {
    Testing::FakeGpuEnvironment environment(TwoAdapters);
    const auto first = MakeDirectX9(32, 16);
    const auto second = MakeDirectX9(32, 16);
    Pelto::SharedTextureInfo one;
    Pelto::SharedTextureInfo two;
    ASSERT_TRUE(first->GetSharedTextureInfo(one) && second->GetSharedTextureInfo(two));
    EXPECT_NE(one.sharedHandle, two.sharedHandle);
    EXPECT_EQ(one.format, Platform::D3DFMT_A8R8G8B8);
    const std::vector<std::uint32_t> red(32 * 16, 0xffff0000u);
    const std::vector<std::uint32_t> blue(32 * 16, 0xff0000ffu);
    ASSERT_TRUE(first->UpdateOffscreenSurface(red.data(), 32, 16, 0, 0) && first->RefreshSharedSurface());
    ASSERT_TRUE(second->UpdateOffscreenSurface(blue.data(), 32, 16, 0, 0) && second->RefreshSharedSurface());
    EXPECT_EQ(ReadTexture(one.sharedHandle), red);
    EXPECT_EQ(ReadTexture(two.sharedHandle), blue);
}

// The 4x3 popup at (12, 5) covers columns 12 to 15 and rows 5 to 7. At x 17 it would end at column
// 21, past the width of 20. The probes check its first and last pixels and the pixels just below
// and just left of it.
TEST(DirectX9Backend, PopupPaintWritesOnlyItsRectangle) {
    Testing::FakeGpuEnvironment environment(TwoAdapters);
    const auto helper = MakeDirectX9(20, 10);
    Pelto::SharedTextureInfo info;
    ASSERT_TRUE(helper->GetSharedTextureInfo(info));
    const std::vector<std::uint32_t> view(20 * 10, 0xff111111u);
    const std::vector<std::uint32_t> popup(4 * 3, 0xff222222u);
    ASSERT_TRUE(helper->UpdateOffscreenSurface(view.data(), 20, 10, 0, 0) && helper->RefreshSharedSurface());
    ASSERT_TRUE(helper->UpdateOffscreenSurface(popup.data(), 4, 3, 12, 5) && helper->RefreshSharedSurface());
    EXPECT_FALSE(helper->UpdateOffscreenSurface(popup.data(), 4, 3, 17, 5)) << "past the right edge";
    const std::vector<std::uint32_t> pixels = ReadTexture(info.sharedHandle);
    EXPECT_EQ(pixels[5 * 20 + 12], 0xff222222u);
    EXPECT_EQ(pixels[7 * 20 + 15], 0xff222222u);
    EXPECT_EQ(pixels[8 * 20 + 12], 0xff111111u);
    EXPECT_EQ(pixels[5 * 20 + 11], 0xff111111u);
}

// A failed device reset leaves the old surfaces in service. A later resize with no failure
// injected replaces them.
TEST(DirectX9Backend, ResizeTheDeviceCannotTakeKeepsTheOldSurfaces) {
    Testing::FakeGpuEnvironment environment(TwoAdapters);
    const auto helper = MakeDirectX9(20, 10);
    Pelto::SharedTextureInfo before;
    ASSERT_TRUE(helper->GetSharedTextureInfo(before));
    Testing::LogRecording recording("Vantrel::DirectX9Helper");
    environment.SetFailures("d3d9/reset_device");
    EXPECT_FALSE(helper->Resize(40, 20));
    environment.SetFailures("");
    EXPECT_EQ(recording.Lines(),
              std::vector<std::string>{
                  "ERROR Vantrel::DirectX9Helper::Resize - D3dDevice Reset Failed, err 0x8876086c"});
    const std::vector<std::uint32_t> old(20 * 10, 0xff333333u);
    EXPECT_TRUE(helper->UpdateOffscreenSurface(old.data(), 20, 10, 0, 0))
        << "the old surface still takes paints";
    EXPECT_TRUE(helper->RefreshSharedSurface());
    EXPECT_EQ(ReadTexture(before.sharedHandle), old);

    ASSERT_TRUE(helper->Resize(40, 20));
    Pelto::SharedTextureInfo after;
    ASSERT_TRUE(helper->GetSharedTextureInfo(after));
    EXPECT_NE(after.sharedHandle, before.sharedHandle);
    EXPECT_EQ(after.width, 40);
    EXPECT_EQ(ReadTexture(after.sharedHandle).size(), 40u * 20u);
}

// A failed lock drops one paint; with the failure cleared, the next paint goes through.
TEST(DirectX9Backend, BusySurfaceDropsThePaintOnly) {
    Testing::FakeGpuEnvironment environment(TwoAdapters);
    const auto helper = MakeDirectX9(8, 8);
    Testing::LogRecording recording("Vantrel::DirectX9Helper");
    const std::vector<std::uint32_t> frame(8 * 8, 0xff444444u);
    environment.SetFailures("d3d9/map");
    EXPECT_FALSE(helper->UpdateOffscreenSurface(frame.data(), 8, 8, 0, 0));
    environment.SetFailures("");
    EXPECT_TRUE(helper->UpdateOffscreenSurface(frame.data(), 8, 8, 0, 0));
    EXPECT_EQ(recording.Lines(),
              std::vector<std::string>{
                  "ERROR Vantrel::DirectX9Helper::UpdateOffscreenSurface - LockRect Failed, err 0x80004005"});
}

} // namespace
} // namespace Vantrel
