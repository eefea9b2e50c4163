#include "render/gpu/StaleTextures.h"

#include "log/Log.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"

#include <charconv>
#include <optional>
#include <string>

namespace Vantrel::Gpu {

namespace {

constexpr char Tag[] = "Vantrel::Gpu::RemoveStaleSharedTextures";
constexpr std::string_view Prefix = "PeltoTexture-";
constexpr std::size_t HandleDigits = 16;

// The handle of a name of exactly our form, "/PeltoTexture-" and 16 lowercase hex digits.
std::optional<std::uint64_t> HandleOf(std::string_view name) {
    if (!name.starts_with("/") || !name.substr(1).starts_with(Prefix))
        return std::nullopt;
    name.remove_prefix(1 + Prefix.size());
    if (name.size() != HandleDigits || name.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t handle = 0;
    std::from_chars(name.data(), name.data() + name.size(), handle, 16);
    return handle;
}

} // namespace

std::vector<std::string> StaleSharedTextures(const std::vector<std::string>& names) {
    std::vector<std::string> stale;
    for (const std::string& name : names) {
        const std::optional<std::uint64_t> handle = HandleOf(name);
        if (!handle) {
            Log(LogLevel::Warning, "Vantrel::Gpu::StaleSharedTextures",
                "left alone: %s is not a texture name", name.c_str());
            continue;
        }
        const auto owner = static_cast<Platform::Pid>(*handle >> 32);
        // Any running owner keeps its textures, whatever its name: the SDK's tests and tools make textures in
        // processes of their own, and a pid taken over by another program only delays the sweep.
        if (owner != Platform::CurrentProcessId() && Platform::ProcessName(owner).empty())
            stale.push_back(name);
    }
    return stale;
}

int RemoveStaleSharedTextures() {
    int removed = 0;
    for (const std::string& name :
         StaleSharedTextures(Platform::SharedMemory::ListOwnNames(std::string(Prefix)))) {
        if (const std::error_code error = Platform::SharedMemory::Remove(name)) {
            Log(LogLevel::Warning, Tag, "could not remove %s, err %d", name.c_str(), error.value());
            continue;
        }
        Log(LogLevel::Info, Tag, "removed %s of an ended process", name.c_str());
        ++removed;
    }
    return removed;
}

} // namespace Vantrel::Gpu
