// The draw time a benchmark page stamps into its frames' top left corner (see frame_stamp.js), read back from
// a frame's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Vantrel::Bench {

constexpr int StampBits = 32;
constexpr int StampBlock = 16;

/// The stamp of a BGRA frame; nothing when a block is neither clearly black nor clearly white (a frame from
/// before the stamp, or a damaged one).
inline std::optional<std::uint32_t> ReadStamp(const std::uint8_t* bgra, std::size_t rowPitch) {
    std::uint32_t stamp = 0;
    const std::uint8_t* row = bgra + static_cast<std::size_t>(StampBlock / 2) * rowPitch;
    for (int bit = 0; bit < StampBits; ++bit) {
        const std::uint8_t green = row[static_cast<std::size_t>(bit * StampBlock + StampBlock / 2) * 4 + 1];
        if (green > 64 && green < 192)
            return std::nullopt;
        if (green >= 192)
            stamp |= 1u << bit;
    }
    return stamp;
}

/// Milliseconds from a stamp to `epochMs`, both modulo 2^32.
inline double StampAge(std::uint32_t stamp, double epochMs) {
    return static_cast<double>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(epochMs) - stamp));
}

} // namespace Vantrel::Bench
