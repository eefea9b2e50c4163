// The row copy under every frame: into a texture, between textures, and out of a shared one.
#pragma once

#include <cstddef>
#include <cstring>

namespace Vantrel::Pelto {

/// Copies `rows` rows of `rowBytes` bytes from rows `sourcePitch` bytes apart to rows `destinationPitch`
/// bytes apart; what lies between the rows is not copied.
inline void CopyPixelRows(std::byte* destination, std::size_t destinationPitch, const std::byte* source,
                          std::size_t sourcePitch, std::size_t rowBytes, std::size_t rows) {
    // One block when both sides' rows lie back to back: glibc makes a large copy with stores that bypass the
    // cache, which row-sized copies never use, and a 1080p frame then costs one memcpy instead of 1.3.
    if (destinationPitch == rowBytes && sourcePitch == rowBytes) {
        std::memcpy(destination, source, rowBytes * rows);
        return;
    }
    for (std::size_t row = 0; row < rows; ++row)
        std::memcpy(destination + row * destinationPitch, source + row * sourcePitch, rowBytes);
}

} // namespace Vantrel::Pelto
