// The entry of dos_entry.h for the .COM program: the real interrupts, the
// prefix and the program's one segment.
#include "platform/dos/dos_entry.h"

#include <cstddef>

extern "C" {
void CriticalErrorEntry();
void BreakEntry();
// Set by the linker (gongwise.ld): its address is the count.
extern char __paragraphs_needed[];
}

namespace {

// The program's offset of a byte or routine in its one segment.
template <typename T>
std::uint16_t OffsetOf(T* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace

namespace host::dos {

void EnterDos(Registers& r) {
  if (r.dx_memory != nullptr) r.dx = OffsetOf(r.dx_memory);
  if (r.si_memory != nullptr) r.si = OffsetOf(r.si_memory);
  std::uint8_t carry = 0;
  asm volatile("int $0x21\n\tsetc %[carry]"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di), [carry] "=qm"(carry)
               :
               : "memory", "cc");
  r.carry = carry != 0;
}

std::uint16_t EnterDosForExtendedError() {
  // Function 59h changes CX, DX, SI, DI, BP, DS and ES besides AX and BX.
  std::uint16_t ax = 0x5900;
  std::uint16_t bx = 0;
  asm volatile(
      "push %%bp\n\tpush %%ds\n\tpush %%es\n\tpush %%si\n\tpush %%di\n\t"
      "int $0x21\n\t"
      "pop %%di\n\tpop %%si\n\tpop %%es\n\tpop %%ds\n\tpop %%bp"
      : "+a"(ax), "+b"(bx)
      :
      : "cx", "dx", "memory", "cc");
  return ax;
}

Vector GetVector(std::uint8_t number) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x3500 | number);
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  asm volatile("push %%es\n\tint $0x21\n\tmov %%es, %[segment]\n\tpop %%es"
               : "+a"(ax), "=b"(offset), [segment] "=r"(segment)
               :
               : "memory", "cc");
  return Vector{segment, offset};
}

void SetVector(std::uint8_t number, Vector vector) {
  const auto ax = static_cast<std::uint16_t>(0x2500 | number);
  asm volatile("push %%ds\n\tmov %[segment], %%ds\n\tint $0x21\n\tpop %%ds"
               :
               : "a"(ax), "d"(vector.offset), [segment] "r"(vector.segment)
               : "memory", "cc");
}

Vector OwnHandlerVector(OwnHandler handler) {
  return Vector{ProgramSegment(), handler == OwnHandler::kBreak ? OffsetOf(BreakEntry)
                                                                : OffsetOf(CriticalErrorEntry)};
}

void EnterVideo(Registers& r) {
  // Some BIOSes change BP while scrolling.
  asm volatile("push %%bp\n\tint $0x10\n\tpop %%bp"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               :
               : "memory", "cc");
}

std::uint8_t ReadBiosDataByte(std::uint16_t offset) {
  std::uint8_t byte = 0;
  asm volatile("push %%es\n\tmov %[segment], %%es\n\tmovb %%es:(%[offset]), %[byte]\n\tpop %%es"
               : [byte] "=q"(byte)
               : [offset] "b"(offset), [segment] "r"(std::uint16_t{0x40})
               : "memory");
  return byte;
}

std::uint8_t ReadPrefixByte(std::uint16_t offset) {
  std::uint8_t byte = 0;
  asm volatile("movb (%[offset]), %[byte]" : [byte] "=q"(byte) : [offset] "b"(offset) : "memory");
  return byte;
}

std::uint16_t ProgramSegment() {
  std::uint16_t segment = 0;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

std::uint16_t ParagraphsNeeded() { return OffsetOf(__paragraphs_needed); }

void EndDos1Program() {
  asm volatile("int $0x20" ::: "memory");
  __builtin_unreachable();
}

}  // namespace host::dos
