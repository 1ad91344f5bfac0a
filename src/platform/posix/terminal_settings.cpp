// Terminal settings that the run changes (the pause prompt's keyboard, CON
// in binary mode), kept so that every way out gives them back: a close, the
// end of the process, and a signal that ends it.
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

}  // namespace

namespace host::posix {

void KeepTerminalSettings(int descriptor, const termios& saved) {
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

}  // namespace host::posix
