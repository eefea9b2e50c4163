// The engine's cache folder, which one pelto process at a time may use.
#pragma once

#include "platform/FolderLock.h"

#include <string>

namespace Vantrel {

/// Locks `folder` into `lock` and returns it; when another pelto holds it, the first free folder next to
/// it ("<folder>-2" to "<folder>-8"). Empty (the engine then keeps its cache in memory) when `folder` is
/// empty or none can be locked.
std::string LockCacheFolder(const std::string& folder, Platform::FolderLock& lock);

} // namespace Vantrel
