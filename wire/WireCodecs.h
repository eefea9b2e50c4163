// How one field's value travels: its size, its reader and writer, and the word the protocol document uses
// for its type. Every codec reads through the bounds-checked stream and fails rather than read past the end.
#pragma once

#include "wire/BinaryStreamBuf.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vantrel::Pelto {

/// A composite value: declares `static constexpr auto layout` (a FixedLayout, ipc/WireLayout.h).
template <typename T>
concept HasWireLayout = requires {
    T::layout.Minimum();
};

/// An integer, a flag (bool) or a float32.
template <WireScalar T> struct ScalarCodec {
    using Value = T;
    constexpr std::size_t MinSize() const { return sizeof(T); }
    constexpr std::size_t Size(const T&) const { return sizeof(T); }
    bool Read(BinaryStreamBuf& in, T& value) const { return in.Read(value); }
    bool Write(BinaryStreamBuf& out, const T& value) const { return out.Write(value); }
    std::string TypeName() const {
        if constexpr (std::same_as<T, bool>) {
            return "flag";
        } else if constexpr (std::same_as<T, float>) {
            return "float32";
        } else {
            return (std::signed_integral<T> ? "int" : "uint") + std::to_string(8 * sizeof(T));
        }
    }
};

/// A composite value laid out by its own FixedLayout, all of its bytes present.
template <HasWireLayout T> struct NestedCodec {
    using Value = T;
    constexpr std::size_t MinSize() const { return T::layout.Minimum(); }
    constexpr std::size_t Size(const T&) const { return MinSize(); }
    bool Read(BinaryStreamBuf& in, T& value) const {
        const std::size_t base = in.Position();
        return T::layout.ReadAt(in, base, value) && in.Seek(base + MinSize());
    }
    bool Write(BinaryStreamBuf& out, const T& value) const {
        const std::size_t base = out.Position();
        return T::layout.WriteAt(out, base, value) && out.Seek(base + MinSize());
    }
    std::string TypeName() const { return std::string(T::layout.name); }
};

/// Text ended by a NUL; the text runs to the end of the payload when the NUL is missing.
struct NulTextCodec {
    using Value = std::string;
    constexpr std::size_t MinSize() const { return 0; }
    std::size_t Size(const std::string& text) const { return text.size() + 1; }
    bool Read(BinaryStreamBuf& in, std::string& text) const { return in.ReadNulText(text); }
    bool Write(BinaryStreamBuf& out, const std::string& text) const { return out.WriteNulText(text); }
    std::string TypeName() const { return "text"; }
};

/// Text in a field of `capacity` bytes: at most capacity - 1 bytes and a NUL.
struct TextFieldCodec {
    using Value = std::string;
    std::size_t capacity;
    constexpr std::size_t MinSize() const { return capacity; }
    constexpr std::size_t Size(const std::string&) const { return capacity; }
    bool Read(BinaryStreamBuf& in, std::string& text) const { return in.ReadTextField(capacity, text); }
    bool Write(BinaryStreamBuf& out, const std::string& text) const {
        return out.WriteTextField(capacity, text);
    }
    std::string TypeName() const { return "text field " + std::to_string(capacity); }
};

/// uint32 byte count, then that many UTF-8 bytes.
struct NarrowTextCodec {
    using Value = std::string;
    constexpr std::size_t MinSize() const { return sizeof(std::uint32_t); }
    std::size_t Size(const std::string& text) const { return NarrowTextSize(text); }
    bool Read(BinaryStreamBuf& in, std::string& text) const { return in.ReadNarrowText(text); }
    bool Write(BinaryStreamBuf& out, const std::string& text) const { return out.WriteNarrowText(text); }
    std::string TypeName() const { return "narrow text"; }
};

/// uint32 byte count, then UTF-16LE code units.
struct WideTextCodec {
    using Value = std::u16string;
    constexpr std::size_t MinSize() const { return sizeof(std::uint32_t); }
    std::size_t Size(const std::u16string& text) const { return WideTextSize(text); }
    bool Read(BinaryStreamBuf& in, std::u16string& text) const { return in.ReadWideText(text); }
    bool Write(BinaryStreamBuf& out, const std::u16string& text) const { return out.WriteWideText(text); }
    std::string TypeName() const { return "wide text"; }
};

/// A count of type Count, then that many composite items.
template <WireScalar Count, HasWireLayout Item> struct ListCodec {
    using Value = std::vector<Item>;
    static constexpr NestedCodec<Item> item{};
    constexpr std::size_t MinSize() const { return sizeof(Count); }
    std::size_t Size(const Value& items) const { return sizeof(Count) + item.MinSize() * items.size(); }
    // The count is checked against the bytes present before anything is allocated for it.
    bool Read(BinaryStreamBuf& in, Value& items) const {
        Count count = 0;
        if (!in.Read(count) || count > in.Remaining() / item.MinSize()) {
            return false;
        }
        Value read(static_cast<std::size_t>(count));
        for (Item& one : read) {
            item.Read(in, one);
        }
        items = std::move(read);
        return true;
    }
    bool Write(BinaryStreamBuf& out, const Value& items) const {
        if (!out.Write(static_cast<Count>(items.size()))) {
            return false;
        }
        for (const Item& one : items) {
            if (!item.Write(out, one)) {
                return false;
            }
        }
        return true;
    }
    std::string TypeName() const {
        return "list of " + ScalarCodec<Count>{}.TypeName() + " " + item.TypeName();
    }
};

} // namespace Vantrel::Pelto
