// Drives on Linux: the whole file system is drive C:, and the
// current directory of C: is the working directory.
#include <limits.h>
#include <unistd.h>

#include "platform/linux/linux_host.h"

namespace {

// The program never changes its working directory, so the system is asked
// once and the answer kept for every name resolved after it.
// It is kept in a buffer of its own: asking takes no memory.
bool directory_known = false;
char working_buffer[PATH_MAX];
std::string_view working_directory;

void AskForWorkingDirectory() {
  if (directory_known) return;
  directory_known = true;
  if (getcwd(working_buffer, sizeof working_buffer) == nullptr || working_buffer[0] != '/') return;
  working_directory = working_buffer;
}

}  // namespace

namespace host {

char GetCurrentDrive() { return 'C'; }

bool GetCurrentDirectory(char drive, char* buffer, std::size_t capacity, std::size_t& length) {
  if (drive != 'C') return false;
  AskForWorkingDirectory();
  if (working_directory.empty()) return false;
  // Without the leading separator, with backslashes.
  length = working_directory.size() - 1;
  for (std::size_t i = 0; i < length && i < capacity; ++i) {
    const char c = working_directory[i + 1];
    buffer[i] = c == '/' ? '\\' : c;
  }
  return true;
}

namespace linux_host {

std::string_view WorkingDirectory() {
  AskForWorkingDirectory();
  return working_directory;
}

}  // namespace linux_host
}  // namespace host
