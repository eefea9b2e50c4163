// Linux only: the language from LC_ALL / LC_MESSAGES / LANG; nothing here is needed on Windows.
#include "platform/Locale.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace Vantrel::Platform {
namespace {

constexpr const char* fallbackLanguage = "en-US";

// The variable that decides the message language, in the order the C library consults them.
std::string_view LocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

// ASCII only: locale names are ASCII, and the C library's classification would depend on the locale.
bool IsLetters(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string WithCase(std::string_view text, bool upper) {
    std::string result(text);
    for (char& c : result) {
        if (upper && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!upper && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

} // namespace

std::string UserDefaultLanguage() {
    // language[_territory][.codeset][@modifier], for example ko_KR.UTF-8 or sr_RS@latin.
    std::string_view name = LocaleName();
    name = name.substr(0, name.find_first_of(".@"));
    const auto underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    const std::string_view country =
        underscore == std::string_view::npos ? std::string_view{} : name.substr(underscore + 1);

    if (language.size() < 2 || language.size() > 3 || !IsLetters(language)) {
        return fallbackLanguage; // also C and POSIX
    }
    if (underscore == std::string_view::npos) {
        return WithCase(language, false);
    }
    const bool validCountry =
        (country.size() == 2 && IsLetters(country)) || (country.size() == 3 && IsDigits(country));
    if (!validCountry) {
        return fallbackLanguage;
    }
    return WithCase(language, false) + "-" + WithCase(country, true);
}

} // namespace Vantrel::Platform
