// Values that travel inside several host-link records.
#pragma once

#include "wire/WireLayout.h"

#include <cstdint>

namespace Vantrel::Pelto {

/// What the host needs to open a browser's shared texture.
struct SharedTextureInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t windowHandle = 0;
    std::uint64_t sharedHandle = 0;
    std::int32_t format = 0; // Direct3D 9 format code; 21 (A8R8G8B8) in practice

    static constexpr FixedLayout layout{
        "SharedTextureInfo",
        At(0, &SharedTextureInfo::width, "width"),
        At(4, &SharedTextureInfo::height, "height"),
        At(8, &SharedTextureInfo::windowHandle, "window handle"),
        At(16, &SharedTextureInfo::sharedHandle, "shared texture handle"),
        At(24, &SharedTextureInfo::format, "Direct3D 9 format code"),
        ReservedAt(28, 4),
    };
    bool operator==(const SharedTextureInfo&) const = default;
};

/// The display adapter the host renders on; only the low 32 bits of each field are compared.
struct DxAdapterInfo {
    std::uint64_t vendorId = 0;
    std::uint64_t deviceId = 0;
    std::uint64_t subSysId = 0;
    std::uint64_t revision = 0;

    static constexpr FixedLayout layout{
        "DxAdapterInfo",
        At(0, &DxAdapterInfo::vendorId, "vendor id"),
        At(8, &DxAdapterInfo::deviceId, "device id"),
        At(16, &DxAdapterInfo::subSysId, "subsystem id"),
        At(24, &DxAdapterInfo::revision, "revision"),
    };
    bool operator==(const DxAdapterInfo&) const = default;
};

/// A range of characters, from `from` up to `to` (the engine's range).
struct Range {
    std::int32_t from = 0;
    std::int32_t to = 0;

    static constexpr FixedLayout layout{
        "range",
        At(0, &Range::from, "from"),
        At(4, &Range::to, "to"),
    };
    bool operator==(const Range&) const = default;
};

/// A rectangle in view pixels (the engine's rectangle).
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    static constexpr FixedLayout layout{
        "rectangle",
        At(0, &Rect::x, "x"),
        At(4, &Rect::y, "y"),
        At(8, &Rect::width, "width"),
        At(12, &Rect::height, "height"),
    };
    bool operator==(const Rect&) const = default;
};

/// One underline of an IME composition.
struct CompositionUnderline {
    Range range;
    std::uint32_t color = 0;
    std::uint32_t backgroundColor = 0;
    std::int32_t thick = 0;

    static constexpr FixedLayout layout{
        "underline",
        At(0, &CompositionUnderline::range),
        At(8, &CompositionUnderline::color, "colour"),
        At(12, &CompositionUnderline::backgroundColor, "background colour"),
        At(16, &CompositionUnderline::thick, "thick"),
    };
    bool operator==(const CompositionUnderline&) const = default;
};

} // namespace Vantrel::Pelto
