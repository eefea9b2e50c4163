// Command-line values the host tools share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Vantrel::Tools {

/// Largest browser side pelto accepts.
inline constexpr std::int32_t MaxBrowserSide = 16384;

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// "WxH" with each side from 1 to MaxBrowserSide; empty for anything else.
std::optional<Size> ParseSize(std::string_view text);

/// A whole non-negative decimal number no larger than `maximum`; empty for anything else.
std::optional<std::int64_t> ParseCount(std::string_view text, std::int64_t maximum);

} // namespace Vantrel::Tools
