// Windows only: settings are values of HKEY_CURRENT_USER\SOFTWARE\Talvik\Pelto.
#include "platform/Settings.h"

#include "platform/win32/Win32.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Vantrel::Platform {
namespace {

constexpr const wchar_t* settingsKey = L"SOFTWARE\\Talvik\\Pelto";

// A settings value is a handful of characters; anything larger is not ours and is not read.
constexpr DWORD maxValueSize = 64 * 1024;

// The raw bytes and type of value `name`; nullopt when the key or the value cannot be read.
std::optional<std::vector<BYTE>> ReadValue(std::string_view name, DWORD& type) {
    if (name.empty())
        return std::nullopt;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, settingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring valueName = Win32::Widen(name);
    DWORD size = 0;
    std::optional<std::vector<BYTE>> bytes;
    if (::RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        size <= maxValueSize) {
        std::vector<BYTE> buffer(size);
        if (::RegQueryValueExW(key, valueName.c_str(), nullptr, &type, buffer.data(), &size) ==
            ERROR_SUCCESS) {
            buffer.resize(size);
            bytes = std::move(buffer);
        }
    }
    ::RegCloseKey(key);
    return bytes;
}

} // namespace

std::optional<std::string> ReadSetting(std::string_view name) {
    DWORD type = REG_NONE;
    const std::optional<std::vector<BYTE>> bytes = ReadValue(name, type);
    if (!bytes || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes->data()), bytes->size() / sizeof(wchar_t));
    // The stored string may or may not end in its terminating zero.
    text.resize(std::min(text.size(), text.find(L'\0')));
    return Win32::Narrow(text);
}

std::optional<std::uint32_t> ReadSettingNumber(std::string_view name) {
    // A 32-bit value whatever type it was written with, as the log's configuration has always been read.
    DWORD type = REG_NONE;
    const std::optional<std::vector<BYTE>> bytes = ReadValue(name, type);
    if (!bytes || bytes->size() != sizeof(std::uint32_t))
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes->data(), sizeof value);
    return value;
}

} // namespace Vantrel::Platform
