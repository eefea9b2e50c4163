// The failure list is read from the environment once, on the first check, since Map asks on every paint;
// tests that change the variable reload it.
#include "render/gpu/FailureInjection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

namespace Vantrel::Gpu {
namespace {

// Indexed by FailurePoint's value in ShouldFail, so the order and the count of 17 must match the
// enum's.
constexpr std::array<std::string_view, 17> PointNames = {
    "create_factory",
    "adapter_desc",
    "create_device_default",
    "create_device_adapter",
    "create_device_hardware",
    "create_device_warp",
    "create_texture_staging",
    "create_texture_shared",
    "map",
    "load_module",
    "find_entry_point",
    "get_shared_handle",
    "create_d3d9",
    "get_render_target",
    "open_shared_texture",
    "copy",
    "reset_device",
};

// Indexed by Api; Dxgi takes no prefix.
constexpr std::array<std::string_view, 4> ApiPrefixes = {"", "d3d11", "d3d10", "d3d9"};

// All views point into FailureList::text. `text` is the whole trimmed entry, kept for reporting.
struct Entry {
    std::string_view text;
    std::string_view api; ///< empty: every interface
    std::string_view name;
    std::optional<std::uint32_t> index;
    bool wellFormed = true;
};

// Trims spaces only, not tabs. An all-space piece becomes empty.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// " d3d11/map : 2 " parses to api "d3d11", name "map" and index 2. "d3d12/map" and "/map" are not
// wellFormed, because the search skips the empty Dxgi prefix.
Entry ParseEntry(std::string_view text) {
    Entry entry{Trim(text), {}, Trim(text.substr(0, text.find(':'))), std::nullopt};
    if (const auto slash = entry.name.find('/'); slash != std::string_view::npos) {
        entry.api = Trim(entry.name.substr(0, slash));
        entry.name = Trim(entry.name.substr(slash + 1));
        entry.wellFormed =
            std::find(ApiPrefixes.begin() + 1, ApiPrefixes.end(), entry.api) != ApiPrefixes.end();
    }
    // "map:" and "map:x" keep an index of 0 but are not wellFormed, so ShouldFail never matches
    // them and UnknownFailurePoints reports them.
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view digits = Trim(text.substr(colon + 1));
        std::uint32_t index = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        entry.wellFormed = entry.wellFormed && !digits.empty() && error == std::errc{} &&
                           end == digits.data() + digits.size();
        entry.index = index;
    }
    return entry;
}

// The parsed variable. `empty` lets the checks of a normal run return without taking the lock.
class FailureList {
public:
    FailureList() { Read(); }

    // The whole reparse runs under the lock, so a concurrent check sees either the old list or the
    // new one.
    void Read() {
        const std::lock_guard hold(lock);
        const char* value = std::getenv(FailureVariable);
        text = value != nullptr ? value : "";
        entries.clear();
        std::string_view rest = text;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const Entry entry = ParseEntry(rest.substr(0, comma));
            // Empty pieces are dropped: "map,,copy," yields two entries.
            if (!entry.name.empty()) {
                entries.push_back(entry);
            }
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        // Set after the entries are rebuilt. A list that emptied sends later checks down the
        // lock-free path.
        empty = entries.empty();
    }

    // Calls `visit` with each non-empty entry.
    template <typename Visit> void ForEachEntry(Visit&& visit) {
        // The lock-free return for runs without the variable.
        if (empty.load()) {
            return;
        }
        const std::lock_guard hold(lock);
        for (const Entry& entry : entries) {
            visit(entry);
        }
    }

private:
    std::mutex lock;
    std::string text;           // guarded by lock
    std::vector<Entry> entries; // guarded by lock; views into text
    std::atomic<bool> empty{true};
};

// The static is built on the first call, which is when the variable is first read. Later changes
// need ReloadFailureList.
FailureList& List() {
    static FailureList list;
    return list;
}

} // namespace

// Every entry is visited, and any match fails. "d3d10/create_device_adapter:1" fails only a
// Direct3D 10.1 device on adapter 1, while "map" fails Map under every interface.
bool ShouldFail(FailurePoint point, std::uint32_t index, Api api) {
    const std::string_view name = PointNames[static_cast<std::size_t>(point)];
    const std::string_view prefix = ApiPrefixes[static_cast<std::size_t>(api)];
    bool fail = false;
    List().ForEachEntry([&](const Entry& entry) {
        // An entry without an index matches every index. One without a prefix matches every
        // interface, including Dxgi checks.
        fail =
            fail || (entry.wellFormed && entry.name == name && (entry.api.empty() || entry.api == prefix) &&
                     (!entry.index || *entry.index == index));
    });
    return fail;
}

// Collects both unknown names and well-known names with a bad prefix or index, each as its trimmed
// entry text.
std::vector<std::string> UnknownFailurePoints() {
    std::vector<std::string> unknown;
    List().ForEachEntry([&](const Entry& entry) {
        const bool known = std::find(PointNames.begin(), PointNames.end(), entry.name) != PointNames.end();
        if (!known || !entry.wellFormed) {
            unknown.emplace_back(entry.text);
        }
    });
    return unknown;
}

void ReloadFailureList() {
    List().Read();
}

} // namespace Vantrel::Gpu
