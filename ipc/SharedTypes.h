// Values that travel inside several host-link records.
#pragma once

#include <cstdint>

namespace Vantrel::Pelto {

/// What the host needs to open a browser's shared texture.
struct SharedTextureInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t windowHandle = 0;
    std::uint64_t sharedHandle = 0;
    std::int32_t format = 0; // Direct3D 9 format code; 21 (A8R8G8B8) in practice

    bool operator==(const SharedTextureInfo&) const = default;
};

/// The display adapter the host renders on; only the low 32 bits of each field are compared.
struct DxAdapterInfo {
    std::uint64_t vendorId = 0;
    std::uint64_t deviceId = 0;
    std::uint64_t subSysId = 0;
    std::uint64_t revision = 0;

    bool operator==(const DxAdapterInfo&) const = default;
};

/// A range of characters, from `from` up to `to` (the engine's range).
struct Range {
    std::int32_t from = 0;
    std::int32_t to = 0;

    bool operator==(const Range&) const = default;
};

/// A rectangle in view pixels (the engine's rectangle).
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const Rect&) const = default;
};

/// One underline of an IME composition.
struct CompositionUnderline {
    Range range;
    std::uint32_t color = 0;
    std::uint32_t backgroundColor = 0;
    std::int32_t thick = 0;

    bool operator==(const CompositionUnderline&) const = default;
};

} // namespace Vantrel::Pelto
