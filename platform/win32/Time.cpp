// Windows only: local calendar time through the C runtime's localtime_s.
#include "platform/Time.h"

#include <ctime>

namespace Vantrel::Platform {

std::optional<CalendarTime> LocalCalendarTime(std::int64_t secondsSinceEpoch) {
    const auto moment = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    if (localtime_s(&local, &moment) != 0)
        return std::nullopt;
    return CalendarTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour,        local.tm_min,     local.tm_sec};
}

} // namespace Vantrel::Platform
