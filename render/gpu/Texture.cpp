// Texture storage, textures and the immediate context: the CPU side of what a GPU would do.
#include "render/gpu/FailureInjection.h"
#include "render/gpu/Gpu.h"
#include "render/gpu/TextureStorage.h"
#include "wire/PixelRows.h"
#include "wire/SharedTextureLayout.h"

#include "log/Log.h"
#include "platform/Process.h"
#include "platform/Random.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace Vantrel::Gpu {
namespace {

using Pelto::CopyPixelRows;
using Pelto::OrderCounterBeforePixels;
using Pelto::SharedTextureHeader;
using Pelto::SharedTextureMagic;
using Pelto::SharedTextureName;
using Pelto::SharedTexturePixelOffset;
using Pelto::SharedTextureVersion;
using Platform::E_FAIL;
using Platform::E_INVALIDARG;
using Platform::E_OUTOFMEMORY;
using Platform::S_OK;

constexpr std::align_val_t PixelAlignment{64};
constexpr std::uint32_t BytesPerPixel = 4;
// Handles to try before giving up when names are taken: left behind by a dead process that had our id, or
// made by someone to block ours. With unpredictable numbers only a chance hit can take one.
constexpr int MaxNameAttempts = 64;

std::uint32_t AlignedRowPitch(std::uint32_t width) {
    return (width * BytesPerPixel + RowPitchAlignment - 1) / RowPitchAlignment * RowPitchAlignment;
}

// The owner's process id in the high half (what the start-up sweep of stale textures goes by), an
// unpredictable number in the low half, so that another local user cannot make our names first.
std::uint64_t NextSharedHandle() {
    const auto process = static_cast<std::uint64_t>(static_cast<std::uint32_t>(Platform::CurrentProcessId()));
    std::uint32_t low = 0;
    while (low == 0)
        low = Platform::UnpredictableNumber();
    return process << 32 | low;
}

void WriteHeader(std::byte* bytes, const Texture2DDesc& desc, std::uint32_t rowPitch) {
    const SharedTextureHeader header{
        SharedTextureMagic, SharedTextureVersion, desc.width, desc.height, rowPitch, desc.format, 0, {}, {}};
    std::memcpy(bytes, &header, sizeof header);
}

// Shared storages by handle, for opening a texture by its shared handle; guarded because textures of
// different threads' tests come and go at once.
struct SharedRegistry {
    std::mutex lock;
    std::unordered_map<std::uint64_t, std::weak_ptr<Texture2DStorage>> byHandle;
};

SharedRegistry& Registry() {
    static SharedRegistry registry;
    return registry;
}

} // namespace

Texture2DStorage::~Texture2DStorage() {
    if (alias) {
        alias->boundStaging = nullptr;
    }
    if (header == nullptr) {
        return;
    }
    SharedRegistry& registry = Registry();
    const std::lock_guard guard(registry.lock);
    // A storage of the same handle made after this one died cannot exist: handles are not reused while
    // the name is taken, and the name goes with the mapping below.
    registry.byHandle.erase(sharedHandle);
}

std::shared_ptr<Texture2DStorage> Texture2DStorage::FindShared(std::uint64_t handle, Texture2DDesc& desc) {
    SharedRegistry& registry = Registry();
    const std::lock_guard guard(registry.lock);
    const auto found = registry.byHandle.find(handle);
    std::shared_ptr<Texture2DStorage> storage =
        found != registry.byHandle.end() ? found->second.lock() : nullptr;
    if (storage) {
        desc = storage->madeWith;
    }
    return storage;
}

void Texture2DStorage::AlignedDelete::operator()(std::byte* bytes) const {
    ::operator delete[](bytes, PixelAlignment);
}

Result Texture2DStorage::MakeLocal(const Texture2DDesc& desc, std::shared_ptr<Texture2DStorage>& storage) {
    auto made = std::make_shared<Texture2DStorage>();
    made->madeWith = desc;
    made->rowPitch = AlignedRowPitch(desc.width);
    const std::size_t size = static_cast<std::size_t>(made->rowPitch) * desc.height;
    made->local.reset(static_cast<std::byte*>(::operator new[](size, PixelAlignment, std::nothrow)));
    if (!made->local) {
        return E_OUTOFMEMORY;
    }
    std::memset(made->local.get(), 0, size);
    made->pixels = made->local.get();
    storage = std::move(made);
    return S_OK;
}

Result Texture2DStorage::MakeShared(const Texture2DDesc& desc, std::shared_ptr<Texture2DStorage>& storage) {
    auto made = std::make_shared<Texture2DStorage>();
    made->madeWith = desc;
    made->rowPitch = AlignedRowPitch(desc.width);
    const std::size_t size =
        SharedTexturePixelOffset + static_cast<std::size_t>(made->rowPitch) * desc.height;
    std::error_code error = std::make_error_code(std::errc::file_exists);
    for (int attempt = 0; attempt < MaxNameAttempts && error == std::errc::file_exists; ++attempt) {
        made->sharedHandle = NextSharedHandle();
        error = Platform::SharedMemory::Create(SharedTextureName(made->sharedHandle), size, made->shared);
    }
    if (error) {
        Log(LogLevel::Error, "Vantrel::Gpu::Texture2DStorage::MakeShared", "could not create %s, err %d (%s)",
            SharedTextureName(made->sharedHandle).c_str(), error.value(), error.message().c_str());
        return error == std::errc::not_enough_memory || error == std::errc::no_space_on_device ? E_OUTOFMEMORY
                                                                                               : E_FAIL;
    }
    std::byte* bytes = made->shared.MutableBytes();
    WriteHeader(bytes, desc, made->rowPitch);
    made->header = reinterpret_cast<SharedTextureHeader*>(bytes);
    made->pixels = bytes + SharedTexturePixelOffset;
    {
        SharedRegistry& registry = Registry();
        const std::lock_guard guard(registry.lock);
        registry.byHandle[made->sharedHandle] = made;
    }
    storage = std::move(made);
    return S_OK;
}

void Texture2DStorage::Bind(const std::shared_ptr<Texture2DStorage>& target) {
    alias = target;
    target->boundStaging = this;
}

void Texture2DStorage::Unbind() {
    if (!alias) {
        return;
    }
    std::memcpy(pixels, alias->pixels, static_cast<std::size_t>(rowPitch) * madeWith.height);
    alias->boundStaging = nullptr;
    alias.reset();
}

// Sequence-lock writer: the odd value must be visible before any pixel store, hence the fence.
void Texture2DStorage::BeginWrite() {
    if (writeOpen || header == nullptr) {
        return;
    }
    std::atomic_ref<std::uint64_t> counter(header->frameCounter);
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    OrderCounterBeforePixels();
    writeOpen = true;
}

void Texture2DStorage::EndWrite() {
    if (!writeOpen) {
        return;
    }
    header->changed = changed;
    changed = {};
    std::atomic_ref<std::uint64_t> counter(header->frameCounter);
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    writeOpen = false;
}

Texture2D::Texture2D(const Texture2DDesc& description, std::shared_ptr<Texture2DStorage> pixels, Api owner)
    : desc(description), storage(std::move(pixels)), api(owner) {}

Texture2D::~Texture2D() {
    // A staging texture bound to these pixels must not keep the shared object, and its name, alive once the
    // last texture of it goes.
    if (Texture2DStorage* bound = storage->BoundStaging(); bound != nullptr && storage.use_count() == 2) {
        bound->Unbind();
    }
}

Result Texture2D::GetSharedHandle(std::uint64_t& handle) const {
    if (!storage->IsShared()) {
        return E_INVALIDARG;
    }
    if (ShouldFail(FailurePoint::GetSharedHandle, 0, api)) {
        return E_FAIL;
    }
    handle = storage->SharedHandle();
    return S_OK;
}

DeviceContext::DeviceContext() {
    // One paint publishes one texture; room for a few keeps Flush free of allocation.
    unpublished.reserve(16);
}

Result Texture2D::Map(std::uint32_t subresource, std::uint32_t mapType, std::uint32_t flags,
                      MappedSubresource& out) {
    (void)flags; // D3D11_MAP_FLAG_DO_NOT_WAIT has nothing to wait for here
    const bool writable = desc.usage == Platform::D3D11_USAGE_STAGING &&
                          (desc.cpuAccessFlags & Platform::D3D11_CPU_ACCESS_WRITE) != 0;
    if (subresource != 0 || mapType != Platform::D3D11_MAP_WRITE || !writable || mapped) {
        return E_INVALIDARG;
    }
    if (ShouldFail(FailurePoint::Map, 0, api)) {
        return E_FAIL;
    }
    mapped = true;
    // Bound to a shared texture, the write goes straight into its pixels: readers skip the frame until the
    // copy that names what changed is flushed.
    if (const auto& shared = storage->BoundTo()) {
        shared->BeginWrite();
    }
    out = {storage->Pixels(), storage->RowPitch(), storage->RowPitch() * desc.height};
    return S_OK;
}

void Texture2D::Unmap(std::uint32_t subresource) {
    if (subresource == 0) {
        mapped = false;
    }
}

Result DeviceContext::Map(Texture2D& texture, std::uint32_t subresource, std::uint32_t mapType,
                          std::uint32_t flags, MappedSubresource& mapped) {
    return texture.Map(subresource, mapType, flags, mapped);
}

void DeviceContext::Unmap(Texture2D& texture, std::uint32_t subresource) {
    texture.Unmap(subresource);
}

Result DeviceContext::CopyResource(const std::shared_ptr<Texture2D>& destination, const Texture2D& source) {
    return CopySubresourceRegion(destination, source, {0, 0, source.desc.width, source.desc.height});
}

Result DeviceContext::CopySubresourceRegion(const std::shared_ptr<Texture2D>& destination,
                                            const Texture2D& source, const Pelto::TextureArea& area) {
    if (!destination || destination.get() == &source || destination->mapped || source.mapped ||
        destination->desc.width != source.desc.width || destination->desc.height != source.desc.height ||
        destination->desc.format != source.desc.format || area.IsEmpty() || area.x > source.desc.width ||
        area.width > source.desc.width - area.x || area.y > source.desc.height ||
        area.height > source.desc.height - area.y) {
        return E_INVALIDARG;
    }
    if (ShouldFail(FailurePoint::Copy, 0, destination->api)) {
        return E_FAIL;
    }
    Texture2DStorage& target = *destination->storage;
    const auto publish = [&] {
        target.AddChange(area);
        if (unpublished.empty() || unpublished.back() != destination) {
            unpublished.push_back(destination);
        }
    };
    if (source.storage->BoundTo() == destination->storage) {
        // Written there already; a frame is open only when the staging texture was mapped since.
        if (target.IsWriteOpen()) {
            publish();
        }
        return S_OK;
    }
    const Pelto::TextureArea whole{0, 0, source.desc.width, source.desc.height};
    if (Texture2DStorage* bound = target.BoundStaging()) {
        // What the bound texture wrote in the open frame is not known: count all of it as changed.
        if (target.IsWriteOpen()) {
            target.AddChange(whole);
        }
        bound->Unbind();
    }
    if (target.IsShared()) {
        target.BeginWrite();
        publish();
    }
    const std::size_t firstByte =
        static_cast<std::size_t>(area.y) * target.RowPitch() + std::size_t{area.x} * BytesPerPixel;
    const std::size_t firstSourceByte =
        static_cast<std::size_t>(area.y) * source.storage->RowPitch() + std::size_t{area.x} * BytesPerPixel;
    CopyPixelRows(target.Pixels() + firstByte, target.RowPitch(), source.storage->Pixels() + firstSourceByte,
                  source.storage->RowPitch(), std::size_t{area.width} * BytesPerPixel, area.height);
    // From now on the staging texture's frames are written into the shared one directly: one copy a frame.
    // Only a whole copy leaves both with the same image.
    if (area == whole && target.IsShared() && !source.storage->IsShared() && !source.storage->BoundTo()) {
        source.storage->Bind(destination->storage);
    }
    return S_OK;
}

void DeviceContext::Flush() {
    for (const auto& texture : unpublished) {
        texture->storage->EndWrite();
    }
    unpublished.clear();
}

} // namespace Vantrel::Gpu
