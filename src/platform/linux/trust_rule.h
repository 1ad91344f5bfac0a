// Whether a run may trust an entry on its way: one pure check, on status
// values alone, of whether an account other than the entry's owner and
// root could have put that name where it stands.
#ifndef GONGWISE_PLATFORM_LINUX_TRUST_RULE_H
#define GONGWISE_PLATFORM_LINUX_TRUST_RULE_H

#include <sys/stat.h>
#include <sys/types.h>

namespace host::linux_host {

// What the run would do with the file the name leads to: read it (the
// status file) or write it (a notice). A link is followed either way.
enum class Use { kRead, kWrite };

// What the run knows of an entry. `directory` and `target` stay nullptr
// until they have been looked at; the check asks for them only where they
// matter. `terminal` is known only once the entry is open.
struct EntryFacts {
  const struct stat* entry = nullptr;      // the entry itself, never followed
  const struct stat* directory = nullptr;  // the directory that holds it
  const struct stat* target = nullptr;     // what a link leads to
  bool terminal = false;                   // the entry is a terminal
  uid_t user = 0;                          // the effective user of the run
  Use use = Use::kRead;
};

enum class Verdict {
  kAllowed,
  kRefused,         // access denied
  kNeedsDirectory,  // decided by the directory that holds it: look at it, ask again
  kNeedsTarget,     // decided by what the link leads to: look at it, ask again
};

Verdict JudgeEntry(const EntryFacts& facts);

}  // namespace host::linux_host

#endif
