// Drives on a Windows host: the system's own drive letters, each with the
// current directory the system keeps for it.
#include "platform/ascii.h"
#include "platform/win32/win32_host.h"

namespace {

using ascii::ToUpper;

// A current directory of the process that lies on no drive (a network
// path); no drive has a current directory under this character, so a
// relative name there is refused as on a drive that does not exist.
constexpr char kNoDrive = '@';

// Room for a path of the system; a longer one is taken as none.
constexpr DWORD kPathRoom = 32768;
char full_path[kPathRoom];

}  // namespace

namespace host {

char GetCurrentDrive() {
  const DWORD length = GetCurrentDirectoryA(kPathRoom, full_path);
  if (length < 2 || length >= kPathRoom || full_path[1] != ':') return kNoDrive;
  const char letter = ToUpper(full_path[0]);
  return (letter >= 'A' && letter <= 'Z') ? letter : kNoDrive;
}

bool GetCurrentDirectory(char drive, char* buffer, std::size_t capacity, std::size_t& length) {
  drive = ToUpper(drive);
  if (drive < 'A' || drive > 'Z') return false;
  const char root[] = {drive, ':', '\\', '\0'};
  if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return false;
  // "X:" alone names the current directory of drive X: the process's own
  // for the current drive, the one the system remembers for any other.
  const char bare[] = {drive, ':', '\0'};
  const DWORD full = GetFullPathNameA(bare, kPathRoom, full_path, nullptr);
  if (full < 3 || full >= kPathRoom || ToUpper(full_path[0]) != drive || full_path[1] != ':' ||
      full_path[2] != '\\') {
    return false;
  }
  const char* directory = full_path + 3;
  length = full - 3;
  if (length > 0 && directory[length - 1] == '\\') --length;
  for (std::size_t i = 0; i < length && i < capacity; ++i) buffer[i] = directory[i];
  return true;
}

}  // namespace host
