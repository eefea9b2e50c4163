// Linux only: numbers from getrandom; nothing here is needed on Windows.
#include "platform/Random.h"

#include <cerrno>
#include <chrono>
#include <sys/random.h>

namespace Vantrel::Platform {

std::uint32_t UnpredictableNumber() {
    std::uint32_t number = 0;
    ssize_t got = 0;
    do {
        got = getrandom(&number, sizeof number, 0);
    } while (got < 0 && errno == EINTR);
    // Only a kernel without getrandom (before 3.17) gets here; the clock is the best that is left.
    if (got != sizeof number)
        number = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return number;
}

} // namespace Vantrel::Platform
