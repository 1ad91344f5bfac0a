// Whether a run may trust an entry on its way: one pure check, on status
// values alone, of whether an account other than the entry's owner and
// root could have put that name where it stands, and of what the run may
// then do with it. Every refusal names the clause that refused it.
#ifndef GONGWISE_PLATFORM_LINUX_TRUST_RULE_H
#define GONGWISE_PLATFORM_LINUX_TRUST_RULE_H

#include <sys/stat.h>
#include <sys/types.h>

namespace host::linux_host {

// What the run would do with the file the name leads to: read it (the
// status file) or write it (a notice). A link is followed either way.
enum class Use { kRead, kWrite };

// What the run knows of an entry, all of it from looks that open nothing
// for reading or writing. `directory` and `target` stay nullptr until they
// have been looked at; the check asks for them only where they matter.
struct EntryFacts {
  const struct stat* entry = nullptr;      // the entry itself, never followed
  const struct stat* directory = nullptr;  // the directory that holds it
  const struct stat* target = nullptr;     // what a link leads to
  uid_t user = 0;                          // the effective user of the run
  Use use = Use::kRead;
};

enum class Verdict {
  kAllowed,         // open it as it is (follow it, for a link)
  kReplaced,        // a notice another account could have named: make the name afresh
  kRefused,         // access denied, for the reason given
  kNeedsDirectory,  // decided by the directory that holds it: look at it, ask again
  kNeedsTarget,     // decided by what the link leads to: look at it, ask again
};

// The clause of the rule that refused an entry.
enum class Reason {
  kNone,
  kThirdAccountsDirectory,  // the directory belongs to neither the entry's owner nor root
  kOthersMayWrite,          // a group or others may write the directory
  kSeveralNames,            // a written file with a second name where others may name it
  kBlockDevice,             // a block device, whoever owns it
  kOthersFifo,              // another account's FIFO could hold the run
  kOthersSocket,            // another account's socket
  kOthersDevice,            // another account's character device (its terminal)
  kOthersLinkToOthersFile,  // another account's link to what is not its own
  kNameMoved,               // not the rule's: the name led elsewhere between the look and the open
};

struct Judgement {
  Verdict verdict = Verdict::kAllowed;
  Reason reason = Reason::kNone;
};

Judgement JudgeEntry(const EntryFacts& facts);

}  // namespace host::linux_host

#endif
