// The console on a POSIX host: a standard handle is the console when it
// is a terminal. The interrupt key arrives as SIGINT and the quit key as
// SIGQUIT; both are ignored for the run. SIGTERM and SIGHUP still end it,
// but only after the terminal settings the run changed are given back; a
// hang-up while the pause prompt waits is the end of its input.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_host.h"

namespace {

struct SavedAction {
  struct sigaction action = {};
  bool saved = false;
};

SavedAction saved_interrupt;
SavedAction saved_quit;

volatile sig_atomic_t waiting_for_key = 0;
volatile sig_atomic_t hung_up = 0;

void Ignore(int signal_number, SavedAction& saved) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  saved.saved = sigaction(signal_number, &ignore, &saved.action) == 0;
}

void Restore(int signal_number, SavedAction& saved) {
  if (saved.saved) sigaction(signal_number, &saved.action, nullptr);
  saved.saved = false;
}

// Gives the terminal back, then lets the signal end the process as it
// would have: its default action, delivered when the handler returns.
void EndOnSignal(int signal_number) {
  if (signal_number == SIGHUP && waiting_for_key != 0) {
    hung_up = 1;  // the prompt's read returns; the run ends as usual
    return;
  }
  host::posix::GiveBackAllTerminalSettings();
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

// A caller that ignores the signal (nohup) keeps it ignored.
void GiveBackTerminalBeforeEnding(int signal_number) {
  struct sigaction current = {};
  if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction handler = {};
  handler.sa_handler = EndOnSignal;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = 0;  // no restart: a hang-up ends the prompt's read
  sigaction(signal_number, &handler, nullptr);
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

// The handlers of SIGTERM and SIGHUP stay to the end of the process: they
// change nothing but the terminal settings, which every way out restores.
void SwitchBreakCheckingOff() {
  Ignore(SIGINT, saved_interrupt);
  Ignore(SIGQUIT, saved_quit);
  GiveBackTerminalBeforeEnding(SIGTERM);
  GiveBackTerminalBeforeEnding(SIGHUP);
}
void RestoreBreakChecking() {
  Restore(SIGINT, saved_interrupt);
  Restore(SIGQUIT, saved_quit);
}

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
    posix::KeepTerminalSettings(STDIN_FILENO, saved);
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    // Flow control would take Ctrl-S and Ctrl-Q for itself; every key counts.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  waiting_for_key = 1;
  unsigned char key = 0;
  // End of input, an error or a hang-up ends the wait too.
  while (hung_up == 0 && read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  waiting_for_key = 0;
  if (have_settings) posix::GiveBackTerminalSettings(STDIN_FILENO, TCSANOW);
}

}  // namespace host
