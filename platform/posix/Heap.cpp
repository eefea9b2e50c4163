// Linux only: glibc's malloc, which gives back only the top of its heap by itself; the free pages below a
// chunk still in use stay resident until malloc_trim.
#include "platform/Heap.h"

#include <malloc.h>

namespace Vantrel::Platform {

std::size_t FreeHeapBytes() {
    return mallinfo2().fordblks;
}

void ReleaseFreeHeap() {
    malloc_trim(0);
}

} // namespace Vantrel::Platform
