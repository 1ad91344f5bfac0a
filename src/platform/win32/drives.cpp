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

std::string FullPathName(const char* name) {
  const DWORD needed = GetFullPathNameA(name, 0, nullptr, nullptr);
  if (needed == 0) return std::string();
  std::string full(needed, '\0');
  const DWORD length = GetFullPathNameA(name, needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::string();
  full.resize(length);
  return full;
}

}  // namespace

namespace host {

char GetCurrentDrive() {
  const DWORD needed = GetCurrentDirectoryA(0, nullptr);
  if (needed == 0) return kNoDrive;
  std::string current(needed, '\0');
  const DWORD length = GetCurrentDirectoryA(needed, current.data());
  if (length < 2 || length >= needed || current[1] != ':') return kNoDrive;
  const char letter = ToUpper(current[0]);
  return (letter >= 'A' && letter <= 'Z') ? letter : kNoDrive;
}

bool GetCurrentDirectory(char drive, std::string& directory) {
  drive = ToUpper(drive);
  if (drive < 'A' || drive > 'Z') return false;
  const char root[] = {drive, ':', '\\', '\0'};
  if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return false;
  // "X:" alone names the current directory of drive X: the process's own
  // for the current drive, the one the system remembers for any other.
  const char bare[] = {drive, ':', '\0'};
  const std::string full = FullPathName(bare);
  if (full.size() < 3 || ToUpper(full[0]) != drive || full[1] != ':' || full[2] != '\\') {
    return false;
  }
  directory = full.substr(3);
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  return true;
}

}  // namespace host
