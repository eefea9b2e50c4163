// The operating-system version the surface code decides its backends by.
#pragma once

#include <cstdint>

namespace Vantrel::Platform {

struct OsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};

/// The Windows version numbers this system runs as; all zero when they cannot be read.
OsVersion GetOsVersion();

} // namespace Vantrel::Platform
