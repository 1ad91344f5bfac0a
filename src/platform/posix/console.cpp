// The console on a POSIX host: a standard handle is the console when it
// is a terminal; the interrupt key arrives as SIGINT, which is ignored for
// the run; a closed pipe must not kill the run, so SIGPIPE is ignored too.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host.h"

namespace {

struct sigaction saved_interrupt;
bool interrupt_saved = false;

void Ignore(int signal_number, struct sigaction& saved, bool& was_saved) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  was_saved = sigaction(signal_number, &ignore, &saved) == 0;
}

void Restore(int signal_number, struct sigaction& saved, bool& was_saved) {
  if (was_saved) sigaction(signal_number, &saved, nullptr);
  was_saved = false;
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

void SwitchBreakCheckingOff() { Ignore(SIGINT, saved_interrupt, interrupt_saved); }
void RestoreBreakChecking() { Restore(SIGINT, saved_interrupt, interrupt_saved); }

// A device error here is a write to a pipe whose reader is gone, or a
// write beyond the file-size limit: each must come back as a failed or
// short write (a full disk), not kill the run. Both signals are blocked,
// in one request: the write then fails with EPIPE or EFBIG and the signal
// stays pending, never delivered. They are not unblocked at the end, which
// would deliver them: nothing is written after the end begins, and the
// mask ends with the process.
void TakeOverDeviceErrors() {
  sigset_t device_signals;
  sigemptyset(&device_signals);
  sigaddset(&device_signals, SIGPIPE);
  sigaddset(&device_signals, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &device_signals, nullptr);
}
void GiveBackDeviceErrors() {}

// The host keeps no per-request disk state that a reset would discard.
void ResetDisks() {}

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
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  unsigned char key = 0;
  (void)read(STDIN_FILENO, &key, 1);  // end of input or an error ends the wait too
  if (have_settings) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace host
