// Drives on a POSIX host: the whole file system is drive C:, and the
// current directory of C: is the working directory.
#include <limits.h>
#include <unistd.h>

#include "platform/host.h"

namespace host {

char GetCurrentDrive() { return 'C'; }

bool GetCurrentDirectory(char drive, std::string& directory) {
  if (drive != 'C') return false;
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr || buffer[0] != '/') return false;
  directory.clear();
  for (const char* p = buffer + 1; *p != '\0'; ++p) directory.push_back(*p == '/' ? '\\' : *p);
  return true;
}

}  // namespace host
