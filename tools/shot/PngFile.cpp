/*
 * Writes a BGRA frame to a PNG file with libpng's simplified png_image API, passing the row pitch
 * as the stride.
 */
#include "tools/shot/PngFile.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace Vantrel::Tools {

bool WritePng(const std::string& path, std::span<const std::byte> pixels, std::uint32_t width,
              std::uint32_t height, std::size_t pitch) {
    // Rejects a buffer that is shorter than pitch × height bytes before libpng reads it.
    if (pixels.size() < pitch * height)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_BGRA;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(),
                                                 static_cast<png_int_32>(pitch), nullptr) != 0;
    // Frees libpng's internal state, which has to happen whether or not the write succeeded.
    png_image_free(&image);
    return written;
}

} // namespace Vantrel::Tools
