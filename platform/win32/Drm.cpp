// Windows only: there is no direct-rendering tree; unless a test names one, the device layer lists its
// software adapter alone.
#include "platform/Drm.h"

namespace Vantrel::Platform {

const char* DefaultDrmRoot() {
    return "";
}

} // namespace Vantrel::Platform
