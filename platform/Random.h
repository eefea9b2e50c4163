// Numbers nobody else on the machine can predict.
#pragma once

#include <cstdint>

namespace Vantrel::Platform {

/// A number from the system's cryptographic random source; never blocks once the system has booted.
std::uint32_t UnpredictableNumber();

} // namespace Vantrel::Platform
