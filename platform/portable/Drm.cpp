// Reading a DRM tree of cards as Linux sysfs lays it out. Windows has no such tree by default, but reads one
// that a test points the device layer at.
#include "platform/Drm.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace Vantrel::Platform {
namespace {

namespace fs = std::filesystem;

// sysfs writes ids as "0x8086\n" and memory sizes in decimal.
std::optional<std::uint64_t> ReadNumber(const fs::path& path, int base) {
    std::ifstream file(path);
    std::string text;
    if (!(file >> text)) {
        return std::nullopt;
    }
    std::string_view digits = text;
    if (base == 16 && (digits.starts_with("0x") || digits.starts_with("0X"))) {
        digits.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::uint32_t ReadId(const fs::path& path) {
    return static_cast<std::uint32_t>(ReadNumber(path, 16).value_or(0));
}

// The last component a sysfs link resolves to: the PCI address for "device", the driver's name for "driver".
std::string LinkTargetName(const fs::path& path) {
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    return error ? std::string() : target.filename().string();
}

std::optional<std::uint32_t> CardNumber(const std::string& name) {
    if (!name.starts_with("card") || name.size() == 4) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(name.data() + 4, last, number);
    return error == std::errc{} && end == last ? std::optional(number) : std::nullopt;
}

std::optional<DrmAdapter> ReadAdapter(const fs::path& card) {
    const fs::path device = card / "device";
    const auto vendor = ReadNumber(device / "vendor", 16);
    const auto product = ReadNumber(device / "device", 16);
    if (!vendor || !product) {
        return std::nullopt;
    }
    DrmAdapter adapter;
    adapter.card = card.filename().string();
    adapter.busId = LinkTargetName(device);
    adapter.driver = LinkTargetName(device / "driver");
    adapter.vendorId = static_cast<std::uint32_t>(*vendor);
    adapter.deviceId = static_cast<std::uint32_t>(*product);
    adapter.subsystemVendorId = ReadId(device / "subsystem_vendor");
    adapter.subsystemDeviceId = ReadId(device / "subsystem_device");
    adapter.revision = ReadId(device / "revision");
    adapter.videoMemoryBytes = ReadNumber(device / "mem_info_vram_total", 10).value_or(0);
    adapter.sharedMemoryBytes = ReadNumber(device / "mem_info_gtt_total", 10).value_or(0);
    return adapter;
}

} // namespace

std::vector<DrmAdapter> ListDrmAdapters(const std::string& root) {
    std::vector<std::pair<std::uint32_t, fs::path>> cards;
    std::error_code error;
    // Iterated by hand: the range-for increment throws where this one reports through `error`.
    for (fs::directory_iterator it(root, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (const auto number = CardNumber(it->path().filename().string())) {
            cards.emplace_back(*number, it->path());
        }
    }
    std::sort(cards.begin(), cards.end());
    std::vector<DrmAdapter> adapters;
    for (const auto& [number, path] : cards) {
        if (auto adapter = ReadAdapter(path)) {
            adapters.push_back(std::move(*adapter));
        }
    }
    return adapters;
}

} // namespace Vantrel::Platform
