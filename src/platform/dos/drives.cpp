// Drives on MS-DOS: the current drive (19h) and the current directory of
// a drive (47h), which the system gives without drive and leading
// backslash in a 64-byte buffer.
#include "platform/ascii.h"
#include "platform/dos/dos_host.h"

namespace {

constexpr std::size_t kDirectoryRoom = 64;

}  // namespace

namespace host {

char GetCurrentDrive() {
  dos::Registers r;
  r.ax = dos::Function(0x19);
  dos::CallDos(r);
  return static_cast<char>('A' + (r.ax & 0xFF));
}

bool GetCurrentDirectory(char drive, char* buffer, std::size_t capacity, std::size_t& length) {
  drive = ascii::ToUpper(drive);
  if (drive < 'A' || drive > 'Z') return false;
  char directory[kDirectoryRoom] = {};
  dos::Registers r;
  r.ax = dos::Function(0x47);
  r.dx = static_cast<std::uint16_t>(drive - 'A' + 1);
  r.si_memory = directory;
  dos::CallDos(r);
  Reply critical;
  if (dos::TakeCriticalError(critical) || r.carry) return false;
  length = 0;
  while (length < kDirectoryRoom && directory[length] != '\0') {
    if (length < capacity) buffer[length] = directory[length];
    ++length;
  }
  return true;
}

}  // namespace host
