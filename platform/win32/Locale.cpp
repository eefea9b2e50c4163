// Windows only: the user's default locale name ("ko-KR", "sr-Latn-RS", "es-419") as language-COUNTRY.
#include "platform/Locale.h"

#include "platform/win32/Win32.h"

#include <algorithm>
#include <string_view>

namespace Vantrel::Platform {
namespace {

constexpr const char* fallbackLanguage = "en-US";

bool IsLetters(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string UserDefaultLanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = L"";
    if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0)
        return fallbackLanguage;
    // language[-Script][-REGION][_sort]: the first subtag and the last one when it is a region.
    std::string tag = Win32::Narrow(name);
    tag = tag.substr(0, tag.find('_'));
    const std::string language = tag.substr(0, tag.find('-'));
    if (language.size() < 2 || language.size() > 3 || !IsLetters(language))
        return fallbackLanguage; // also the invariant locale
    const auto lastDash = tag.rfind('-');
    if (lastDash == std::string::npos)
        return language;
    const std::string region = tag.substr(lastDash + 1);
    const bool validRegion =
        (region.size() == 2 && IsLetters(region)) || (region.size() == 3 && IsDigits(region));
    return validRegion ? language + "-" + region : language;
}

} // namespace Vantrel::Platform
