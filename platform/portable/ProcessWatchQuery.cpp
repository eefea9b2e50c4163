// The polling half of the process watch, the same on every system.
#include "platform/ProcessWatch.h"

namespace Vantrel::Platform {

ProcessWatch::Outcome ProcessWatch::Query(ProcessStatus& status) const {
    status = {};
    const std::error_code error = QueryProcessStatus(pid, status);
    if (error == std::errc::no_such_process)
        return Outcome::NotFound;
    // A status that cannot be read (another user's process) says nothing; polling goes on.
    return !error && status.ended ? Outcome::Ended : Outcome::Running;
}

} // namespace Vantrel::Platform
