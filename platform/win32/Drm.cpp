// Windows only: there is no direct-rendering tree; the device layer lists its software adapter alone.
#include "platform/Drm.h"

namespace Vantrel::Platform {

const char* DefaultDrmRoot() {
    return "";
}

std::vector<DrmAdapter> ListDrmAdapters(const std::string&) {
    return {};
}

} // namespace Vantrel::Platform
