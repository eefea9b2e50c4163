/*
 * Keeps one process-wide token behind a mutex, so setting and reading may happen from any thread;
 * the reader gets its own copy.
 */
#include "script/AuthenticationToken.h"

#include <mutex>

namespace Vantrel {

namespace {
std::mutex tokenLock;
std::string token;
} // namespace

void SetAuthenticationToken(std::string value) {
    std::lock_guard lock(tokenLock);
    token = std::move(value);
}

std::string AuthenticationToken() {
    std::lock_guard lock(tokenLock);
    return token;
}

} // namespace Vantrel
