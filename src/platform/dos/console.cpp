// The console, break checking and device errors on MS-DOS.
//
//   4400h  device information of handles 0 and 1: the console is a
//          character device marked as console input or console output
//   40h    console text through handle 1
//   3300h, 3301h  the break setting, saved, switched off and restored
//   35h, 25h      interrupt vectors 23h (break) and 24h (critical error),
//                 saved, taken over for the run and given back
//   0Dh    disk reset after a write-protected disk
//   0Ch, 07h      the pause prompt: typed-ahead keys discarded, then one
//                 key read without echo and without a break check
#include "platform/dos/dos_host.h"

extern "C" {
void CriticalErrorEntry();
void BreakEntry();
}

namespace {

using host::dos::CallDos;
using host::dos::Function;
using host::dos::Registers;

constexpr std::uint8_t kBreakVector = 0x23;
constexpr std::uint8_t kCriticalErrorVector = 0x24;
constexpr std::uint16_t kConsoleInputOrOutput = 0x03;

struct Vector {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  bool saved = false;
};

struct ConsoleState {
  Vector break_vector;
  Vector critical_error_vector;
  std::uint8_t break_setting = 0;
  bool break_saved = false;
  std::uint8_t major_version = 2;
};

ConsoleState state;

Vector GetVector(std::uint8_t number) {
  Vector vector;
  std::uint16_t segment = 0;
  Registers r;
  r.ax = Function(0x35, number);
  asm volatile("push %%es\n\tint $0x21\n\tmov %%es, %[segment]\n\tpop %%es"
               : "+a"(r.ax), "=b"(r.bx), [segment] "=r"(segment)
               :
               : "memory", "cc");
  vector.segment = segment;
  vector.offset = r.bx;
  vector.saved = true;
  return vector;
}

void SetVector(std::uint8_t number, std::uint16_t segment, std::uint16_t offset) {
  const std::uint16_t ax = Function(0x25, number);
  asm volatile("push %%ds\n\tmov %[segment], %%ds\n\tint $0x21\n\tpop %%ds"
               :
               : "a"(ax), "d"(offset), [segment] "r"(segment)
               : "memory", "cc");
}

std::uint16_t OwnSegment() {
  std::uint16_t segment = 0;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

void TakeVector(std::uint8_t number, Vector& saved, void (*entry)()) {
  saved = GetVector(number);
  SetVector(number, OwnSegment(), host::dos::OffsetOf(entry));
}

void GiveBackVector(std::uint8_t number, Vector& saved) {
  if (saved.saved) SetVector(number, saved.segment, saved.offset);
  saved.saved = false;
}

}  // namespace

namespace host {

namespace dos {

std::uint8_t MajorVersion() { return state.major_version; }

}  // namespace dos

bool IsConsole(StandardHandle handle) {
  Registers r;
  r.ax = Function(0x44, 0x00);
  r.bx = handle == StandardHandle::kInput ? 0 : 1;
  CallDos(r);
  if (r.carry) return false;
  return (r.dx & kDeviceIsCharacter) != 0 && (r.dx & kConsoleInputOrOutput) != 0;
}

void WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    Registers r;
    r.ax = Function(0x40);
    r.bx = 1;
    r.cx = static_cast<std::uint16_t>(bytes.size());
    r.dx = dos::OffsetOf(bytes.data());
    CallDos(r);
    Reply ignored;
    dos::TakeCriticalError(ignored);
    if (r.carry || r.ax == 0) return;  // ignored: console text never fails the run
    bytes.remove_prefix(r.ax);
  }
}

void SwitchBreakCheckingOff() {
  Registers get;
  get.ax = Function(0x33, 0x00);
  CallDos(get);
  state.break_setting = static_cast<std::uint8_t>(get.dx & 0xFF);
  state.break_saved = true;
  Registers off;
  off.ax = Function(0x33, 0x01);
  off.dx = 0;
  CallDos(off);
  TakeVector(kBreakVector, state.break_vector, BreakEntry);
}

void RestoreBreakChecking() {
  GiveBackVector(kBreakVector, state.break_vector);
  if (!state.break_saved) return;
  Registers r;
  r.ax = Function(0x33, 0x01);
  r.dx = state.break_setting;
  CallDos(r);
  state.break_saved = false;
}

void TakeOverDeviceErrors() {
  Registers version;
  version.ax = Function(0x30);
  CallDos(version);
  const auto major = static_cast<std::uint8_t>(version.ax & 0xFF);
  state.major_version = major == 0 ? 1 : major;  // DOS 1 answers 0
  TakeVector(kCriticalErrorVector, state.critical_error_vector, CriticalErrorEntry);
}

void GiveBackDeviceErrors() { GiveBackVector(kCriticalErrorVector, state.critical_error_vector); }

void ResetDisks() {
  Registers r;
  r.ax = Function(0x0D);
  CallDos(r);
}

void DiscardTypedAhead() {
  Registers r;
  r.ax = Function(0x0C, 0x00);
  CallDos(r);
}

void ReadKeyWithoutEcho() {
  Registers r;
  r.ax = Function(0x07);
  CallDos(r);
  if ((r.ax & 0xFF) != 0) return;
  // An extended key: its second byte follows and is taken with it.
  Registers second;
  second.ax = Function(0x07);
  CallDos(second);
}

}  // namespace host
