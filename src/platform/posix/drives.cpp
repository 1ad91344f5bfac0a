// Drives on a POSIX host: the whole file system is drive C:, and the
// current directory of C: is the working directory.
#include <limits.h>
#include <unistd.h>

#include "platform/host.h"

namespace {

// The program never changes its working directory, so the system is asked
// once and the answer kept for every name resolved after it.
bool directory_known = false;
std::string known_directory;

}  // namespace

namespace host {

char GetCurrentDrive() { return 'C'; }

bool GetCurrentDirectory(char drive, std::string& directory) {
  if (drive != 'C') return false;
  if (!directory_known) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr || buffer[0] != '/') return false;
    known_directory.clear();
    for (const char* p = buffer + 1; *p != '\0'; ++p) {
      known_directory.push_back(*p == '/' ? '\\' : *p);
    }
    directory_known = true;
  }
  directory = known_directory;
  return true;
}

}  // namespace host
