// The one place where the MS-DOS host enters the system: interrupt 21h,
// the extended error, the interrupt vectors, the BIOS video services and
// data area, the program segment prefix and the end of a DOS 1 program.
// dos_entry.cpp implements it for the .COM program, with the real
// interrupts; the tests link a simulated DOS in its place (tests/host/dos/sim/).
#ifndef GONGWISE_PLATFORM_DOS_DOS_ENTRY_H
#define GONGWISE_PLATFORM_DOS_DOS_ENTRY_H

#include <cstdint>

namespace host::dos {

// The registers of one request, before and after it. A request that
// names memory of the program (a path, a buffer, a text) carries the
// pointer itself: the entry puts its offset in DX (dx_memory) or SI
// (si_memory), so the same request also names memory on a machine whose
// pointers are wider than 16 bits.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  bool carry = false;  // set: the request was refused, ax holds the answer
  const void* dx_memory = nullptr;
  void* si_memory = nullptr;
};

// Interrupt 21h with the registers; DS and ES stay the program's own.
void EnterDos(Registers& r);

// Interrupt 21h, function 59h: the extended error of the last request
// that failed (MS-DOS 3 and later), in AX. Every other register the
// function changes is kept.
std::uint16_t EnterDosForExtendedError();

// An interrupt vector: the segment and offset of a handler.
struct Vector {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The program's own handlers, to be put into vectors 23h and 24h. The
// critical-error handler hands its registers to AnswerCriticalError
// (critical_error.cpp) and returns its answer to the system.
enum class OwnHandler : std::uint8_t { kBreak, kCriticalError };

Vector GetVector(std::uint8_t number);               // function 35h
void SetVector(std::uint8_t number, Vector vector);  // function 25h
Vector OwnHandlerVector(OwnHandler handler);

// Interrupt 10h, the BIOS video services, with AX, BX, CX and DX.
void EnterVideo(Registers& r);

// A byte of the BIOS data area, at segment 40h (the screen's columns in
// the word at 4Ah, its rows less one at 84h).
std::uint8_t ReadBiosDataByte(std::uint16_t offset);

// A byte of the program segment prefix (the command tail at 81h, the top
// of the program's memory block in the word at 02h).
std::uint8_t ReadPrefixByte(std::uint16_t offset);

// The segment that the program, its prefix and its stack share.
std::uint16_t ProgramSegment();

// The paragraphs of 16 bytes that the program needs from the start of its
// prefix: code, data, BSS (the string space among it) and the stack.
std::uint16_t ParagraphsNeeded();

// Ends the program in the way MS-DOS 1 understands (interrupt 20h with CS
// naming the prefix, which a .COM program's CS does).
[[noreturn]] void EndDos1Program();

// The byte the critical-error handler gives back to the system in AL for
// the condition it was called with: AH and DI as the system set them, and
// the attribute word of the device's header. Implemented by the host
// (critical_error.cpp); the handler of the .COM program calls it.
extern "C" std::uint8_t AnswerCriticalError(std::uint8_t ah, std::uint16_t di,
                                            std::uint16_t device_attributes);

}  // namespace host::dos

#endif
