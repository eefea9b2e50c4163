// A record's wire layout, declared once next to its fields; its encoder, decoder, size and minimum are
// derived from that declaration.
//
// A fixed layout places each field at an offset, as the tables of docs/protocol.md do:
//     static constexpr FixedLayout layout{
//         "LoadUrlCmdData",
//         At(0, &LoadUrlCmdData::hwnd, "window handle"),
//         TextAt(8, &LoadUrlCmdData::url, "URL"),
//     };
// A FieldSequence lists the fields of a serialized record back to back, in wire order. Names and type words
// are those of the document, which tests/wire/ProtocolDocTest.cpp holds against these declarations.
#pragma once

#include "wire/IPCCmdDataHeader.h"
#include "wire/WireCodecs.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace Vantrel::Pelto {

/// One field: where it lives in the record, how it travels and its name in the protocol document.
/// `offset` counts from the start of the record in a fixed layout and is unused in a sequence.
template <typename Record, typename Codec> struct WireField {
    using Value = typename Codec::Value;

    std::size_t offset;
    Value Record::*member;
    Codec codec;
    std::string_view name;

    constexpr std::size_t End() const { return offset + codec.MinSize(); }
};

/// Bytes in a fixed layout that are written as zero and never read.
struct ReservedBytes {
    std::size_t offset;
    std::size_t width;

    constexpr std::size_t End() const { return offset + width; }
};

namespace WireLayoutDetail {

template <typename Record, typename Codec>
bool ReadField(BinaryStreamBuf& in, std::size_t base, Record& record, const WireField<Record, Codec>& field) {
    return in.Seek(base + field.offset) && field.codec.Read(in, record.*field.member);
}
template <typename Record> bool ReadField(BinaryStreamBuf&, std::size_t, Record&, const ReservedBytes&) {
    return true;
}

template <typename Record, typename Codec>
bool WriteField(BinaryStreamBuf& out, std::size_t base, const Record& record,
                const WireField<Record, Codec>& field) {
    return out.Seek(base + field.offset) && field.codec.Write(out, record.*field.member);
}
template <typename Record>
bool WriteField(BinaryStreamBuf&, std::size_t, const Record&, const ReservedBytes&) {
    return true; // the buffer starts out zero
}

template <typename Record, typename Codec>
std::size_t EncodedEnd(const Record& record, const WireField<Record, Codec>& field) {
    return field.offset + field.codec.Size(record.*field.member);
}
template <typename Record> std::size_t EncodedEnd(const Record&, const ReservedBytes& reserved) {
    return reserved.End();
}

} // namespace WireLayoutDetail

/// Fields at fixed offsets.
template <typename... Fields> struct FixedLayout {
    constexpr FixedLayout(std::string_view layoutName, Fields... layoutFields)
        : name(layoutName), fields(layoutFields...) {}

    std::string_view name;
    std::tuple<Fields...> fields;

    /// Bytes a payload needs before every field can be read (a NUL-ended text needs none of its own).
    constexpr std::size_t Minimum() const {
        return std::apply(
            [](const auto&... field) {
                return std::max({std::size_t{0}, field.End()...});
            },
            fields);
    }

    /// Bytes the record's fields take when written.
    template <typename Record> std::size_t EncodedSize(const Record& record) const {
        return std::apply(
            [&](const auto&... field) {
                return std::max({std::size_t{0}, WireLayoutDetail::EncodedEnd(record, field)...});
            },
            fields);
    }

    /// Reads the fields of the record that starts at `base`; false when the bytes end before Minimum().
    template <typename Record> bool ReadAt(BinaryStreamBuf& in, std::size_t base, Record& record) const {
        if (in.Size() < base || in.Size() - base < Minimum()) {
            return false;
        }
        return std::apply(
            [&](const auto&... field) {
                return (WireLayoutDetail::ReadField(in, base, record, field) && ...);
            },
            fields);
    }

    /// Writes the fields of the record that starts at `base` over zero bytes.
    template <typename Record>
    bool WriteAt(BinaryStreamBuf& out, std::size_t base, const Record& record) const {
        return std::apply(
            [&](const auto&... field) {
                return (WireLayoutDetail::WriteField(out, base, record, field) && ...);
            },
            fields);
    }
};

/// Fields back to back in the listed order.
template <typename... Fields> struct FieldSequence {
    constexpr FieldSequence(std::string_view sequenceName, Fields... sequenceFields)
        : name(sequenceName), fields(sequenceFields...) {}

    std::string_view name;
    std::tuple<Fields...> fields;

    /// Bytes every encoding has: the fixed-size fields and the counts.
    constexpr std::size_t FixedPart() const {
        return std::apply([](const auto&... field) { return (std::size_t{0} + ... + field.codec.MinSize()); },
                          fields);
    }

    template <typename Record> std::size_t EncodedSize(const Record& record) const {
        return std::apply(
            [&](const auto&... field) {
                return (std::size_t{0} + ... + field.codec.Size(record.*field.member));
            },
            fields);
    }

    template <typename Record> bool Write(BinaryStreamBuf& out, const Record& record) const {
        return std::apply(
            [&](const auto&... field) { return (field.codec.Write(out, record.*field.member) && ...); },
            fields);
    }

    /// Reads every field into a copy and stores them only when the whole record was present.
    template <typename Record> bool Read(BinaryStreamBuf& in, Record& record) const {
        return ReadThenStore(in, record, std::index_sequence_for<Fields...>{});
    }

private:
    template <typename Record, std::size_t... I>
    bool ReadThenStore(BinaryStreamBuf& in, Record& record, std::index_sequence<I...>) const {
        std::tuple<typename Fields::Value...> read;
        if (!(std::get<I>(fields).codec.Read(in, std::get<I>(read)) && ...)) {
            return false;
        }
        ((record.*std::get<I>(fields).member = std::move(std::get<I>(read))), ...);
        return true;
    }
};

/// A scalar at `offset`.
template <typename Record, WireScalar T>
constexpr auto At(std::size_t offset, T Record::*member, std::string_view name) {
    return WireField<Record, ScalarCodec<T>>{offset, member, {}, name};
}

/// A composite value at `offset`; the document names it by its type.
template <typename Record, HasWireLayout T> constexpr auto At(std::size_t offset, T Record::*member) {
    return WireField<Record, NestedCodec<T>>{offset, member, {}, {}};
}

/// A NUL-ended text starting at `offset`.
template <typename Record>
constexpr auto TextAt(std::size_t offset, std::string Record::*member, std::string_view name) {
    return WireField<Record, NulTextCodec>{offset, member, {}, name};
}

/// A text field of `capacity` bytes at `offset`.
template <typename Record>
constexpr auto TextFieldAt(std::size_t offset, std::size_t capacity, std::string Record::*member,
                           std::string_view name) {
    return WireField<Record, TextFieldCodec>{offset, member, {capacity}, name};
}

/// `width` reserved bytes at `offset`.
constexpr ReservedBytes ReservedAt(std::size_t offset, std::size_t width) {
    return {offset, width};
}

/// A scalar or composite value in a sequence.
template <typename Record, WireScalar T> constexpr auto Item(T Record::*member, std::string_view name) {
    return WireField<Record, ScalarCodec<T>>{0, member, {}, name};
}
template <typename Record, HasWireLayout T> constexpr auto Item(T Record::*member, std::string_view name) {
    return WireField<Record, NestedCodec<T>>{0, member, {}, name};
}

/// A narrow text in a sequence.
template <typename Record> constexpr auto NarrowText(std::string Record::*member, std::string_view name) {
    return WireField<Record, NarrowTextCodec>{0, member, {}, name};
}

/// A wide text in a sequence.
template <typename Record> constexpr auto WideText(std::u16string Record::*member) {
    return WireField<Record, WideTextCodec>{0, member, {}, {}};
}

/// A count of type Count, then the items; `name` is what the count counts.
template <WireScalar Count, typename Record, HasWireLayout T>
constexpr auto List(std::vector<T> Record::*member, std::string_view name) {
    return WireField<Record, ListCodec<Count, T>>{0, member, {}, name};
}

/// A fixed record's payload of `size` bytes: its fields, zero where no field is.
template <typename Record> std::vector<std::uint8_t> EncodeFixed(const Record& record, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    auto out = BinaryStreamBuf::ForWriting(bytes);
    Record::layout.WriteAt(out, 0, record);
    return bytes;
}

/// A fixed record from its payload; empty when the payload is shorter than the layout's minimum.
template <typename Record> std::optional<Record> DecodeFixed(Payload payload) {
    auto in = BinaryStreamBuf::ForReading(payload);
    Record record;
    if (!Record::layout.ReadAt(in, 0, record)) {
        return std::nullopt;
    }
    return record;
}

} // namespace Vantrel::Pelto
