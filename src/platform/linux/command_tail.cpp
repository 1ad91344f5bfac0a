// The command tail and the end of the process on Linux: the tail is
// the arguments joined by single blanks.
#include <cstdlib>

#include "platform/linux/linux_host.h"

namespace host {

std::size_t ReadCommandTail(int argc, char** argv, char* buffer, std::size_t capacity) {
  std::size_t length = 0;
  const auto put = [&](char c) {
    if (length < capacity) buffer[length] = c;
    ++length;
  };
  for (int i = 1; i < argc; ++i) {
    if (i > 1) put(' ');
    for (const char* p = argv[i]; *p != '\0'; ++p) put(*p);
  }
  return length;
}

void EndProcess(int exit_code) {
  linux_host::GiveBackAllTerminalSettings();
  std::exit(exit_code);
}

}  // namespace host
