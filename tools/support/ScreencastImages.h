// Screencast frames as Chromium sends them (base64 JPEG or PNG), made from BGRA pixels for the engine's
// tests and benchmarks.
#pragma once

#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::Testing {

inline std::string EncodeBase64(const std::uint8_t* data, std::size_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t group = static_cast<std::uint32_t>(data[i]) << 16 |
                                    (i + 1 < size ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0) |
                                    (i + 2 < size ? data[i + 2] : 0);
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += i + 1 < size ? alphabet[group >> 6 & 63] : '=';
        text += i + 2 < size ? alphabet[group & 63] : '=';
    }
    return text;
}

/// `pixels` (BGRA, `width` × `height`) as a base64 JPEG with the given chroma subsampling (TJSAMP_*).
inline std::string JpegBase64(const std::vector<std::uint8_t>& pixels, int width, int height, int subsampling,
                              int quality) {
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, pixels.data(), width, 0, height, TJPF_BGRA, &jpeg, &size, subsampling, quality, 0);
    std::string text = EncodeBase64(jpeg, size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return text;
}

/// `pixels` (BGRA, `width` × `height`) as a base64 PNG.
inline std::string PngBase64(const std::vector<std::uint8_t>& pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr);
    return EncodeBase64(png.data(), size);
}

} // namespace Vantrel::Testing
