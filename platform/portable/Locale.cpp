// The language tag rules both systems' locale names go through.
#include "platform/Locale.h"

#include <algorithm>

namespace Vantrel::Platform {
namespace {

constexpr const char* fallbackLanguage = "en-US";

// ASCII only: locale names are ASCII, and the C library's classification would depend on the locale.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsLetters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsLetter);
}

bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string WithCase(std::string_view text, bool upper) {
    std::string result(text);
    for (char& c : result) {
        if (IsLetter(c))
            c = static_cast<char>(upper ? (c & ~0x20) : (c | 0x20));
    }
    return result;
}

} // namespace

std::string LanguageTag(std::string_view language, std::optional<std::string_view> country) {
    if (language.size() < 2 || language.size() > 3 || !IsLetters(language))
        return fallbackLanguage; // also C and POSIX
    if (!country)
        return WithCase(language, false);
    const bool validCountry =
        (country->size() == 2 && IsLetters(*country)) || (country->size() == 3 && IsDigits(*country));
    if (!validCountry)
        return fallbackLanguage;
    return WithCase(language, false) + "-" + WithCase(*country, true);
}

} // namespace Vantrel::Platform
