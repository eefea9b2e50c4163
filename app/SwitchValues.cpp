/*
 * Checks switch values with hand-written ASCII rules. IsLanguageList splits the text on ',' and
 * passes each piece to IsLanguageTag, which splits it on '-' and checks every subtag.
 */
#include "app/SwitchValues.h"

#include <algorithm>

namespace Vantrel {

namespace {

constexpr std::size_t MaxSubtagLength = 8;
constexpr std::size_t MaxPrintableLength = 1024;

bool IsAsciiLetter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

bool IsAsciiAlphanumeric(char character) {
    return IsAsciiLetter(character) || (character >= '0' && character <= '9');
}

// find gives npos for the last subtag, and min clamps it to the size. "ko-KR" passes. "e" fails
// because its first subtag is too short, "en-" fails on its empty subtag, and "x_y" fails on the
// '_'.
bool IsLanguageTag(std::string_view tag) {
    bool first = true;
    while (true) {
        const std::size_t end = std::min(tag.find('-'), tag.size());
        const std::string_view subtag = tag.substr(0, end);
        if (subtag.empty() || subtag.size() > MaxSubtagLength)
            return false;
        if (first ? subtag.size() < 2 || !std::all_of(subtag.begin(), subtag.end(), IsAsciiLetter)
                  : !std::all_of(subtag.begin(), subtag.end(), IsAsciiAlphanumeric))
            return false;
        if (end == tag.size())
            return true;
        tag.remove_prefix(end + 1);
        first = false;
    }
}

} // namespace

// Empty text, or an empty item as in "en,,fr" or "en,", is rejected, because IsLanguageTag refuses
// an empty tag.
bool IsLanguageList(std::string_view text) {
    while (true) {
        const std::size_t end = std::min(text.find(','), text.size());
        if (!IsLanguageTag(text.substr(0, end)))
            return false;
        if (end == text.size())
            return true;
        text.remove_prefix(end + 1);
    }
}

// Accepts bytes 0x20 to 0x7e only. Empty text passes, and 1024 characters is the longest allowed.
bool IsPrintableText(std::string_view text) {
    return text.size() <= MaxPrintableLength && std::all_of(text.begin(), text.end(), [](char character) {
               return character >= 0x20 && character < 0x7f;
           });
}

} // namespace Vantrel
