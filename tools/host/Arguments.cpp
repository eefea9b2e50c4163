/*
 * Turns command-line text into bounded whole numbers and WxH sizes. ParseSize splits the text at
 * its first 'x' and checks each side with ParseCount against MaxBrowserSide.
 */
#include "tools/host/Arguments.h"

#include <charconv>

namespace Vantrel::Tools {

std::optional<std::int64_t> ParseCount(std::string_view text, std::int64_t maximum) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All of the text must be consumed: "12a" fails the end check, "-5" fails the sign check and
    // an overflowing number fails with an error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0 ||
        value > maximum)
        return std::nullopt;
    return value;
}

std::optional<Size> ParseSize(std::string_view text) {
    const std::size_t separator = text.find('x');
    if (separator == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::int64_t> width = ParseCount(text.substr(0, separator), MaxBrowserSide);
    const std::optional<std::int64_t> height = ParseCount(text.substr(separator + 1), MaxBrowserSide);
    // Zero passes ParseCount but not ParseSize, so "0x600" is rejected.
    if (!width || !height || *width == 0 || *height == 0)
        return std::nullopt;
    return Size{static_cast<std::int32_t>(*width), static_cast<std::int32_t>(*height)};
}

} // namespace Vantrel::Tools
