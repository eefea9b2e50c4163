// Pelto publishing frames on one thread while the host copies them out on another: no frame is ever torn.
#include "sdk/SharedTexture.h"

#include "render/DirectX11DeviceTesting.h"
#include "render/DirectX11Helper.h"
#include "tests/render/FakeDrm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace Vantrel::Sdk {
namespace {

constexpr int Width = 512;
constexpr int Height = 512;
constexpr int Frames = 300;

// Frame n is uniformly n & 0xff: a copy mixing two frames shows two values. Frames are large enough
// that a reader which skipped the counter check would be caught almost every run.
std::uint8_t ValueOf(std::uint64_t frame) {
    return static_cast<std::uint8_t>(frame & 0xff);
}

TEST(SharedTextureRace, ReaderNeverSeesATornFrame) {
    ResetDirectX11DeviceForTesting();
    Testing::FakeGpuEnvironment environment({});
    DirectX11Helper helper(Width, Height, 0);
    ASSERT_TRUE(helper.IsInitialized());
    Pelto::SharedTextureInfo info;
    ASSERT_TRUE(helper.GetSharedTextureInfo(info));
    SharedTexture texture;
    ASSERT_FALSE(SharedTexture::Open(info.sharedHandle, texture));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<std::uint8_t> pixels(Width * Height * 4);
        for (int frame = 1; frame <= Frames; ++frame) {
            std::fill(pixels.begin(), pixels.end(), ValueOf(frame));
            helper.UpdateOffscreenSurface(pixels.data(), Width, Height, 0, 0);
            helper.RefreshSharedSurface();
        }
        done = true;
    });

    std::vector<std::byte> copy(Width * Height * 4);
    std::uint64_t frame = 0;
    std::uint64_t previous = 0;
    auto checkCopy = [&] {
        ASSERT_GE(frame, previous) << "frames never go back";
        const auto expected = std::byte{ValueOf(frame)};
        ASSERT_EQ(std::count(copy.begin(), copy.end(), expected), static_cast<long>(copy.size()))
            << "frame " << frame << " is torn";
        previous = frame;
    };
    while (!done && !testing::Test::HasFailure()) {
        if (!texture.CopyFrame(copy, Width * 4, frame)) {
            checkCopy();
        }
    }
    writer.join();
    ASSERT_FALSE(texture.CopyFrame(copy, Width * 4, frame));
    EXPECT_EQ(frame, static_cast<std::uint64_t>(Frames));
    checkCopy();
    ResetDirectX11DeviceForTesting();
}

} // namespace
} // namespace Vantrel::Sdk
