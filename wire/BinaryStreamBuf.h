// The bounds-checked cursor every host-link record is read and written through.
#pragma once

#include "wire/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Vantrel::Pelto {

/// A position over a byte buffer. Every read and write is checked against the buffer's end: one that
/// does not fit fails, returns false and changes neither the position nor its output.
class BinaryStreamBuf {
public:
    /// A stream that only reads `bytes`; its writes fail.
    static BinaryStreamBuf ForReading(std::span<const std::uint8_t> bytes) {
        return BinaryStreamBuf(bytes.data(), nullptr, bytes.size());
    }
    /// A stream that writes into `bytes` and can read them back.
    static BinaryStreamBuf ForWriting(std::span<std::uint8_t> bytes) {
        return BinaryStreamBuf(bytes.data(), bytes.data(), bytes.size());
    }

    std::size_t Position() const { return position; }
    std::size_t Size() const { return length; }
    std::size_t Remaining() const { return length - position; }

    /// Moves to `offset`; false when it lies past the end.
    bool Seek(std::size_t offset);

    template <WireScalar T> bool Read(T& value) {
        if (Remaining() < sizeof(T)) {
            return false;
        }
        value = LoadLE<T>(start + position);
        position += sizeof(T);
        return true;
    }

    template <WireScalar T> bool Write(T value) {
        if (writable == nullptr || Remaining() < sizeof(T)) {
            return false;
        }
        StoreLE(writable + position, value);
        position += sizeof(T);
        return true;
    }

    /// Seek to `offset`, then Read / Write (fixed records name their fields by offset).
    template <WireScalar T> bool ReadAt(std::size_t offset, T& value) { return Seek(offset) && Read(value); }
    template <WireScalar T> bool WriteAt(std::size_t offset, T value) { return Seek(offset) && Write(value); }

    /// Narrow text: uint32 byte count, then that many UTF-8 bytes, no terminator.
    bool ReadNarrowText(std::string& text);
    bool WriteNarrowText(std::string_view text);

    /// Wide text: uint32 byte count L, then L bytes of UTF-16LE. An odd L keeps L / 2 code units.
    bool ReadWideText(std::u16string& text);
    bool WriteWideText(std::u16string_view text);

    /// Text ended by a NUL byte. A text with no NUL before the end of the buffer is taken up to the end.
    bool ReadNulText(std::string& text);
    /// The text's bytes and a NUL.
    bool WriteNulText(std::string_view text);

    /// Text in a field of `width` bytes: read up to the first NUL inside the field (or the whole field);
    /// written cut to width - 1 bytes, then NUL, the rest of the field zero.
    bool ReadTextField(std::size_t width, std::string& text);
    bool WriteTextField(std::size_t width, std::string_view text);

private:
    BinaryStreamBuf(const std::uint8_t* bytes, std::uint8_t* writableBytes, std::size_t size)
        : start(bytes), writable(writableBytes), length(size) {}

    bool WriteBytes(const void* bytes, std::size_t count);

    const std::uint8_t* start = nullptr;
    std::uint8_t* writable = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;
};

/// Encoded size of a narrow text.
constexpr std::size_t NarrowTextSize(std::string_view text) {
    return sizeof(std::uint32_t) + text.size();
}
/// Encoded size of a wide text.
constexpr std::size_t WideTextSize(std::u16string_view text) {
    return sizeof(std::uint32_t) + 2 * text.size();
}

} // namespace Vantrel::Pelto
