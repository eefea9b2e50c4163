/*
 * Turns base64 screencast frames into BGRA pixels in two steps. Open decodes the base64 into the
 * reused `encoded` buffer, picks JPEG or PNG by its first bytes, and records kind and size.
 * DecodeInto then decompresses those bytes into caller memory with a given row pitch. Decode
 * chains the two steps into the owned `pixels` buffer. DecodeInto depends on the state the last
 * Open left: a failed Open resets kind to None, so a following DecodeInto fails.
 */
#include "engine/chromium/FrameDecoder.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <png.h>
#include <turbojpeg.h>

namespace Vantrel::Engine::Chromium {

namespace {

// Marks a byte outside the base64 alphabet in the lookup table; alphabet values stop at 63, so
// none collides with it.
constexpr std::uint8_t Invalid = 0xFF;
// Screencast frames are at most a few thousand pixels each way; anything larger is damage, not a frame.
constexpr int MaxSide = 16384;

// Builds the byte-to-6-bit-value table at compile time; every byte not in the alphabet, '='
// included, maps to Invalid.
constexpr std::array<std::uint8_t, 256> MakeBase64Table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(Invalid);
    constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < Alphabet.size(); ++i)
        table[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr std::array<std::uint8_t, 256> Base64Table = MakeBase64Table();

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

} // namespace

bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    std::size_t length = text.size();
    if (length % 4 != 0)
        return false;
    std::size_t padding = 0;
    while (padding < 2 && length > 0 && text[length - 1] == '=') {
        --length;
        ++padding;
    }
    // Three bytes per four characters, less one per '=': 8 characters ending in one '=' give 6 - 1
    // = 5 bytes. resize keeps the capacity, so same-sized frames reuse it.
    out.resize(text.size() / 4 * 3 - padding);
    std::uint32_t bits = 0;
    std::size_t written = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t value = Base64Table[static_cast<unsigned char>(text[i])];
        if (value == Invalid)
            return false;
        // Only the low 24 bits matter; older characters shift out at the top, and each full group
        // of four is emitted from bits 23 to 0.
        bits = bits << 6 | value;
        if (i % 4 == 3) {
            out[written++] = static_cast<std::uint8_t>(bits >> 16);
            out[written++] = static_cast<std::uint8_t>(bits >> 8);
            out[written++] = static_cast<std::uint8_t>(bits);
        }
    }
    // The last group holds two or three characters when the text was padded.
    if (padding == 2) {
        // Two characters carry 12 bits, whose top 8 are the byte: values 19 and 16 give bits = 19
        // * 64 + 16 = 1232, and 1232 >> 4 = 77.
        out[written++] = static_cast<std::uint8_t>(bits >> 4);
    } else if (padding == 1) {
        // Three characters carry 18 bits, giving two bytes from bits 17 to 10 and 9 to 2.
        out[written++] = static_cast<std::uint8_t>(bits >> 10);
        out[written++] = static_cast<std::uint8_t>(bits >> 2);
    }
    // Empty text gives an empty buffer and true.
    return written == out.size();
}

// If tjInitDecompress returns null, OpenJpeg refuses every JPEG and the destructor skips
// tjDestroy.
FrameDecoder::FrameDecoder() : jpegDecoder(tjInitDecompress()) {}

FrameDecoder::~FrameDecoder() {
    if (jpegDecoder)
        tjDestroy(jpegDecoder);
}

bool FrameDecoder::Decode(std::string_view base64Image) {
    if (!Open(base64Image))
        return false;
    // Open bounded each side by MaxSide, so this stays at most 16384 * 16384 * 4 bytes (1 GiB).
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (!DecodeInto(pixels.data(), static_cast<std::size_t>(width) * 4)) {
        // Zeroed so that Width() and Height() do not describe pixels that were never decoded; kind
        // stays as opened.
        width = height = 0;
        return false;
    }
    return true;
}

bool FrameDecoder::Open(std::string_view base64Image) {
    // Reset first, so that every early return leaves nothing open for DecodeInto.
    kind = Kind::None;
    width = 0;
    height = 0;
    if (!DecodeBase64(base64Image, encoded))
        return false;
    // JPEG data begins with the SOI marker FF D8; PNG data begins with its signature, of which the
    // first four bytes are checked.
    if (StartsWith(encoded, {0xFF, 0xD8}))
        return OpenJpeg();
    if (StartsWith(encoded, {0x89, 'P', 'N', 'G'}))
        return OpenPng();
    return false;
}

bool FrameDecoder::DecodeInto(std::uint8_t* destination, std::size_t rowPitch) {
    // A pitch below Width() * 4 would make rows overlap. This check runs before the kind switch,
    // so it holds for both formats.
    if (destination == nullptr || rowPitch < static_cast<std::size_t>(width) * 4)
        return false;
    switch (kind) {
    case Kind::Jpeg:
        return DecodeJpegInto(destination, rowPitch);
    case Kind::Png:
        return DecodePngInto(destination, rowPitch);
    case Kind::None:
        break;
    }
    return false;
}

bool FrameDecoder::OpenJpeg() {
    int jpegWidth = 0;
    int jpegHeight = 0;
    int subsampling = 0;
    int colorspace = 0;
    // Only the header is parsed here; subsampling and colorspace are read but not used.
    if (!jpegDecoder || tjDecompressHeader3(jpegDecoder, encoded.data(), encoded.size(), &jpegWidth,
                                            &jpegHeight, &subsampling, &colorspace) != 0)
        return false;
    return Sized(Kind::Jpeg, jpegWidth, jpegHeight);
}

// The header is read again when decoding: a png_image cannot outlive the call that began it cheaply.
bool FrameDecoder::OpenPng() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, encoded.data(), encoded.size()))
        return false;
    // width and height stay in the struct after png_image_free, which releases libpng's internal
    // state.
    png_image_free(&image);
    return Sized(Kind::Png, static_cast<int>(image.width), static_cast<int>(image.height));
}

bool FrameDecoder::Sized(Kind openedKind, int imageWidth, int imageHeight) {
    // Rejects zero, negative and oversized sides before anything is recorded, so kind, width and
    // height change only together.
    if (imageWidth <= 0 || imageHeight <= 0 || imageWidth > MaxSide || imageHeight > MaxSide)
        return false;
    kind = openedKind;
    width = imageWidth;
    height = imageHeight;
    return true;
}

bool FrameDecoder::DecodeJpegInto(std::uint8_t* destination, std::size_t rowPitch) {
    // TJPF_BGRA writes four bytes per pixel with opaque alpha; the fast DCT and upsampling flags
    // trade some accuracy for speed.
    return tjDecompress2(jpegDecoder, encoded.data(), encoded.size(), destination, width,
                         static_cast<int>(rowPitch), height, TJPF_BGRA,
                         TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) == 0;
}

bool FrameDecoder::DecodePngInto(std::uint8_t* destination, std::size_t rowPitch) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, encoded.data(), encoded.size()))
        return false;
    // Asking for BGRA makes libpng convert gray, palette and RGB images, adding alpha where the
    // file has none.
    image.format = PNG_FORMAT_BGRA;
    // The size is compared with the one Open recorded, so a buffer sized from Width() and Height()
    // is not overrun by a different header.
    if (static_cast<int>(image.width) != width || static_cast<int>(image.height) != height ||
        !png_image_finish_read(&image, nullptr, destination, static_cast<png_int_32>(rowPitch), nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace Vantrel::Engine::Chromium
