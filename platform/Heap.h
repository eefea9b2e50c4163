// The allocator's free memory: what it holds for reuse, and giving that back to the system.
#pragma once

#include <cstddef>

namespace Vantrel::Platform {

/// Bytes the allocator has freed but still holds (resident when they were touched); 0 where that cannot be
/// told. Any thread.
std::size_t FreeHeapBytes();

/// Gives the allocator's free pages back to the system, wherever they lie in the heap. Costs a walk of the
/// heap: for after a burst, not for every pass. Any thread.
void ReleaseFreeHeap();

} // namespace Vantrel::Platform
