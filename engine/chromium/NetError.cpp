/*
 * Translates Chromium network error names to their numbers and adjusts the error reported when a
 * navigation fails. NetErrorCode looks a name up in a constant table, with or without its "net::"
 * prefix. NavigationError uses it to spot an aborted load. When the URL's scheme is not one
 * Chromium handles itself, it reports an unknown scheme instead.
 */
#include "engine/chromium/NetError.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

namespace Vantrel::Engine::Chromium {

namespace {

// The errors a page load can end with, with the numbers of Chromium's net_error_list.h.
constexpr std::pair<std::string_view, int> NetErrors[] = {
    {"ERR_FAILED", -2},
    {"ERR_ABORTED", -3},
    {"ERR_INVALID_ARGUMENT", -4},
    {"ERR_INVALID_HANDLE", -5},
    {"ERR_FILE_NOT_FOUND", -6},
    {"ERR_TIMED_OUT", -7},
    {"ERR_FILE_TOO_BIG", -8},
    {"ERR_UNEXPECTED", -9},
    {"ERR_ACCESS_DENIED", -10},
    {"ERR_NOT_IMPLEMENTED", -11},
    {"ERR_INSUFFICIENT_RESOURCES", -12},
    {"ERR_OUT_OF_MEMORY", -13},
    {"ERR_BLOCKED_BY_CLIENT", -20},
    {"ERR_NETWORK_CHANGED", -21},
    {"ERR_BLOCKED_BY_ADMINISTRATOR", -22},
    {"ERR_BLOCKED_BY_RESPONSE", -27},
    {"ERR_CLEARTEXT_NOT_PERMITTED", -29},
    {"ERR_BLOCKED_BY_CSP", -30},
    {"ERR_CONNECTION_CLOSED", -100},
    {"ERR_CONNECTION_RESET", -101},
    {"ERR_CONNECTION_REFUSED", -102},
    {"ERR_CONNECTION_ABORTED", -103},
    {"ERR_CONNECTION_FAILED", -104},
    {"ERR_NAME_NOT_RESOLVED", -105},
    {"ERR_INTERNET_DISCONNECTED", -106},
    {"ERR_SSL_PROTOCOL_ERROR", -107},
    {"ERR_ADDRESS_INVALID", -108},
    {"ERR_ADDRESS_UNREACHABLE", -109},
    {"ERR_SSL_CLIENT_AUTH_CERT_NEEDED", -110},
    {"ERR_TUNNEL_CONNECTION_FAILED", -111},
    {"ERR_SSL_VERSION_OR_CIPHER_MISMATCH", -113},
    {"ERR_CONNECTION_TIMED_OUT", -118},
    {"ERR_SOCKS_CONNECTION_FAILED", -120},
    {"ERR_PROXY_CONNECTION_FAILED", -130},
    {"ERR_NAME_RESOLUTION_FAILED", -137},
    {"ERR_NETWORK_ACCESS_DENIED", -138},
    {"ERR_ADDRESS_IN_USE", -147},
    {"ERR_CERT_COMMON_NAME_INVALID", -200},
    {"ERR_CERT_DATE_INVALID", -201},
    {"ERR_CERT_AUTHORITY_INVALID", -202},
    {"ERR_CERT_CONTAINS_ERRORS", -203},
    {"ERR_CERT_NO_REVOCATION_MECHANISM", -204},
    {"ERR_CERT_UNABLE_TO_CHECK_REVOCATION", -205},
    {"ERR_CERT_REVOKED", -206},
    {"ERR_CERT_INVALID", -207},
    {"ERR_CERT_WEAK_SIGNATURE_ALGORITHM", -208},
    {"ERR_CERT_NON_UNIQUE_NAME", -210},
    {"ERR_CERT_WEAK_KEY", -211},
    {"ERR_CERT_NAME_CONSTRAINT_VIOLATION", -212},
    {"ERR_CERT_VALIDITY_TOO_LONG", -213},
    {"ERR_CERTIFICATE_TRANSPARENCY_REQUIRED", -214},
    {"ERR_INVALID_URL", -300},
    {"ERR_DISALLOWED_URL_SCHEME", -301},
    {"ERR_UNKNOWN_URL_SCHEME", -302},
    {"ERR_INVALID_REDIRECT", -303},
    {"ERR_TOO_MANY_REDIRECTS", -310},
    {"ERR_UNSAFE_REDIRECT", -311},
    {"ERR_UNSAFE_PORT", -312},
    {"ERR_INVALID_RESPONSE", -320},
    {"ERR_INVALID_CHUNKED_ENCODING", -321},
    {"ERR_METHOD_NOT_SUPPORTED", -322},
    {"ERR_EMPTY_RESPONSE", -324},
    {"ERR_RESPONSE_HEADERS_TOO_BIG", -325},
    {"ERR_CONTENT_DECODING_FAILED", -330},
    {"ERR_HTTP2_PROTOCOL_ERROR", -337},
    {"ERR_CONTENT_LENGTH_MISMATCH", -354},
    {"ERR_INCOMPLETE_CHUNKED_ENCODING", -355},
    {"ERR_QUIC_PROTOCOL_ERROR", -356},
    {"ERR_INVALID_HTTP_RESPONSE", -370},
    {"ERR_HTTP_RESPONSE_CODE_FAILURE", -379},
    {"ERR_CACHE_MISS", -400},
    {"ERR_INSECURE_RESPONSE", -501},
    {"ERR_DNS_MALFORMED_RESPONSE", -800},
    {"ERR_DNS_TIMED_OUT", -803},
};

} // namespace

int NetErrorCode(std::string_view errorText) {
    // The prefix is optional, so "net::ERR_TIMED_OUT" and "ERR_TIMED_OUT" both give -7.
    if (errorText.starts_with("net::"))
        errorText.remove_prefix(5);
    const auto found = std::find_if(std::begin(NetErrors), std::end(NetErrors),
                                    [errorText](const auto& entry) { return entry.first == errorText; });
    // Matching is exact and case-sensitive; a name not in the table, or empty text, gives
    // NetErrorFailed.
    return found == std::end(NetErrors) ? NetErrorFailed : found->second;
}

std::string NavigationError(std::string_view url, std::string_view errorText) {
    // The schemes a page can be loaded from, or run in the page, without leaving Chromium.
    static constexpr std::string_view OwnSchemes[] = {"http",
                                                      "https",
                                                      "file",
                                                      "data",
                                                      "about",
                                                      "blob",
                                                      "filesystem",
                                                      "javascript",
                                                      "view-source",
                                                      "chrome",
                                                      "chrome-untrusted",
                                                      "devtools"};
    // Every error other than an abort passes through unchanged, in the form it arrived, with or
    // without the prefix.
    if (NetErrorCode(errorText) != NetErrorAborted)
        return std::string(errorText);
    // A URL without a colon yields an empty scheme, and the error is then kept.
    const std::size_t colon = url.find(':');
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    // Lowercased so that "HTTPS:" matches the list; tolower receives an unsigned char, which keeps
    // it defined for bytes above 127.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool own = std::find(std::begin(OwnSchemes), std::end(OwnSchemes), scheme) != std::end(OwnSchemes);
    // An aborted load with a scheme outside the list, such as "mailto:x", becomes
    // "net::ERR_UNKNOWN_URL_SCHEME". The result carries the prefix even when errorText did not.
    return own || scheme.empty() ? std::string(errorText) : "net::ERR_UNKNOWN_URL_SCHEME";
}

} // namespace Vantrel::Engine::Chromium
