// The console, break checking and device errors on MS-DOS.
//
//   4400h  device information of handles 0 and 1: the console is a
//          character device marked as console input or console output
//   40h    console text through handle 1 when standard output is not
//          the console; on the console it goes to the screen (screen.cpp)
//   3300h, 3301h  the break setting, saved, switched off and restored
//   35h, 25h      interrupt vectors 23h (break) and 24h (critical error),
//                 saved, taken over for the run and given back
//   0Dh    disk reset after a write-protected disk
//   0Ch, 07h      the pause prompt: typed-ahead keys discarded, then one
//                 key read without echo and without a break check
#include "platform/dos/dos_host.h"

namespace {

using host::dos::CallDos;
using host::dos::Function;
using host::dos::OwnHandler;
using host::dos::Registers;
using host::dos::Vector;

constexpr std::uint8_t kBreakVector = 0x23;
constexpr std::uint8_t kCriticalErrorVector = 0x24;
constexpr std::uint16_t kConsoleInputOrOutput = 0x03;
constexpr std::uint16_t kConsoleOutput = 0x02;

struct SavedVector {
  Vector vector;
  bool saved = false;
};

struct ConsoleState {
  SavedVector break_vector;
  SavedVector critical_error_vector;
  std::uint8_t break_setting = 0;
  bool break_saved = false;
  std::uint8_t major_version = 2;
  bool output_on_screen = false;  // handle 1 is the console's output
};

ConsoleState state;

void TakeVector(std::uint8_t number, SavedVector& saved, OwnHandler handler) {
  saved.vector = host::dos::GetVector(number);
  saved.saved = true;
  host::dos::SetVector(number, host::dos::OwnHandlerVector(handler));
}

void GiveBackVector(std::uint8_t number, SavedVector& saved) {
  if (saved.saved) host::dos::SetVector(number, saved.vector);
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
  const bool character = (r.dx & kDeviceIsCharacter) != 0;
  if (handle == StandardHandle::kOutput) {
    state.output_on_screen = character && (r.dx & kConsoleOutput) != 0;
  }
  return character && (r.dx & kConsoleInputOrOutput) != 0;
}

void WriteStandardOutput(std::string_view bytes) {
  if (state.output_on_screen) {
    dos::WriteToScreen(bytes);
    return;
  }
  while (!bytes.empty()) {
    Registers r;
    r.ax = Function(0x40);
    r.bx = 1;
    r.cx = static_cast<std::uint16_t>(bytes.size());
    r.dx_memory = bytes.data();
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
  // A setting that cannot be learnt is left as it stands.
  if (!get.carry) {
    state.break_setting = static_cast<std::uint8_t>(get.dx & 0xFF);
    state.break_saved = true;
    Registers off;
    off.ax = Function(0x33, 0x01);
    off.dx = 0;
    CallDos(off);
  }
  TakeVector(kBreakVector, state.break_vector, OwnHandler::kBreak);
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
  TakeVector(kCriticalErrorVector, state.critical_error_vector, OwnHandler::kCriticalError);
}

void GiveBackDeviceErrors() { GiveBackVector(kCriticalErrorVector, state.critical_error_vector); }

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
