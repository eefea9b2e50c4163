/*
 * Implements the out-of-line members of the bounds-checked byte cursor: seeking, raw byte copies,
 * and four text encodings (length-prefixed UTF-8, length-prefixed UTF-16LE, NUL-ended, fixed-width
 * field). Each method compares against Remaining() before touching memory, and the two
 * length-prefixed readers put the position back to its saved mark when the count does not fit.
 * Writes store through `writable`, which is null for a stream made by ForReading.
 */
#include "wire/BinaryStreamBuf.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace Vantrel::Pelto {

bool BinaryStreamBuf::Seek(std::size_t offset) {
    // An offset equal to length is allowed and leaves the cursor at the end, where Remaining() is
    // 0.
    if (offset > length) {
        return false;
    }
    position = offset;
    return true;
}

bool BinaryStreamBuf::WriteBytes(const void* bytes, std::size_t count) {
    if (writable == nullptr || Remaining() < count) {
        return false;
    }
    // Skipping the copy for zero bytes keeps memcpy from being handed the data pointer of an empty
    // view, which may be null.
    if (count != 0) {
        std::memcpy(writable + position, bytes, count);
    }
    position += count;
    return true;
}

bool BinaryStreamBuf::ReadNarrowText(std::string& text) {
    const std::size_t mark = position;
    std::uint32_t count = 0;
    // The count is checked against the bytes present before anything is allocated for it.
    if (!Read(count) || Remaining() < count) {
        // Restoring the mark undoes the four bytes the count consumed, so a failed read leaves the
        // position where it was.
        position = mark;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(start + position), count);
    position += count;
    return true;
}

bool BinaryStreamBuf::WriteNarrowText(std::string_view text) {
    // The whole encoded size is checked up front, so the count is never written without its bytes;
    // for example "abc" needs 4 + 3 = 7 bytes.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() || Remaining() < NarrowTextSize(text)) {
        return false;
    }
    return Write(static_cast<std::uint32_t>(text.size())) && WriteBytes(text.data(), text.size());
}

bool BinaryStreamBuf::ReadWideText(std::u16string& text) {
    const std::size_t mark = position;
    std::uint32_t count = 0;
    if (!Read(count) || Remaining() < count) {
        position = mark;
        return false;
    }
    // The count is in bytes: a count of 5 gives two code units read from four bytes, and the odd
    // fifth byte is skipped below.
    std::u16string units(count / 2, u'\0');
    for (char16_t& unit : units) {
        unit = LoadLE<char16_t>(start + position);
        position += 2;
    }
    // Stepping over the odd trailing byte puts the cursor just past the whole prefixed block.
    position += count % 2;
    text = std::move(units);
    return true;
}

bool BinaryStreamBuf::WriteWideText(std::u16string_view text) {
    // The limit is max / 2 so that 2 * size still fits the uint32 byte count written next.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() / 2 || Remaining() < WideTextSize(text)) {
        return false;
    }
    // The prefix is a byte count, not a unit count: three code units write 6.
    Write(static_cast<std::uint32_t>(2 * text.size()));
    for (const char16_t unit : text) {
        Write(unit);
    }
    return true;
}

bool BinaryStreamBuf::ReadNulText(std::string& text) {
    const auto* first = start + position;
    const auto* last = start + length;
    const auto* nul = std::find(first, last, std::uint8_t{0});
    text.assign(first, nul);
    // When a NUL is found, the cursor moves one past it, so the terminator is consumed; for bytes
    // "ab\0c" read from 0 the text is "ab" and the position 3.
    position = nul == last ? length : static_cast<std::size_t>(nul - start) + 1;
    return true;
}

bool BinaryStreamBuf::WriteNulText(std::string_view text) {
    // The +1 is the NUL; checking both together means the text is never written without its
    // terminator.
    if (writable == nullptr || Remaining() < text.size() + 1) {
        return false;
    }
    return WriteBytes(text.data(), text.size()) && Write(std::uint8_t{0});
}

bool BinaryStreamBuf::ReadTextField(std::size_t width, std::string& text) {
    if (Remaining() < width) {
        return false;
    }
    const auto* first = start + position;
    // The text stops at the first NUL, but the cursor still advances by the full width below.
    text.assign(first, std::find(first, first + width, std::uint8_t{0}));
    position += width;
    return true;
}

bool BinaryStreamBuf::WriteTextField(std::size_t width, std::string_view text) {
    // A zero width is refused because there would be no room for the NUL.
    if (writable == nullptr || width == 0 || Remaining() < width) {
        return false;
    }
    // At most width - 1 bytes are kept: width 4 with "hello" keeps "hel".
    const std::size_t kept = std::min(text.size(), width - 1);
    if (kept != 0) {
        std::memcpy(writable + position, text.data(), kept);
    }
    // Zero-filling from the end of the text to the end of the field writes the terminator and
    // clears the rest; in the width-4 example this is one byte.
    std::memset(writable + position + kept, 0, width - kept);
    position += width;
    return true;
}

} // namespace Vantrel::Pelto
