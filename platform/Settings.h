// The current user's settings for this program: what HKCU\SOFTWARE\Talvik\Pelto holds on Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Vantrel::Platform {

/// The text of setting `name`; nullopt when the settings, or that setting, cannot be read.
/// Read afresh on every call, so a changed file (or environment) is seen at once.
std::optional<std::string> ReadSetting(std::string_view name);

/// Setting `name` as an unsigned 32-bit number, written in decimal or with a 0x prefix in hex;
/// nullopt when the setting is missing or is not such a number.
std::optional<std::uint32_t> ReadSettingNumber(std::string_view name);

} // namespace Vantrel::Platform
