// The user's language preferences.
#pragma once

#include <string>

namespace Vantrel::Platform {

/// The user's default language as language-COUNTRY, for example "ko-KR"; only the language ("ko") when the
/// user's setting names no country, and "en-US" when it names no language (the C or POSIX locale).
std::string UserDefaultLanguage();

} // namespace Vantrel::Platform
