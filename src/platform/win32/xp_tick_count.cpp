// The 32-bit Windows program starts on XP, which resolves every import of
// a program as it loads it and refuses to start one that names a function
// its KERNEL32 lacks. GetTickCount64 came with Vista. The program never
// calls it, but the thread library's timed waits do, and they come in with
// its mutex, which the C++ run-time's emergency pool for exceptions locks.
// The thread library's reference to that import is met here instead, so
// the program does not import it: the system's function where there is
// one, else the 32-bit count, which XP has.
#include "platform/win32/win32_host.h"

namespace {

using TickCounter = ULONGLONG(WINAPI*)();

ULONGLONG WINAPI TickCount64() {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return host::win32::TickCountFrom(kernel != nullptr ? GetProcAddress(kernel, "GetTickCount64")
                                                      : nullptr);
}

}  // namespace

ULONGLONG host::win32::TickCountFrom(FARPROC system_tick_count_64) {
  if (system_tick_count_64 == nullptr) return GetTickCount();
  return reinterpret_cast<TickCounter>(reinterpret_cast<void*>(system_tick_count_64))();
}

// The import's address slot, under the name the import library gives it.
extern "C" {
extern TickCounter gongwise_get_tick_count_64 __asm__("__imp__GetTickCount64@0");
TickCounter gongwise_get_tick_count_64 = TickCount64;
}
