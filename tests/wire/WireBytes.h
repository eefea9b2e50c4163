// Builders for expected wire bytes, written independently of the encoders under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace Vantrel::Pelto::Testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes LittleEndian(std::uint64_t value, std::size_t width) {
    Bytes bytes;
    for (std::size_t i = 0; i < width; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

inline Bytes Le8(std::uint8_t value) {
    return {value};
}
inline Bytes Le32(std::uint32_t value) {
    return LittleEndian(value, 4);
}
inline Bytes Le64(std::uint64_t value) {
    return LittleEndian(value, 8);
}

/// The text's bytes without a terminator.
inline Bytes Raw(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

/// The text's bytes and a NUL.
inline Bytes Text(std::string_view text) {
    Bytes bytes = Raw(text);
    bytes.push_back(0);
    return bytes;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

} // namespace Vantrel::Pelto::Testing
