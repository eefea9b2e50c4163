// Linux only: settings read from $XDG_CONFIG_HOME/Talvik/Pelto.conf; nothing here is needed on Windows.
#include "platform/Settings.h"

#include "platform/posix/Files.h"
#include "platform/posix/Xdg.h"

#include <charconv>

namespace Vantrel::Platform {
namespace {

// A settings file is a handful of lines; anything larger is not ours and is not read.
constexpr std::size_t maxSettingsFileSize = 64 * 1024;

std::optional<std::string> ReadSettingsFile() {
    std::optional<std::string> directory = Posix::XdgDirectory("XDG_CONFIG_HOME", ".config");
    if (!directory) {
        return std::nullopt;
    }
    return Posix::ReadWholeFile(*directory + "/Talvik/Pelto.conf", maxSettingsFileSize);
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Setting names compare like registry value names: without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// Lines are "Name=value"; blank lines, "#" comments and lines without "=" carry no setting.
// When a name appears twice the later line wins, as when a value is written again.
std::optional<std::string> FindSetting(std::string_view text, std::string_view name) {
    std::optional<std::string> found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        if (SameName(Trim(line.substr(0, equals)), name)) {
            found = std::string(Trim(line.substr(equals + 1)));
        }
    }
    return found;
}

std::optional<std::uint32_t> ParseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::string> ReadSetting(std::string_view name) {
    std::optional<std::string> text = ReadSettingsFile();
    if (!text || name.empty()) {
        return std::nullopt;
    }
    return FindSetting(*text, name);
}

std::optional<std::uint32_t> ReadSettingNumber(std::string_view name) {
    std::optional<std::string> text = ReadSetting(name);
    if (!text) {
        return std::nullopt;
    }
    return ParseNumber(*text);
}

} // namespace Vantrel::Platform
