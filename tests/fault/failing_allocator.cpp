// The memory requests of the allocation probe (the program linked with
// this file): the run-time's requests for string space and buffer memory
// (MemoryRequestGranted, in place of runtime/memory_requests.cpp) and the
// host layer's own allocations (the global allocation functions, in place
// of the library's). Every request of either kind is counted, in one
// sequence; GONGWISE_FAIL_ALLOCATION=N makes the Nth one fail, and
// GONGWISE_FAIL_ALLOCATION=N+ that one and every one after it. A failing
// run-time request is refused; a failing allocation throws std::bad_alloc,
// or gives a null pointer to a nothrow new, as an exhausted heap would.
// GONGWISE_COUNT_ALLOCATIONS=FILE writes the number of requests of the run
// to FILE when the process ends.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "runtime/memory_requests.h"

namespace {

struct Plan {
  unsigned long fail_from = 0;  // 0: never
  bool persistent = false;
};

unsigned long allocations = 0;

const Plan& ThePlan() {
  static const Plan plan = [] {
    Plan p;
    if (const char* setting = std::getenv("GONGWISE_FAIL_ALLOCATION")) {
      char* end = nullptr;
      p.fail_from = std::strtoul(setting, &end, 10);
      p.persistent = end != nullptr && *end == '+';
    }
    return p;
  }();
  return plan;
}

// True when this allocation is to fail.
bool CountAndDecide() {
  const Plan& plan = ThePlan();
  const unsigned long number = ++allocations;
  if (plan.fail_from == 0) return false;
  return plan.persistent ? number >= plan.fail_from : number == plan.fail_from;
}

void* Allocate(std::size_t size) {
  if (CountAndDecide()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (CountAndDecide()) return nullptr;
  const std::size_t align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size + align - 1) / align * align;
  return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

// Writes the count at the end of the process, without allocating.
struct CountReport {
  ~CountReport() {
    const char* file = std::getenv("GONGWISE_COUNT_ALLOCATIONS");
    if (file == nullptr) return;
    char digits[32];
    int length = 0;
    unsigned long value = allocations;
    do {
      digits[length++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    char text[33];
    for (int i = 0; i < length; ++i) text[i] = digits[length - 1 - i];
    text[length] = '\n';
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    (void)!write(fd, text, static_cast<std::size_t>(length) + 1);
    close(fd);
  }
} count_report;

}  // namespace

bool MemoryRequestGranted(std::size_t) { return !CountAndDecide(); }

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* p = AllocateAligned(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  void* p = AllocateAligned(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
