// Attaching to a pelto process, the same on every system; starting, waiting and killing are each system's
// own (posix/, win32/).
#include "sdk/PeltoProcess.h"

namespace Vantrel::Sdk {

PeltoProcess PeltoProcess::Attach(std::uint32_t attachedId) {
    PeltoProcess attached;
    attached.processId = attachedId;
    return attached;
}

} // namespace Vantrel::Sdk
