// Terminal settings that the run changes (the pause prompt's keyboard, CON
// in binary mode), kept so that every way out gives them back: a close, the
// end of the process, and a signal that ends it. The handlers of SIGTERM
// and SIGHUP are set when settings are first kept, so a run that changes
// none asks nothing of the signals; they stay to the end of the process.
#include <signal.h>
#include <termios.h>

#include "platform/posix/posix_host.h"

namespace {

struct KeptSettings {
  volatile sig_atomic_t in_use = 0;
  int descriptor = -1;
  struct termios saved = {};
};

// The prompt's standard input and one device open on the channel.
KeptSettings kept[4];

bool handlers_set = false;
volatile sig_atomic_t waiting_for_key = 0;
volatile sig_atomic_t hung_up = 0;

// Gives the terminal back, then lets the signal end the process as it
// would have: its default action, delivered when the handler returns. A
// hang-up while the prompt waits is the end of its input instead.
void EndOnSignal(int signal_number) {
  if (signal_number == SIGHUP && waiting_for_key != 0) {
    hung_up = 1;
    return;
  }
  host::posix::GiveBackAllTerminalSettings();
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  (void)raise(signal_number);
}

// A caller that ignores the signal (nohup) keeps it ignored.
void GiveBackTerminalBeforeEnding(int signal_number) {
  struct sigaction handler = {};
  handler.sa_handler = EndOnSignal;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = 0;  // no restart: a hang-up ends the prompt's read
  struct sigaction previous = {};
  if (sigaction(signal_number, &handler, &previous) == 0 && previous.sa_handler == SIG_IGN) {
    sigaction(signal_number, &previous, nullptr);
  }
}

}  // namespace

namespace host::posix {

void KeepTerminalSettings(int descriptor, const termios& saved) {
  if (!handlers_set) {
    handlers_set = true;
    GiveBackTerminalBeforeEnding(SIGTERM);
    GiveBackTerminalBeforeEnding(SIGHUP);
  }
  for (KeptSettings& slot : kept) {
    if (slot.in_use == 0) {
      slot.descriptor = descriptor;
      slot.saved = saved;
      slot.in_use = 1;  // written last: a signal handler sees a whole slot
      return;
    }
  }
}

void GiveBackTerminalSettings(int descriptor, int when) {
  for (KeptSettings& slot : kept) {
    if (slot.in_use != 0 && slot.descriptor == descriptor) {
      tcsetattr(slot.descriptor, when, &slot.saved);
      slot.in_use = 0;
    }
  }
}

// Only async-signal-safe calls: this runs inside the handlers of the
// signals that end the process. TCSANOW, since output may be held by
// Ctrl-S and a drain would never end.
void GiveBackAllTerminalSettings() {
  for (KeptSettings& slot : kept) {
    if (slot.in_use != 0) {
      tcsetattr(slot.descriptor, TCSANOW, &slot.saved);
      slot.in_use = 0;
    }
  }
}

void NoteWaitingForKey(bool waiting) { waiting_for_key = waiting ? 1 : 0; }

bool HungUp() { return hung_up != 0; }

}  // namespace host::posix
