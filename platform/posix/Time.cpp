// Linux only: local time through localtime_r; nothing here is needed on Windows.
#include "platform/Time.h"

#include <ctime>

namespace Vantrel::Platform {

std::optional<CalendarTime> LocalCalendarTime(std::int64_t secondsSinceEpoch) {
    const auto moment = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    // localtime_r, unlike localtime, keeps no shared buffer, so log calls on several threads are safe.
    if (localtime_r(&moment, &local) == nullptr) {
        return std::nullopt;
    }
    return CalendarTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour,        local.tm_min,     local.tm_sec};
}

} // namespace Vantrel::Platform
