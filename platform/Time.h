// Calendar time of the machine's time zone.
#pragma once

#include <cstdint>
#include <optional>

namespace Vantrel::Platform {

/// A moment as a local calendar shows it.
struct CalendarTime {
    int year = 0;
    int month = 0; ///< 1..12
    int day = 0;   ///< 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

/// The local calendar time of a moment given in seconds since 1970-01-01 UTC; nullopt when it cannot be
/// converted. Safe to call from any thread.
std::optional<CalendarTime> LocalCalendarTime(std::int64_t secondsSinceEpoch);

} // namespace Vantrel::Platform
