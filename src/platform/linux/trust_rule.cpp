// The trust rule. A name is trusted only where no account but the owner
// of what it names and root could have made it, or moved it there:
//
// - a symbolic link is followed when its directory belongs to the link's
//   owner or to root and no group or other may write it (a sticky one may
//   be written by all when the link has one name: only its owner can have
//   renamed it there), and the link is the run's own or root's, or leads
//   to its owner's own file;
// - a file that is written is written in place only where its directory
//   trusts it the same way, whatever its number of names: a count of names
//   read at one moment says nothing of the name the run used a moment
//   later. Elsewhere a file of one name is replaced by the run's own (its
//   old name removed, a new one created exclusively), and a file with a
//   second name is refused: removing a name the account may have made
//   would be harmless, but a second name there may also be the sysop's;
// - a file that is only read may have other names where they stand; any
//   other entry read with a second name is trusted only as a written one;
// - a block device is never trusted; a FIFO, socket or character device
//   of another account (its terminal, which could hold the run: a device
//   cannot be told a terminal without opening it) is refused.
//
// Against the kernel's protected_symlinks and _hardlinks: stricter, no group may write the
// directory; looser, an account's link in a sticky directory to its own file (re-checked as same).
#include "platform/linux/trust_rule.h"

namespace host::linux_host {

namespace {

constexpr Judgement kAllowed{};
constexpr Judgement kReplaced{Verdict::kReplaced};
constexpr Judgement kNeedsDirectory{Verdict::kNeedsDirectory};
constexpr Judgement kNeedsTarget{Verdict::kNeedsTarget};

constexpr Judgement Refused(Reason reason) { return Judgement{Verdict::kRefused, reason}; }

// Why an account other than `owner` and root could have made a name in the
// directory, or renamed an entry of `owner` into it (`renamed_only`: the
// entry has one name, so a new name of another account's entry is out of
// the question); kNone when none could.
Reason WhyOthersCouldName(const struct stat& directory, uid_t owner, bool renamed_only) {
  if (directory.st_uid != owner && directory.st_uid != 0) return Reason::kThirdAccountsDirectory;
  if ((directory.st_mode & (S_IWGRP | S_IWOTH)) == 0) return Reason::kNone;
  // In a sticky directory only an entry's owner (and the directory's) may rename it.
  if (renamed_only && (directory.st_mode & S_ISVTX) != 0) return Reason::kNone;
  return Reason::kOthersMayWrite;
}

Judgement JudgeLink(const EntryFacts& facts) {
  const struct stat& link = *facts.entry;
  if (facts.directory == nullptr) return kNeedsDirectory;
  const Reason placed = WhyOthersCouldName(*facts.directory, link.st_uid, link.st_nlink <= 1);
  if (placed != Reason::kNone) return Refused(placed);
  // Allowed when the link is the run's own or root's.
  if (link.st_uid == facts.user || link.st_uid == 0) return kAllowed;
  if (facts.target == nullptr) return kNeedsTarget;
  // Allowed when another account's link leads to that account's own file.
  if (facts.target->st_uid == link.st_uid) return kAllowed;
  return Refused(Reason::kOthersLinkToOthersFile);
}

// What another account's entry could hold the run with.
Reason WhyItCouldHoldTheRun(const struct stat& entry, uid_t user) {
  if (entry.st_uid == user) return Reason::kNone;
  if (S_ISFIFO(entry.st_mode)) return Reason::kOthersFifo;
  if (S_ISSOCK(entry.st_mode)) return Reason::kOthersSocket;
  if (S_ISCHR(entry.st_mode)) return Reason::kOthersDevice;
  return Reason::kNone;
}

Judgement JudgeWritten(const struct stat& entry, const struct stat* directory) {
  if (directory == nullptr) return kNeedsDirectory;
  const bool one_name = entry.st_nlink <= 1;
  if (WhyOthersCouldName(*directory, entry.st_uid, one_name) == Reason::kNone) return kAllowed;
  return one_name ? kReplaced : Refused(Reason::kSeveralNames);
}

}  // namespace

Judgement JudgeEntry(const EntryFacts& facts) {
  const struct stat& entry = *facts.entry;
  if (S_ISLNK(entry.st_mode)) return JudgeLink(facts);
  // Allowed: a directory has one name.
  if (S_ISDIR(entry.st_mode)) return kAllowed;
  if (S_ISBLK(entry.st_mode)) return Refused(Reason::kBlockDevice);
  const Reason holding = WhyItCouldHoldTheRun(entry, facts.user);
  if (holding != Reason::kNone) return Refused(holding);
  if (facts.use == Use::kWrite) return JudgeWritten(entry, facts.directory);
  // Allowed when read: one name, or a regular file.
  if (entry.st_nlink <= 1 || S_ISREG(entry.st_mode)) return kAllowed;
  if (facts.directory == nullptr) return kNeedsDirectory;
  const Reason placed = WhyOthersCouldName(*facts.directory, entry.st_uid, false);
  return placed == Reason::kNone ? kAllowed : Refused(placed);
}

}  // namespace host::linux_host
