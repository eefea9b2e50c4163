#include "app/CacheFolder.h"

#include "log/Log.h"

namespace Vantrel {

namespace {

constexpr const char* Tag = "Vantrel::LockCacheFolder";
constexpr int MaxInstances = 8;

} // namespace

// Two engines in one profile corrupt its databases, so a second pelto started from the same folder (whose
// cache path is the same) takes a folder of its own.
std::string LockCacheFolder(const std::string& folder, Platform::FolderLock& lock) {
    if (folder.empty())
        return folder;
    for (int instance = 1; instance <= MaxInstances; ++instance) {
        const std::string candidate = instance == 1 ? folder : folder + "-" + std::to_string(instance);
        const std::error_code error = Platform::FolderLock::Acquire(candidate, lock);
        if (!error) {
            if (instance > 1)
                Log(LogLevel::Warning, Tag, "cache folder %s is in use by another pelto, using %s",
                    folder.c_str(), candidate.c_str());
            return candidate;
        }
        if (error != std::errc::resource_unavailable_try_again)
            Log(LogLevel::Warning, Tag, "cache folder %s cannot be locked, err %d", candidate.c_str(),
                error.value());
    }
    Log(LogLevel::Error, Tag, "no cache folder of %s is free; the cache stays in memory", folder.c_str());
    return {};
}

} // namespace Vantrel
