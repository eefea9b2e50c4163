// The token the host hands over for pages to read.
#pragma once

#include <string>

namespace Vantrel {

/// Replaces the process-wide token; any thread.
void SetAuthenticationToken(std::string token);

/// The current token, empty until the host set one; any thread.
std::string AuthenticationToken();

} // namespace Vantrel
