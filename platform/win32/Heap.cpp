// Windows only: the process heap decommits free pages by itself past its threshold, so there is nothing
// to count or to give back by hand.
#include "platform/Heap.h"

namespace Vantrel::Platform {

std::size_t FreeHeapBytes() {
    return 0;
}

void ReleaseFreeHeap() {}

} // namespace Vantrel::Platform
