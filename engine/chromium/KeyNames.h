// DOM names of keys as Chromium on Windows gives them: `code` from the scan code, `key` from the virtual key
// on a US layout (no keyboard layout exists here to ask).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantrel::Engine::Chromium {

/// The DOM code of a set-1 scan code with the extended-key flag, as Windows reports them in a key message;
/// empty for a scan code Windows has no code for.
std::string_view DomCodeOfScanCode(int scanCode, bool extended);

/// The DOM code of a virtual key, for key messages that carry no scan code; empty when there is none.
std::string_view DomCodeOfVirtualKey(int virtualKey);

/// The DOM key value of a virtual key with the Shift and Caps Lock state of `eventFlags`; "Unidentified"
/// for keys it does not know.
std::string DomKeyOfVirtualKey(int virtualKey, std::uint32_t eventFlags);

/// The DOM key location of a code (1 left, 2 right, 3 numeric keypad, else 0).
int DomLocationOfCode(std::string_view code);

} // namespace Vantrel::Engine::Chromium
