// Checks of the switch values that pelto hands on to the engine.
#pragma once

#include <string_view>

namespace Vantrel {

/// A language tag or a comma-separated list of them, as "language" carries it ("ko-KR", "en-US,en"):
/// subtags of ASCII letters and digits, the first of 2 to 8 letters, each at most 8 characters.
bool IsLanguageList(std::string_view text);

/// Text of printable ASCII characters only, at most 1024 of them: what a user agent may be.
bool IsPrintableText(std::string_view text);

} // namespace Vantrel
