// Chromium's network error numbers, looked up from the names the protocol reports.
#pragma once

#include <string>
#include <string_view>

namespace Vantrel::Engine::Chromium {

/// The generic failure, given for names the table does not know.
inline constexpr int NetErrorFailed = -2;
inline constexpr int NetErrorAborted = -3;
inline constexpr int NetErrorInvalidUrl = -300;

/// The number of an error text such as "net::ERR_CONNECTION_REFUSED" (the "net::" prefix is optional);
/// NetErrorFailed for an unknown or empty name.
int NetErrorCode(std::string_view errorText);

/// What a navigation to `url` that Page.navigate answered with `errorText` failed with. Chromium hands a
/// scheme it does not load itself ("foo:", "mailto:") to the system and answers "net::ERR_ABORTED", as for
/// a load that another one replaced; the load did fail, with "net::ERR_UNKNOWN_URL_SCHEME". Other answers
/// stay as they are.
std::string NavigationError(std::string_view url, std::string_view errorText);

} // namespace Vantrel::Engine::Chromium
