// Every request for run-time memory (string space for a text, the record
// and buffer of channel 1) is put to MemoryRequestGranted first. The
// program's own answer (memory_requests.cpp) grants each one; the fault
// tests' allocation probe links an answer of its own in its place, which
// refuses the requests it is told to, so that each request can be made to
// fail in turn.
#ifndef GONGWISE_RUNTIME_MEMORY_REQUESTS_H
#define GONGWISE_RUNTIME_MEMORY_REQUESTS_H

#include <cstddef>

bool MemoryRequestGranted(std::size_t bytes);

#endif
