// Linux: the kernel's DRM cards are listed in sysfs.
#include "platform/Drm.h"

namespace Vantrel::Platform {

const char* DefaultDrmRoot() {
    return "/sys/class/drm";
}

} // namespace Vantrel::Platform
