// Terminal settings that the run changes (the pause prompt's keyboard, CON
// in binary mode), kept so that every way out gives them back: a close, the
// end of the process, and a signal that ends it. A stop (SIGTSTP, SIGTTIN,
// SIGTTOU) gives them back too, and SIGCONT takes the run's settings again.
// The handlers are set when settings are first kept, so a run that changes
// none asks nothing of the signals; they stay to the end of the process.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/linux_host.h"

namespace {

// What a slot holds, as the signal handlers see it.
enum SlotState : int {
  kFree = 0,
  kKept = 1,        // the run's settings are in force, or about to be
  kGivingBack = 2,  // the run is giving the caller's settings back itself
};

struct KeptSettings {
  volatile sig_atomic_t state = kFree;
  int descriptor = -1;
  struct termios saved = {};    // the caller's
  struct termios changed = {};  // the run's
};

// The prompt's standard input and one device open on the channel.
KeptSettings kept[4];

bool handlers_set = false;
volatile sig_atomic_t waiting_for_key = 0;
volatile sig_atomic_t hung_up = 0;

// Only a process in the terminal's foreground may set its modes; one in the
// background leaves them to the shell that has the terminal now. A
// terminal that is not the controlling one has no foreground to ask.
bool InForeground(int descriptor) {
  const pid_t group = tcgetpgrp(descriptor);
  return group < 0 ? errno == ENOTTY : group == getpgrp();
}

// The caller's settings, for a stop; the kept slots stay kept.
void GiveBackForStop() {
  for (KeptSettings& slot : kept) {
    if (slot.state != kFree && InForeground(slot.descriptor)) {
      tcsetattr(slot.descriptor, TCSANOW, &slot.saved);
    }
  }
}

// The run's settings again, after a stop. A run continued in the
// background takes them when it is back in the foreground: its next read
// or change of the terminal stops it until then, and SIGCONT comes again.
void TakeRunSettingsAgain() {
  for (KeptSettings& slot : kept) {
    if (slot.state == kKept && InForeground(slot.descriptor)) {
      tcsetattr(slot.descriptor, TCSANOW, &slot.changed);
    }
  }
}

void SetDefaultAction(int signal_number) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
}

// Gives the terminal back, then lets the signal end the process as it
// would have: its default action, delivered when the handler returns. A
// hang-up while the prompt waits is the end of its input instead, and
// returns having made no call that could change errno.
void EndOnSignal(int signal_number) {
  if (signal_number == SIGHUP && waiting_for_key != 0) {
    hung_up = 1;
    return;
  }
  host::linux_host::GiveBackAllTerminalSettings();
  SetDefaultAction(signal_number);
  (void)raise(signal_number);
}

void SetHandler(int signal_number, void (*action)(int), int flags) {
  struct sigaction handler = {};
  handler.sa_handler = action;
  sigemptyset(&handler.sa_mask);
  // A stop signal met inside a handler waits for its end.
  sigaddset(&handler.sa_mask, SIGTSTP);
  sigaddset(&handler.sa_mask, SIGTTIN);
  sigaddset(&handler.sa_mask, SIGTTOU);
  handler.sa_flags = flags;
  struct sigaction previous = {};
  // A caller that ignores the signal (nohup) keeps it ignored.
  if (sigaction(signal_number, &handler, &previous) == 0 && previous.sa_handler == SIG_IGN) {
    sigaction(signal_number, &previous, nullptr);
  }
}

// Gives the terminal back and stops as the signal's default action does;
// once continued, takes the run's settings again and goes on where the
// signal came. Stopping in the handler: its default action, unblocked,
// then raised. A process group without a parent in its session is not
// stopped by these signals; the raise then returns at once.
void StopOnSignal(int signal_number) {
  const int saved_errno = errno;
  GiveBackForStop();
  SetDefaultAction(signal_number);
  sigset_t stop_signal;
  sigemptyset(&stop_signal);
  sigaddset(&stop_signal, signal_number);
  sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
  (void)raise(signal_number);
  // Continued (SIGCONT's own handler has run, unless SIGCONT is ignored).
  sigprocmask(SIG_BLOCK, &stop_signal, nullptr);
  SetHandler(signal_number, StopOnSignal, SA_RESTART);
  TakeRunSettingsAgain();
  errno = saved_errno;
}

// Also after SIGSTOP, which no handler sees.
void ContinueOnSignal(int /*signal_number*/) {
  const int saved_errno = errno;
  TakeRunSettingsAgain();
  errno = saved_errno;
}

void SetHandlers() {
  // No restart: a hang-up ends the prompt's read.
  SetHandler(SIGTERM, EndOnSignal, 0);
  SetHandler(SIGHUP, EndOnSignal, 0);
  // A stop and its continuation are not a failure of the read or write
  // they came in.
  SetHandler(SIGTSTP, StopOnSignal, SA_RESTART);
  SetHandler(SIGTTIN, StopOnSignal, SA_RESTART);
  SetHandler(SIGTTOU, StopOnSignal, SA_RESTART);
  SetHandler(SIGCONT, ContinueOnSignal, SA_RESTART);
}

}  // namespace

namespace host::linux_host {

void KeepTerminalSettings(int descriptor, const termios& saved, const termios& changed) {
  if (!handlers_set) {
    handlers_set = true;
    SetHandlers();
  }
  for (KeptSettings& slot : kept) {
    if (slot.state == kFree) {
      slot.descriptor = descriptor;
      slot.saved = saved;
      slot.changed = changed;
      slot.state = kKept;  // written last: a signal handler sees a whole slot
      return;
    }
  }
}

void GiveBackTerminalSettings(int descriptor, int when) {
  for (KeptSettings& slot : kept) {
    if (slot.state != kFree && slot.descriptor == descriptor) {
      slot.state = kGivingBack;  // a SIGCONT meanwhile does not take the run's again
      tcsetattr(slot.descriptor, when, &slot.saved);
      slot.state = kFree;
    }
  }
}

// Only async-signal-safe calls: this runs inside the handlers of the
// signals that end the process. TCSANOW, since output may be held by
// Ctrl-S and a drain would never end.
void GiveBackAllTerminalSettings() {
  for (KeptSettings& slot : kept) {
    if (slot.state != kFree && InForeground(slot.descriptor)) {
      tcsetattr(slot.descriptor, TCSANOW, &slot.saved);
      slot.state = kFree;
    }
  }
}

void NoteWaitingForKey(bool waiting) { waiting_for_key = waiting ? 1 : 0; }

bool HungUp() { return hung_up != 0; }

}  // namespace host::linux_host
