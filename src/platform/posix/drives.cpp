// Drives on a POSIX host: the whole file system is drive C:, and the
// current directory of C: is the working directory.
#include <limits.h>
#include <unistd.h>

#include "platform/posix/posix_host.h"

namespace {

// The program never changes its working directory, so the system is asked
// once and the answer kept for every name resolved after it.
bool directory_known = false;
bool directory_usable = false;
std::string working_directory;

void AskForWorkingDirectory() {
  if (directory_known) return;
  directory_known = true;
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr || buffer[0] != '/') return;
  working_directory = buffer;
  directory_usable = true;
}

}  // namespace

namespace host {

char GetCurrentDrive() { return 'C'; }

bool GetCurrentDirectory(char drive, std::string& directory) {
  if (drive != 'C') return false;
  AskForWorkingDirectory();
  if (!directory_usable) return false;
  directory.clear();
  for (const char* p = working_directory.c_str() + 1; *p != '\0'; ++p) {
    directory.push_back(*p == '/' ? '\\' : *p);
  }
  return true;
}

namespace posix {

const std::string& WorkingDirectory() {
  AskForWorkingDirectory();
  return working_directory;
}

}  // namespace posix
}  // namespace host
