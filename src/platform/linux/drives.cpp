// Drives on Linux: the whole file system is drive C:, and the
// current directory of C: is the working directory.
#include <limits.h>
#include <unistd.h>

#include "platform/linux/linux_host.h"

namespace {

// The program never changes its working directory, so the system is asked
// once and the answer kept for every name resolved after it.
// It is kept in a buffer of its own: asking takes no memory. The small
// fields come first, and the record lies among the program's initialised
// data, whose pages the start of the run has touched already: a fresh
// page of zeros would fault twice, once when read and once when written.
struct WorkingDirectoryRecord {
  bool known = false;
  std::string_view path;
  char buffer[PATH_MAX];
};
__attribute__((section(".data.gongwise_working"))) WorkingDirectoryRecord working = {};

void AskForWorkingDirectory() {
  if (working.known) return;
  working.known = true;
  if (getcwd(working.buffer, sizeof working.buffer) == nullptr || working.buffer[0] != '/') return;
  working.path = working.buffer;
}

}  // namespace

namespace host {

char GetCurrentDrive() { return 'C'; }

bool GetCurrentDirectory(char drive, char* buffer, std::size_t capacity, std::size_t& length) {
  if (drive != 'C') return false;
  AskForWorkingDirectory();
  if (working.path.empty()) return false;
  // Without the leading separator, with backslashes.
  length = working.path.size() - 1;
  for (std::size_t i = 0; i < length && i < capacity; ++i) {
    const char c = working.path[i + 1];
    buffer[i] = c == '/' ? '\\' : c;
  }
  return true;
}

namespace linux_host {

std::string_view WorkingDirectory() {
  AskForWorkingDirectory();
  return working.path;
}

}  // namespace linux_host
}  // namespace host
