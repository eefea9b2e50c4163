// The user's language preferences.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Vantrel::Platform {

/// The user's default language as language-COUNTRY, for example "ko-KR"; only the language ("ko") when the
/// user's setting names no country, and "en-US" when it names no language (the C or POSIX locale).
std::string UserDefaultLanguage();

/// The tag "language-COUNTRY" in its usual letter case, "language" when no country is given, and "en-US"
/// when either part is not a language (2 or 3 letters) or a country (2 letters or 3 digits). Both systems'
/// locale names end up here, so they agree on every rule.
std::string LanguageTag(std::string_view language, std::optional<std::string_view> country);

} // namespace Vantrel::Platform
