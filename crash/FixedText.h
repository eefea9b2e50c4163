// Text built in storage the caller owns, without allocating: what a signal handler may use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Vantrel::Crash {

/// Appends to a caller's buffer and keeps it NUL-terminated; what does not fit is cut off.
class FixedText {
public:
    FixedText(char* storage, std::size_t capacity);

    FixedText& Add(std::string_view text);
    FixedText& AddDecimal(std::int64_t value);
    /// `value` in hexadecimal with a "0x" prefix.
    FixedText& AddHex(std::uint64_t value);

    std::string_view View() const { return {storage, size}; }
    const char* CString() const { return storage; }
    std::size_t Size() const { return size; }
    /// Drops everything after the first `length` characters.
    void Truncate(std::size_t length);

private:
    char* storage;
    std::size_t capacity;
    std::size_t size = 0;
};

/// Writes all of `text` to descriptor `fd`, going on after interruptions; false when it could not.
bool WriteAll(int fd, std::string_view text);

} // namespace Vantrel::Crash
