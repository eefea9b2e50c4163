// Linux only: the language from LC_ALL / LC_MESSAGES / LANG; nothing here is needed on Windows.
#include "platform/Locale.h"

#include <cstdlib>

namespace Vantrel::Platform {
namespace {

// The variable that decides the message language, in the order the C library consults them.
std::string_view LocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace

std::string UserDefaultLanguage() {
    // language[_territory][.codeset][@modifier], for example ko_KR.UTF-8 or sr_RS@latin.
    std::string_view name = LocaleName();
    name = name.substr(0, name.find_first_of(".@"));
    const auto underscore = name.find('_');
    if (underscore == std::string_view::npos)
        return LanguageTag(name, std::nullopt);
    return LanguageTag(name.substr(0, underscore), name.substr(underscore + 1));
}

} // namespace Vantrel::Platform
