// The console on Linux: a standard handle is the console when it
// is a terminal. The interrupt key arrives as SIGINT and the quit key as
// SIGQUIT; both are blocked for the run, so neither ends it. SIGTERM and
// SIGHUP still end it, and the stop signals stop it, but only after the
// terminal settings the run changed are given back (terminal_settings.cpp);
// a hang-up while the pause prompt waits is the end of its input.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/linux_host.h"

namespace {

// Blocks both signals in one request.
void BlockSignals(int first, int second) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, first);
  sigaddset(&signals, second);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

namespace host {

bool IsConsole(StandardHandle handle) {
  return isatty(handle == StandardHandle::kInput ? STDIN_FILENO : STDOUT_FILENO) == 1;
}

void WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written <= 0) return;  // ignored: console text never fails the run
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Blocked, not ignored: one request, and nothing to give back. They are
// not unblocked at the end, which would deliver a key pressed during the
// run; the mask ends with the process.
void SwitchBreakCheckingOff() { BlockSignals(SIGINT, SIGQUIT); }
void RestoreBreakChecking() {}

// A device error here is a write to a pipe whose reader is gone, or a
// write beyond the file-size limit: each must come back as a failed or
// short write (a full disk), not kill the run. Both signals are blocked,
// in one request: the write then fails with EPIPE or EFBIG and the signal
// stays pending, never delivered. They are not unblocked at the end, which
// would deliver them: nothing is written after the end begins, and the
// mask ends with the process.
void TakeOverDeviceErrors() { BlockSignals(SIGPIPE, SIGXFSZ); }
void GiveBackDeviceErrors() {}

void DiscardTypedAhead() { tcflush(STDIN_FILENO, TCIFLUSH); }

void ReadKeyWithoutEcho() {
  struct termios saved = {};
  const bool have_settings = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_settings) {
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    // Flow control would take Ctrl-S and Ctrl-Q for itself; every key counts.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    linux_host::KeepTerminalSettings(STDIN_FILENO, saved, raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  linux_host::NoteWaitingForKey(true);
  unsigned char key = 0;
  // End of input, an error or a hang-up ends the wait too.
  while (!linux_host::HungUp() && read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  linux_host::NoteWaitingForKey(false);
  if (have_settings) linux_host::GiveBackTerminalSettings(STDIN_FILENO, TCSANOW);
}

}  // namespace host
