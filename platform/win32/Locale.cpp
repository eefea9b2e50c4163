// Windows only: the user's default locale name ("ko-KR", "sr-Latn-RS", "es-419") as language-COUNTRY.
#include "platform/Locale.h"

#include "platform/win32/Win32.h"

namespace Vantrel::Platform {

std::string UserDefaultLanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = L"";
    if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0)
        return LanguageTag({}, std::nullopt);
    // language[-Script][-REGION][_sort]: the first subtag, and the last one as the region.
    std::string tag = Win32::Narrow(name);
    tag = tag.substr(0, tag.find('_'));
    const auto firstDash = tag.find('-');
    if (firstDash == std::string::npos)
        return LanguageTag(tag, std::nullopt);
    const std::string_view view(tag);
    return LanguageTag(view.substr(0, firstDash), view.substr(tag.rfind('-') + 1));
}

} // namespace Vantrel::Platform
