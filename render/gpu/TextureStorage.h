// Where a texture's pixels live: process memory, or a shared-memory object the host maps by handle.
#pragma once

#include "platform/SharedMemory.h"
#include "render/gpu/Gpu.h"
#include "wire/SharedTextureLayout.h"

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

    /// The pixels a CPU write or a copy reads: the shared texture's own once this storage is bound to it.
    std::byte* Pixels() const { return alias ? alias->pixels : pixels; }
    std::uint32_t RowPitch() const { return rowPitch; }
    /// The shared storage this staging storage writes into directly, or null.
    const std::shared_ptr<Texture2DStorage>& BoundTo() const { return alias; }
    bool IsShared() const { return header != nullptr; }
    std::uint64_t SharedHandle() const { return sharedHandle; }

    /// Lets this staging storage's pixels be `target`'s from now on (they hold the same image when this is
    /// called), so a frame written into the staging texture needs no second copy. Another source copied into
    /// `target` later unbinds it first.
    void Bind(const std::shared_ptr<Texture2DStorage>& target);
    /// Takes the pixels back into this storage's own memory; nothing when not bound.
    void Unbind();
    /// The staging storage bound to this shared one, or null.
    Texture2DStorage* BoundStaging() const { return boundStaging; }

    /// True between BeginWrite and EndWrite.
    bool IsWriteOpen() const { return writeOpen; }
    /// Makes the counter odd, so readers discard what they copy until EndWrite; idempotent.
    void BeginWrite();
    /// Counts `area` into the open frame's changed area.
    void AddChange(const Pelto::TextureArea& area) { changed = Pelto::Union(changed, area); }
    /// Publishes the changed area and makes the counter even again, one frame further; nothing when no
    /// write is open.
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
    Pelto::SharedTextureHeader* header = nullptr; // in the shared object; its counter only through atomic_ref
    bool writeOpen = false;
    Pelto::TextureArea changed;
    std::shared_ptr<Texture2DStorage> alias;
    Texture2DStorage* boundStaging = nullptr;
};

} // namespace Vantrel::Gpu
