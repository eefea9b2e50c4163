// Little-endian loads and stores of wire scalars, independent of the machine's byte order.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Vantrel::Pelto {

/// A value that travels as a fixed number of little-endian bytes: an integer, a bool (one byte,
/// non-zero is true) or a float (its IEEE-754 bits).
template <typename T>
concept WireScalar = std::integral<T> || std::same_as<T, float>;

/// Reads a T from the sizeof(T) bytes at `bytes`.
template <WireScalar T> constexpr T LoadLE(const std::uint8_t* bytes) {
    if constexpr (std::same_as<T, bool>) {
        return bytes[0] != 0;
    } else if constexpr (std::same_as<T, float>) {
        return std::bit_cast<float>(LoadLE<std::uint32_t>(bytes));
    } else {
        using U = std::make_unsigned_t<T>;
        U value = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) {
            value = static_cast<U>(value | static_cast<U>(static_cast<U>(bytes[i]) << (8 * i)));
        }
        return static_cast<T>(value);
    }
}

/// Writes `value` as sizeof(T) bytes at `bytes`.
template <WireScalar T> constexpr void StoreLE(std::uint8_t* bytes, T value) {
    if constexpr (std::same_as<T, bool>) {
        bytes[0] = value ? 1 : 0;
    } else if constexpr (std::same_as<T, float>) {
        StoreLE(bytes, std::bit_cast<std::uint32_t>(value));
    } else {
        using U = std::make_unsigned_t<T>;
        const auto bits = static_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(U); ++i) {
            bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
    }
}

} // namespace Vantrel::Pelto
