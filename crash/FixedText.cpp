// Only async-signal-safe calls here: this runs inside the fatal-signal handler.
#include "crash/FixedText.h"

#include <cerrno>
#include <unistd.h>

namespace Vantrel::Crash {

// With capacity 0 the storage is never touched, and every Add keeps nothing.
FixedText::FixedText(char* text, std::size_t room) : storage(text), capacity(room) {
    if (capacity > 0)
        storage[0] = '\0';
}

FixedText& FixedText::Add(std::string_view text) {
    for (char character : text) {
        // One byte is always kept for the NUL: with capacity 8 at most 7 characters stay, and the
        // first character that does not fit ends the copy.
        if (size + 1 >= capacity)
            break;
        storage[size++] = character;
    }
    if (capacity > 0)
        storage[size] = '\0';
    return *this;
}

FixedText& FixedText::AddDecimal(std::int64_t value) {
    char digits[24];
    std::size_t count = 0;
    // Negated digit by digit, so that the smallest value does not overflow.
    const bool negative = value < 0;
    do {
        const std::int64_t digit = value % 10;
        // Example -25: -25 % 10 is -5, written as '5', and the value becomes -2; then '2' and 0;
        // the digits "52-" are read back as "-25".
        digits[count++] = static_cast<char>('0' + (negative ? -digit : digit));
        value /= 10;
    } while (value != 0);
    if (negative)
        digits[count++] = '-';
    // Digits were stored least significant first, so they are added back to front, each through
    // Add so truncation still applies.
    while (count > 0)
        Add(std::string_view(&digits[--count], 1));
    return *this;
}

FixedText& FixedText::AddHex(std::uint64_t value) {
    char digits[16];
    std::size_t count = 0;
    do {
        // Sixteen slots cover 64 bits; zero gives "0x0" because the loop runs once.
        digits[count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    Add("0x");
    while (count > 0)
        Add(std::string_view(&digits[--count], 1));
    return *this;
}

// A length at or past the current size changes nothing.
void FixedText::Truncate(std::size_t length) {
    if (length < size) {
        size = length;
        storage[size] = '\0';
    }
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        // An interrupted write is retried; a write of zero bytes counts as failure so the loop
        // cannot spin, and a partial write drops what was written and goes on.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace Vantrel::Crash
