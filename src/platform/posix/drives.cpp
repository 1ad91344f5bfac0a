// Drives on a POSIX host: the whole file system is drive C:, and the
// current directory of C: is the working directory.
#include <limits.h>
#include <unistd.h>

#include "platform/host.h"

namespace {

// The program never changes its working directory, so the system is asked
// once and the answer kept for every name resolved after it.
bool directory_known = false;
char known_directory[PATH_MAX];
std::size_t known_length = 0;

}  // namespace

namespace host {

char GetCurrentDrive() { return 'C'; }

bool GetCurrentDirectory(char drive, char* buffer, std::size_t capacity, std::size_t& length) {
  if (drive != 'C') return false;
  if (!directory_known) {
    char working[PATH_MAX];
    if (getcwd(working, sizeof working) == nullptr || working[0] != '/') return false;
    known_length = 0;
    for (const char* p = working + 1; *p != '\0'; ++p) {
      known_directory[known_length++] = *p == '/' ? '\\' : *p;
    }
    directory_known = true;
  }
  for (std::size_t i = 0; i < known_length && i < capacity; ++i) buffer[i] = known_directory[i];
  length = known_length;
  return true;
}

}  // namespace host
