#include "engine/chromium/CallBudget.h"

namespace Vantrel::Engine::Chromium {

bool CallBudget::Admit(std::size_t size, Clock::time_point now) {
    if (now - windowStart >= std::chrono::seconds{1}) {
        windowStart = now;
        calls = 0;
        bytes = 0;
        refusedInWindow = 0;
    }
    // A single call larger than the whole budget still goes when it is the first of its second.
    if (calls >= callLimit || (calls > 0 && bytes + size > byteLimit)) {
        ++refusedInWindow;
        return false;
    }
    ++calls;
    bytes += size;
    return true;
}

} // namespace Vantrel::Engine::Chromium
