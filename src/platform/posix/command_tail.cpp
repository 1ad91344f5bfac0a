// The command tail and the end of the process on a POSIX host: the tail is
// the arguments joined by single blanks.
#include <cstdlib>

#include "platform/posix/posix_host.h"

namespace {

int saved_argc = 0;
char** saved_argv = nullptr;

}  // namespace

namespace host {

void RememberArguments(int argc, char** argv) {
  saved_argc = argc;
  saved_argv = argv;
}

std::string ReadCommandTail() {
  std::string tail;
  for (int i = 1; i < saved_argc; ++i) {
    if (i > 1) tail.push_back(' ');
    tail.append(saved_argv[i]);
  }
  return tail;
}

void EndProcess(int exit_code) {
  posix::GiveBackAllTerminalSettings();
  std::exit(exit_code);
}

}  // namespace host
