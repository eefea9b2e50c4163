// The host's view of a shared texture: opening by handle, the layout checks, and copying whole frames.
#include "sdk/SharedTexture.h"

#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "render/gpu/Gpu.h"
#include "render/gpu/SharedTextureLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Vantrel::Sdk {
namespace {

using namespace Platform;

constexpr std::uint32_t Width = 50; // 200 bytes a row, so rows are padded in the texture
constexpr std::uint32_t Height = 20;

// A writer as pelto has it: a staging texture filled by the CPU, copied into a shared texture.
class SharedTextureTest : public testing::Test {
protected:
    void SetUp() override {
        Gpu::FeatureLevel level = 0;
        ASSERT_EQ(Gpu::CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, {}, device, level, context), S_OK);
        Gpu::Texture2DDesc desc;
        desc.width = Width;
        desc.height = Height;
        desc.usage = D3D11_USAGE_STAGING;
        desc.cpuAccessFlags = D3D11_CPU_ACCESS_WRITE;
        ASSERT_EQ(device->CreateTexture2D(desc, staging), S_OK);
        desc.usage = D3D11_USAGE_DEFAULT;
        desc.cpuAccessFlags = 0;
        desc.miscFlags = D3D11_RESOURCE_MISC_SHARED;
        ASSERT_EQ(device->CreateTexture2D(desc, shared), S_OK);
        ASSERT_EQ(shared->GetSharedHandle(handle), S_OK);
    }

    // Fills the whole frame with one byte value and copies it into the shared texture, flushed or not.
    void Write(std::uint8_t value, bool flush = true) {
        Gpu::MappedSubresource mapped;
        ASSERT_EQ(context->Map(*staging, 0, D3D11_MAP_WRITE, 0, mapped), S_OK);
        std::memset(mapped.data, value, std::size_t{mapped.rowPitch} * Height);
        context->Unmap(*staging, 0);
        ASSERT_EQ(context->CopyResource(shared, *staging), S_OK);
        if (flush) {
            context->Flush();
        }
    }

    std::shared_ptr<Gpu::Device> device;
    std::shared_ptr<Gpu::DeviceContext> context;
    std::shared_ptr<Gpu::Texture2D> staging;
    std::shared_ptr<Gpu::Texture2D> shared;
    std::uint64_t handle = 0;
};

TEST_F(SharedTextureTest, MadeUpHandleOpensNothing) {
    SharedTexture texture;
    const std::uint64_t madeUp =
        std::uint64_t{static_cast<std::uint32_t>(CurrentProcessId())} << 32 | 0xdeadbeef;
    EXPECT_EQ(SharedTexture::Open(madeUp, texture), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(texture.IsOpen());
}

TEST_F(SharedTextureTest, OpenReadsTheLayoutBeforeAnyFrame) {
    SharedTexture texture;
    ASSERT_FALSE(SharedTexture::Open(handle, texture));
    EXPECT_EQ(texture.Handle(), handle);
    EXPECT_EQ(texture.Width(), Width);
    EXPECT_EQ(texture.Height(), Height);
    EXPECT_GT(texture.RowPitch(), Width * 4);
    EXPECT_EQ(texture.Format(), DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(texture.FrameNumber(), 0u);

    std::vector<std::byte> pixels(Width * 4 * Height, std::byte{0xee});
    std::uint64_t frame = 99;
    ASSERT_FALSE(texture.CopyFrame(pixels, Width * 4, frame));
    EXPECT_EQ(frame, 0u);
    EXPECT_EQ(pixels, std::vector<std::byte>(pixels.size(), std::byte{0})) << "no frame yet reads as zero";
}

TEST_F(SharedTextureTest, CopiesTheLatestFrameIntoTheCallersRows) {
    SharedTexture texture;
    ASSERT_FALSE(SharedTexture::Open(handle, texture));
    Write(1);
    Write(2);
    EXPECT_EQ(texture.FrameNumber(), 2u);

    const std::size_t pitch = Width * 4 + 8; // the caller's rows have padding of their own, left alone
    std::vector<std::byte> pixels(pitch * Height, std::byte{0xee});
    std::uint64_t frame = 0;
    ASSERT_FALSE(texture.CopyFrame(pixels, pitch, frame));
    EXPECT_EQ(frame, 2u);
    for (std::size_t offset = 0; offset < pixels.size(); ++offset) {
        const bool padding = offset % pitch >= Width * 4;
        ASSERT_EQ(pixels[offset], std::byte{padding ? std::uint8_t{0xee} : std::uint8_t{2}}) << offset;
    }
}

TEST_F(SharedTextureTest, FrameBeingWrittenIsNotHandedOut) {
    SharedTexture texture;
    ASSERT_FALSE(SharedTexture::Open(handle, texture));
    Write(1, false);
    std::vector<std::byte> pixels(Width * 4 * Height);
    std::uint64_t frame = 0;
    EXPECT_EQ(texture.CopyFrame(pixels, Width * 4, frame), std::errc::resource_unavailable_try_again);
    context->Flush();
    EXPECT_FALSE(texture.CopyFrame(pixels, Width * 4, frame));
    EXPECT_EQ(frame, 1u);
}

TEST_F(SharedTextureTest, RefusesTooSmallADestination) {
    SharedTexture texture;
    ASSERT_FALSE(SharedTexture::Open(handle, texture));
    std::vector<std::byte> pixels(Width * 4 * Height);
    std::uint64_t frame = 0;
    EXPECT_EQ(texture.CopyFrame(pixels, Width * 4 - 1, frame), std::errc::invalid_argument);
    EXPECT_EQ(texture.CopyFrame(std::span(pixels).first(pixels.size() - 1), Width * 4, frame),
              std::errc::invalid_argument);
    SharedTexture closed;
    EXPECT_EQ(closed.CopyFrame(pixels, Width * 4, frame), std::errc::invalid_argument);
}

TEST_F(SharedTextureTest, ReleasedTextureStaysReadableWhileOpen) {
    SharedTexture texture;
    ASSERT_FALSE(SharedTexture::Open(handle, texture));
    Write(7);
    shared.reset();

    SharedTexture again;
    EXPECT_EQ(SharedTexture::Open(handle, again), std::errc::no_such_file_or_directory);
    std::vector<std::byte> pixels(Width * 4 * Height);
    std::uint64_t frame = 0;
    ASSERT_FALSE(texture.CopyFrame(pixels, Width * 4, frame));
    EXPECT_EQ(pixels[0], std::byte{7});
}

// Objects under a texture's name that are no texture of this layout.
TEST(SharedTextureLayoutCheck, RefusesWhatIsNoTexture) {
    const Gpu::SharedTextureHeader good{
        Gpu::SharedTextureMagic, Gpu::SharedTextureVersion, 4, 2, 16, 87, 0, {}};
    struct Case {
        const char* what;
        Gpu::SharedTextureHeader header;
        std::size_t size;
        std::errc error;
    };
    std::vector<Case> cases = {{"another magic", good, 128, std::errc::invalid_argument}};
    cases.back().header.magic = 0x12345678;
    cases.push_back({"a later version", good, 128, std::errc::not_supported});
    cases.back().header.version = 2;
    cases.push_back({"rows shorter than the width", good, 128, std::errc::invalid_argument});
    cases.back().header.rowPitch = 15;
    cases.push_back({"no rows", good, 128, std::errc::invalid_argument});
    cases.back().header.height = 0;
#if !defined(_WIN32)
    // Only POSIX objects have a size in bytes: a Windows mapping is whole pages and reads as zeros past its
    // end, so an object cut short inside its last page is a texture of zero pixels there.
    cases.push_back({"shorter than its header", good, 32, std::errc::invalid_argument});
    cases.push_back({"pixels cut short", good, 64 + 16 * 2 - 1, std::errc::invalid_argument});
#endif

    std::uint64_t handle = std::uint64_t{static_cast<std::uint32_t>(CurrentProcessId())} << 32 | 0xfff00000;
    for (const Case& c : cases) {
        SharedMemory object;
        ASSERT_FALSE(SharedMemory::Create(Gpu::SharedTextureName(++handle), c.size, object)) << c.what;
        std::memcpy(object.MutableBytes(), &c.header, std::min(sizeof c.header, c.size));
        SharedTexture texture;
        EXPECT_EQ(SharedTexture::Open(handle, texture), c.error) << c.what;
    }
}

} // namespace
} // namespace Vantrel::Sdk
