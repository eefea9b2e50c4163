// Which cursor a cursor image stands for: Chromium on Wayland sets images from its cursor theme, not names.
#pragma once

#include "engine/chromium/wayland/WaylandDisplay.h"

#include <cstdint>

namespace Vantrel::Engine::Chromium::Wayland {

/// The cursors a host tells apart (the Windows system cursors pelto reports).
enum class CursorShape {
    Unknown, // an image not in the table; show the arrow
    Hidden,
    Arrow,
    IBeam,
    Wait,
    Cross,
    SizeNwse,
    SizeNesw,
    SizeWe,
    SizeNs,
    SizeAll,
    No,
    Hand,
    AppStarting,
    Help,
};

/// A 64-bit fingerprint (FNV-1a) of the image's size and pixels; the hotspot is not part of it.
std::uint64_t CursorFingerprint(const CursorImage& cursor);

/// The shape whose image this is, by fingerprint, from a table made with `pelto-wayland-probe --cursors`
/// against Debian's Chromium and cursor theme; Hidden for a hidden cursor.
CursorShape ClassifyCursor(const CursorImage& cursor);

/// The shape's name, for logs.
const char* CursorShapeName(CursorShape shape);

} // namespace Vantrel::Engine::Chromium::Wayland
