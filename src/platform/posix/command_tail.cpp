// The command tail and the end of the process on a POSIX host: the tail is
// the arguments joined by single blanks.
#include <cstdlib>

#include "platform/posix/posix_host.h"

namespace host {

std::string ReadCommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail.push_back(' ');
    tail.append(argv[i]);
  }
  return tail;
}

void EndProcess(int exit_code) {
  posix::RestoreTerminalModes();
  std::exit(exit_code);
}

}  // namespace host
