// What the MS-DOS implementation files of the host layer share: the call
// of the system's function interrupt, and what the program's own
// critical-error handler noted.
#ifndef GONGWISE_PLATFORM_DOS_DOS_HOST_H
#define GONGWISE_PLATFORM_DOS_DOS_HOST_H

#include <cstdint>

#include "platform/host.h"

namespace host::dos {

// The registers of one function request, before and after it.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  bool carry = false;  // set: the request was refused, ax holds the answer
};

// Interrupt 21h with the registers; DS and ES stay the program's own.
inline void CallDos(Registers& r) {
  std::uint8_t carry = 0;
  asm volatile("int $0x21\n\tsetc %[carry]"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di), [carry] "=qm"(carry)
               :
               : "memory", "cc");
  r.carry = carry != 0;
}

inline std::uint16_t Function(std::uint8_t ah, std::uint8_t al = 0) {
  return static_cast<std::uint16_t>((ah << 8) | al);
}

// The program's offset of a byte or routine in its one segment.
template <typename T>
std::uint16_t OffsetOf(T* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The major version of the system, asked once at the takeover of device
// errors (function 30h); 2 for MS-DOS 2.x.
std::uint8_t MajorVersion();

// When the critical-error handler was called during the last request:
// true, with the reply for the condition it noted, which it forgets.
bool TakeCriticalError(Reply& reply);

// Notes the extended error of the request that just failed (function 59h
// from MS-DOS 3 on; none before).
void NoteExtendedError();

}  // namespace host::dos

#endif
