// Windows only: unpredictable numbers from the system's preferred random generator.
#include "platform/Random.h"

#include <windows.h>

#include <bcrypt.h>

namespace Vantrel::Platform {

std::uint32_t UnpredictableNumber() {
    std::uint32_t value = 0;
    // Cannot fail with the system's own generator and a valid buffer.
    ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    return value;
}

} // namespace Vantrel::Platform
