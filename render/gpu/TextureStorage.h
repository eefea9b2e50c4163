// Where a texture's pixels live: process memory, or a shared-memory object the host maps by handle.
#pragma once

#include "platform/SharedMemory.h"
#include "render/gpu/Gpu.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Vantrel::Gpu {

/// The pixels of one texture and, for a shared one, its memory object and sequence counter.
class Texture2DStorage {
public:
    Texture2DStorage() = default;
    ~Texture2DStorage();
    Texture2DStorage(const Texture2DStorage&) = delete;
    Texture2DStorage& operator=(const Texture2DStorage&) = delete;

    /// Process memory, zero-filled; E_OUTOFMEMORY when it cannot be had.
    static Result MakeLocal(const Texture2DDesc& desc, std::shared_ptr<Texture2DStorage>& storage);
    /// A new memory object under a fresh shared handle, header written, pixels zero; it can be found by
    /// its handle (FindShared) while it lives.
    static Result MakeShared(const Texture2DDesc& desc, std::shared_ptr<Texture2DStorage>& storage);
    /// The live shared storage of `handle` and the description it was made with, or null.
    static std::shared_ptr<Texture2DStorage> FindShared(std::uint64_t handle, Texture2DDesc& desc);

    std::byte* Pixels() const { return pixels; }
    std::uint32_t RowPitch() const { return rowPitch; }
    bool IsShared() const { return frameCounter != nullptr; }
    std::uint64_t SharedHandle() const { return sharedHandle; }

    /// Makes the counter odd, so readers discard what they copy until EndWrite; idempotent.
    void BeginWrite();
    /// Makes the counter even again, one frame further; nothing when no write is open.
    void EndWrite();

private:
    struct AlignedDelete {
        void operator()(std::byte* bytes) const;
    };

    Texture2DDesc madeWith;
    std::unique_ptr<std::byte, AlignedDelete> local;
    Platform::SharedMemory shared;
    std::byte* pixels = nullptr;
    std::uint32_t rowPitch = 0;
    std::uint64_t sharedHandle = 0;
    std::uint64_t* frameCounter = nullptr;
    bool writeOpen = false;
};

} // namespace Vantrel::Gpu
