// Writing a BGRA frame as a PNG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Vantrel::Tools {

/// Writes `height` rows of `width` BGRA pixels, `pitch` bytes apart, as an RGBA PNG; false on failure.
bool WritePng(const std::string& path, std::span<const std::byte> pixels, std::uint32_t width,
              std::uint32_t height, std::size_t pitch);

} // namespace Vantrel::Tools
