// Linux only: there is no Windows version to read.
#include "platform/OsVersion.h"

namespace Vantrel::Platform {

// Every surface backend is available here, as on the newest Windows, so report that version.
OsVersion GetOsVersion() {
    return {10, 0, 22000};
}

} // namespace Vantrel::Platform
