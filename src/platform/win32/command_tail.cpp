// The command tail and the end of the process on a Windows host: the tail
// is the process's own command line behind the program name, as the
// caller wrote it (quotes and runs of blanks included), not the arguments
// rejoined.
#include <cstdlib>

#include "platform/win32/win32_host.h"

namespace host {

// The system keeps the command line itself; main's arguments are its
// rejoined words and are not needed.
std::size_t ReadCommandTail(int, char**, char* buffer, std::size_t capacity) {
  const char* p = GetCommandLineA();
  if (p == nullptr) return 0;
  // The program name: a quoted name runs to the closing quote, any other
  // to the first blank or tab. What follows it, leading blanks included,
  // is the tail.
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  std::size_t length = 0;
  for (; p[length] != '\0'; ++length) {
    if (length < capacity) buffer[length] = p[length];
  }
  return length;
}

void EndProcess(int exit_code) { std::exit(exit_code); }

}  // namespace host
