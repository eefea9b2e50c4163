// The host's view of a shared texture: opening by handle, the layout checks, and copying whole frames.
#include "sdk/SharedTexture.h"

#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "render/gpu/Gpu.h"
#include "wire/SharedTextureLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Vantrel::Sdk {
namespace {

using namespace Platform;

constexpr std::uint32_t Width = 50; // 200 bytes a row, so rows are padded in the texture
// A tightly packed frame is 50 * 4 * 20 = 4000 bytes. That is the destination size most tests pass
// to `CopyFrame`.
constexpr std::uint32_t Height = 20;

// A writer as pelto has it: a staging texture filled by the CPU, copied into a shared texture.
class SharedTextureTest : public testing::Test {
protected:
    // A WARP device creates a CPU-writable staging texture and a shared default-usage texture.
    // Both come from one `desc`, changed between the two calls. The handle from `GetSharedHandle`
    // is what `SharedTexture::Open` takes.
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
        // `rowPitch * Height` fills the row padding too. The product is taken in `std::size_t`.
        std::memset(mapped.data, value, std::size_t{mapped.rowPitch} * Height);
        context->Unmap(*staging, 0);
        ASSERT_EQ(context->CopyResource(shared, *staging), S_OK);
        // Without the flush the frame stays unpublished, which `FrameBeingWrittenIsNotHandedOut`
        // relies on. Each flushed copy counts as one frame: after `Write(1)` and `Write(2)` the
        // frame number is 2.
        if (flush) {
            context->Flush();
        }
    }

    // Writes `value` into `area` of the frame and publishes it with that area as its change.
    void WriteArea(std::uint8_t value, const Pelto::TextureArea& area) {
        Gpu::MappedSubresource mapped;
        ASSERT_EQ(context->Map(*staging, 0, D3D11_MAP_WRITE, 0, mapped), S_OK);
        // Only rows `y` to `y + height - 1` are touched, starting `x * 4` bytes into each row. For
        // the area {10, 5, 4, 3} that is rows 5–7, bytes 40–55.
        for (std::uint32_t row = area.y; row < area.y + area.height; ++row)
            std::memset(static_cast<std::byte*>(mapped.data) + row * mapped.rowPitch + area.x * 4, value,
                        area.width * 4);
        context->Unmap(*staging, 0);
        ASSERT_EQ(context->CopySubresourceRegion(shared, *staging, area), S_OK);
        context->Flush();
    }

    std::shared_ptr<Gpu::Device> device;
    std::shared_ptr<Gpu::DeviceContext> context;
    std::shared_ptr<Gpu::Texture2D> staging;
    std::shared_ptr<Gpu::Texture2D> shared;
    // Zero until `SetUp` fills it from the shared texture.
    std::uint64_t handle = 0;
};

TEST_F(SharedTextureTest, MadeUpHandleOpensNothing) {
    SharedTexture texture;
    // The handle puts this process's id in the upper 32 bits. `Open` finds nothing under it and
    // leaves the texture closed.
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
    // The texture's rows are padded, so the pitch exceeds the 200 bytes of pixels.
    EXPECT_GT(texture.RowPitch(), Width * 4);
    EXPECT_EQ(texture.Format(), DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(texture.FrameNumber(), 0u);

    // The 0xee filler and the starting value 99 show that `CopyFrame` really wrote zeros and frame
    // 0 before any frame existed.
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

    // A pitch of 208 gives 200 pixel bytes and 8 padding bytes per row. Offset 205 is padding and
    // keeps 0xee; offset 208 starts row 1 and must be 2.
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
    // The copy is not flushed, so `CopyFrame` must answer "try again" instead of handing out a
    // half-written frame. After the flush, frame 1 comes out.
    Write(1, false);
    std::vector<std::byte> pixels(Width * 4 * Height);
    std::uint64_t frame = 0;
    EXPECT_EQ(texture.CopyFrame(pixels, Width * 4, frame), std::errc::resource_unavailable_try_again);
    context->Flush();
    EXPECT_FALSE(texture.CopyFrame(pixels, Width * 4, frame));
    EXPECT_EQ(frame, 1u);
}

// A host holding the frame before the latest copies only the area that changed; any other copies all or
// nothing.
TEST_F(SharedTextureTest, UpdateFrameCopiesOnlyWhatChangedSinceTheHeldFrame) {
    // `Write(1)` makes frame 1, then `WriteArea(2, counter)` makes frame 2, with only the counter
    // area holding 2.
    SharedTexture texture;
    ASSERT_FALSE(SharedTexture::Open(handle, texture));
    Write(1);
    const Pelto::TextureArea counter{10, 5, 4, 3};
    WriteArea(2, counter);
    const Pelto::TextureArea whole{0, 0, Width, Height};
    struct Case {
        const char* what;
        std::uint64_t held;
        Pelto::TextureArea changed;
    };
    const Case cases[] = {
        {"the frame before", 1, counter},
        {"the latest frame", 2, {}},
        {"no frame", 0, whole},
        {"a frame from before a missed one", 1, whole},
    };
    for (const Case& c : cases) {
        // Only the fourth case matches. It first publishes frame 3, leaving the held frame 1 two
        // behind, so the whole frame must be copied.
        if (c.held == 1 && c.changed == whole)
            WriteArea(3, counter);
        std::vector<std::byte> pixels(Width * 4 * Height, std::byte{0xee});
        std::uint64_t frame = 0;
        // Seeding a non-empty area shows that `UpdateFrame` overwrites it, even with the empty
        // area of the "latest frame" case.
        Pelto::TextureArea changed{1, 1, 1, 1};
        ASSERT_FALSE(texture.UpdateFrame(pixels, Width * 4, c.held, frame, changed)) << c.what;
        EXPECT_EQ(frame, texture.FrameNumber()) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
        for (std::uint32_t y = 0; y < Height; ++y)
            for (std::uint32_t x = 0; x < Width; ++x) {
                const bool copied = x >= c.changed.x && x < c.changed.x + c.changed.width &&
                                    y >= c.changed.y && y < c.changed.y + c.changed.height;
                const bool inCounter = x >= 10 && x < 14 && y >= 5 && y < 8;
                // Pixels outside the reported area keep 0xee. Inside, the counter holds the frame
                // number, because each `WriteArea` value matches the frame it makes (2 or 3).
                // Everything else holds 1 from the first frame.
                const std::byte expected = !copied     ? std::byte{0xee}
                                           : inCounter ? std::byte{static_cast<std::uint8_t>(frame)}
                                                       : std::byte{1};
                // Only the first byte of each pixel is checked. With a pitch of `Width * 4`, pixel
                // (x, y) starts at `(y * Width + x) * 4`.
                ASSERT_EQ(pixels[(y * Width + x) * 4], expected) << c.what << " at " << x << ", " << y;
            }
    }
}

TEST_F(SharedTextureTest, RefusesTooSmallADestination) {
    SharedTexture texture;
    ASSERT_FALSE(SharedTexture::Open(handle, texture));
    std::vector<std::byte> pixels(Width * 4 * Height);
    std::uint64_t frame = 0;
    // The pitch of 199 is one short of a 200-byte row. Next, the buffer is one byte short of 4000.
    // Last, `closed` was never opened.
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
    // Releasing the writer's texture makes a new `Open` fail. The view opened earlier still reads
    // frame 7.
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
    // Each case below copies this header and changes one field through `cases.back()`. A row pitch
    // of 16 fits the width of 4 pixels, so 15 is too short.
    const Pelto::SharedTextureHeader good{
        Pelto::SharedTextureMagic, Pelto::SharedTextureVersion, 4, 2, 16, 87, 0, {}, {}};
    struct Case {
        const char* what;
        Pelto::SharedTextureHeader header;
        std::size_t size;
        std::errc error;
    };
    std::vector<Case> cases = {{"another magic", good, 128, std::errc::invalid_argument}};
    cases.back().header.magic = 0x12345678;
    cases.push_back({"version 0", good, 128, std::errc::not_supported});
    cases.back().header.version = 0;
    // `std::errc{}` is success: a newer version number is accepted.
    cases.push_back({"a later version, which only adds to the header", good, 128, std::errc{}});
    cases.back().header.version = Pelto::SharedTextureVersion + 1;
    cases.push_back({"rows shorter than the width", good, 128, std::errc::invalid_argument});
    cases.back().header.rowPitch = 15;
    cases.push_back({"no rows", good, 128, std::errc::invalid_argument});
    cases.back().header.height = 0;
#if !defined(_WIN32)
    // Only POSIX objects have a size in bytes: a Windows mapping is whole pages and reads as zeros past its
    // end, so an object cut short inside its last page is a texture of zero pixels there.
    cases.push_back({"shorter than its header", good, 32, std::errc::invalid_argument});
    // Pixels are taken to start after 64 bytes, so 64 + 16 * 2 = 96 bytes hold the frame, and 95
    // is one byte short.
    cases.push_back({"pixels cut short", good, 64 + 16 * 2 - 1, std::errc::invalid_argument});
#endif

    // Each case pre-increments the handle, so every object gets its own name.
    std::uint64_t handle = std::uint64_t{static_cast<std::uint32_t>(CurrentProcessId())} << 32 | 0xfff00000;
    for (const Case& c : cases) {
        SharedMemory object;
        ASSERT_FALSE(SharedMemory::Create(Pelto::SharedTextureName(++handle), c.size, object)) << c.what;
        // Only as much of the header as the object holds is copied, so the 32-byte object carries
        // a cut header.
        std::memcpy(object.MutableBytes(), &c.header, std::min(sizeof c.header, c.size));
        SharedTexture texture;
        // `value()` is compared as an int, so `std::errc{}` expects 0, which means success.
        EXPECT_EQ(SharedTexture::Open(handle, texture).value(), static_cast<int>(c.error)) << c.what;
    }
}

} // namespace
} // namespace Vantrel::Sdk
