// The command tail and the end of the process on MS-DOS: the tail stands
// in the program segment prefix at 81h, at most 127 bytes with its
// carriage return; the count byte at 80h is not used (the caller scans
// for the end).
#include "platform/dos/dos_host.h"

namespace {

constexpr std::uint16_t kTailOffset = 0x81;
constexpr std::uint16_t kTailRoom = 127;

}  // namespace

namespace host {

// The system keeps the command tail itself, in the program segment prefix.
std::size_t ReadCommandTail(int, char**, char* buffer, std::size_t capacity) {
  for (std::uint16_t i = 0; i < kTailRoom && i < capacity; ++i) {
    buffer[i] = static_cast<char>(dos::ReadPrefixByte(static_cast<std::uint16_t>(kTailOffset + i)));
  }
  return kTailRoom;
}

void EndProcess(int exit_code) {
  dos::Registers r;
  r.ax = dos::Function(0x4C, static_cast<std::uint8_t>(exit_code));
  dos::CallDos(r);
  for (;;) {
  }
}

}  // namespace host
