// Screencast images (base64 JPEG or PNG, as the protocol delivers them) decoded to BGRA pixels.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Vantrel::Engine::Chromium {

/// Decodes base64 text into `out`, replacing its content but keeping its capacity; false on a character
/// outside the base64 alphabet or a bad length.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out);

/// Turns one encoded frame after another into BGRA pixels. Its buffers are kept between frames, so a stream
/// of frames of one size allocates nothing after the first.
class FrameDecoder {
public:
    FrameDecoder();
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    /// Decodes a base64 JPEG or PNG image (told apart by its first bytes) into Pixels(); false when it is
    /// neither or is damaged. The previous pixels are gone either way.
    bool Decode(std::string_view base64Image);

    /// Reads the header of a base64 JPEG or PNG image, so that Width() and Height() are its size before any
    /// pixel is decoded; false when it is neither, is damaged or is larger than a frame can be.
    bool Open(std::string_view base64Image);
    /// Decodes the opened image into `destination`: Height() rows of Width() BGRA pixels, `rowPitch` (at
    /// least Width() * 4) bytes apart. False when nothing is open or the image is damaged; the rows may then
    /// hold part of it.
    bool DecodeInto(std::uint8_t* destination, std::size_t rowPitch);

    /// BGRA pixels of the last decoded image, rows Width() * 4 bytes apart; a JPEG's are opaque, a PNG's
    /// keep its alpha, not premultiplied.
    const std::uint8_t* Pixels() const { return pixels.data(); }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    enum class Kind { None, Jpeg, Png };

    bool OpenJpeg();
    bool OpenPng();
    bool Sized(Kind openedKind, int imageWidth, int imageHeight);
    bool DecodeJpegInto(std::uint8_t* destination, std::size_t rowPitch);
    bool DecodePngInto(std::uint8_t* destination, std::size_t rowPitch);

    std::vector<std::uint8_t> encoded;
    std::vector<std::uint8_t> pixels;
    Kind kind = Kind::None;
    int width = 0;
    int height = 0;
    void* jpegDecoder; // a tjhandle, kept for the decoder's life
};

} // namespace Vantrel::Engine::Chromium
