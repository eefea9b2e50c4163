// UTF-8 <-> UTF-16 conversion for texts that cross between the wire, the engine and the host.
#pragma once

#include <string>
#include <string_view>

namespace Vantrel::Pelto {

/// Converts UTF-8 to UTF-16. Each ill-formed sequence (stray or missing continuation bytes, overlong forms,
/// surrogates, values past U+10FFFF) becomes one U+FFFD per maximal invalid part, as the engine does.
std::u16string Utf8ToUtf16(std::string_view text);

/// Converts UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace Vantrel::Pelto
