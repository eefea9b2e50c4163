// Base of the self-encoding (serialized) host-link records.
#pragma once

#include "wire/BinaryStreamBuf.h"
#include "wire/WireLayout.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace Vantrel::Pelto {

/// The two tables of record kinds: commands the host sends, events pelto sends.
enum class CmdDataTable : int { Command = 0, Event = 1 };

/// Window handle of a record that has not been given one.
constexpr std::uint64_t NoWindowHandle = std::numeric_limits<std::uint64_t>::max();

/// A record that encodes itself: fields back to back, little-endian, texts and lists as a count then the
/// items. The encoding is cached until a setter changes a field. Records are handled through shared pointers.
class SerializeCmdData {
public:
    SerializeCmdData() = default;
    SerializeCmdData(const SerializeCmdData&) = delete;
    SerializeCmdData& operator=(const SerializeCmdData&) = delete;
    virtual ~SerializeCmdData() = default;

    /// Returns the encoding, owned by the record and valid until the record changes or is destroyed;
    /// SerializedSize() is its length. Encodes again only when a field changed since the last call.
    /// Null when the record is too large for the wire (over 4 GiB).
    virtual const std::uint8_t* Serialize();

    /// Replaces the fields with those decoded from `size` bytes at `bytes`. Returns false, leaving the
    /// record unchanged, when `bytes` is null or the bytes end before the fields, a count included, do.
    /// Bytes after the last field are ignored.
    virtual bool Deserialize(const std::uint8_t* bytes, std::size_t size);

    /// Length of the encoding that Serialize() returned last.
    std::uint32_t SerializedSize() const { return serializedSize; }
    /// True while the cached encoding is out of date.
    bool IsDirty() const { return dirty; }

    std::uint64_t Hwnd() const { return hwnd; }
    void SetHwnd(std::uint64_t value) { Assign(hwnd, value); }

protected:
    // Stores `value` and marks the encoding out of date when it differs from the stored one.
    template <typename T, typename V> void Assign(T& field, V&& value) {
        if (field != value) {
            field = std::forward<V>(value);
            dirty = true;
        }
    }

    std::vector<std::uint8_t> buffer; // the last encoding; empty before the first Serialize()
    std::uint32_t serializedSize = 0;
    bool dirty = true;
    std::uint64_t hwnd = NoWindowHandle;

private:
    // Encoded length of the current fields.
    virtual std::size_t EncodedLength() const = 0;
    // Writes the fields in wire order; false when they do not fit.
    virtual bool WriteFields(BinaryStreamBuf& out) const = 0;
    // Reads the fields in wire order; on false the record must be unchanged.
    virtual bool ReadFields(BinaryStreamBuf& in) = 0;
};

/// A serialized record whose encoding follows the FieldSequence `Derived::fields`.
template <typename Derived> class SerializedRecord : public SerializeCmdData {
private:
    std::size_t EncodedLength() const override { return Derived::fields.EncodedSize(Self()); }
    bool WriteFields(BinaryStreamBuf& out) const override { return Derived::fields.Write(out, Self()); }
    bool ReadFields(BinaryStreamBuf& in) override {
        return Derived::fields.Read(in, static_cast<Derived&>(*this));
    }

    const Derived& Self() const { return static_cast<const Derived&>(*this); }
};

} // namespace Vantrel::Pelto
