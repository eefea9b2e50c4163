// How window messages pack their parameters, bit for bit as Windows does. The host packs them, pelto and
// its platform layer unpack them: every side goes through these instead of shifting bits by hand.
#pragma once

#include <algorithm>
#include <cstdint>

namespace Vantrel::Platform {

/// A point of a mouse message's lParam: x in the low word, y in the high word, each a signed 16-bit number
/// (a point left of or above the view is negative).
struct ParamPoint {
    int x = 0;
    int y = 0;
};

/// Two 16-bit words in one parameter (MAKELPARAM): sizes and positions of WM_SIZE and WM_MOVE.
constexpr std::int64_t PackWords(int low, int high) {
    return static_cast<std::int64_t>((static_cast<std::uint32_t>(high) & 0xffff) << 16 |
                                     (static_cast<std::uint32_t>(low) & 0xffff));
}

/// A mouse message's lParam for a point, each coordinate clamped to the 16-bit range.
constexpr std::int64_t PointParam(int x, int y) {
    return PackWords(std::clamp(x, -32768, 32767), std::clamp(y, -32768, 32767));
}

constexpr ParamPoint PointOfParam(std::int64_t lParam) {
    return {static_cast<std::int16_t>(lParam & 0xffff), static_cast<std::int16_t>((lParam >> 16) & 0xffff)};
}

/// WM_MOUSEWHEEL's wParam: the MK_ flags in the low word, the signed wheel delta (120 a notch) in the high
/// one.
constexpr std::uint64_t WheelParam(int delta, std::uint64_t flags) {
    return static_cast<std::uint64_t>(PackWords(static_cast<int>(flags), delta));
}

constexpr int WheelDeltaOf(std::uint64_t wParam) {
    return static_cast<std::int16_t>((wParam >> 16) & 0xffff);
}

/// Bits of a key message's lParam: the repeat count in bits 0-15, the scan code in 16-23, then these.
inline constexpr std::uint64_t KeyExtendedBit = 1u << 24;   ///< right Ctrl/Alt, the separate arrow block
inline constexpr std::uint64_t KeyContextBit = 1u << 29;    ///< Alt is held
inline constexpr std::uint64_t KeyPreviousBit = 1u << 30;   ///< the key was down before: an auto-repeat
inline constexpr std::uint64_t KeyTransitionBit = 1u << 31; ///< the key is being released

/// A key message's lParam with a repeat count of one; a release has the previous-state and transition bits.
constexpr std::uint64_t KeyParam(int scanCode, bool extended, bool release) {
    return 1 | (static_cast<std::uint64_t>(scanCode) & 0xff) << 16 | (extended ? KeyExtendedBit : 0) |
           (release ? KeyPreviousBit | KeyTransitionBit : 0);
}

constexpr int ScanCodeOf(std::uint64_t lParam) {
    return static_cast<int>((lParam >> 16) & 0xff);
}

constexpr bool IsExtendedKey(std::uint64_t lParam) {
    return (lParam & KeyExtendedBit) != 0;
}

/// The high word of a key message's lParam, as the KF_ flags test it (KF_EXTENDED, KF_REPEAT).
constexpr std::uint32_t KeyFlagsOf(std::uint64_t lParam) {
    return static_cast<std::uint32_t>((lParam >> 16) & 0xffff);
}

} // namespace Vantrel::Platform
