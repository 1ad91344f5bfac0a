// Alone in its file, so that a test program can link its own
// MemoryRequestGranted in place of this one.
#include "runtime/memory_requests.h"

bool MemoryRequestGranted(std::size_t) { return true; }
