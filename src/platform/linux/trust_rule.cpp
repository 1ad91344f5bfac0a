// The trust rule. A name is trusted only where no account but the owner
// of what it names and root could have made it, or moved it there:
//
// - a symbolic link is followed when its directory belongs to the link's
//   owner or to root and no group or other may write it (a sticky one may
//   be written by all when the link has one name: only its owner can have
//   renamed it there), and the link is the run's own or root's, or leads
//   to its owner's own file;
// - an entry with more than one name (a hard link) is trusted when its
//   directory belongs to its owner or to root and no group or other may
//   write it; a sticky bit does not help, as it stops renames of others'
//   entries, not new names. A regular file that is only read is exempt;
// - a block device is never trusted; a FIFO or socket of another account,
//   and a terminal of another account, could hold the run and are refused.
//
// Against the kernel's protected_symlinks and _hardlinks: stricter, no group may write the
// directory; looser, an account's link in a sticky directory to its own file (re-checked as same).
#include "platform/linux/trust_rule.h"

namespace host::linux_host {

namespace {

bool MayBeWrittenByOthers(const struct stat& directory) {
  return (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// True when only `owner` and root could have made a name in the directory,
// or renamed an entry of `owner` into it (`renamed_only`: the entry has one
// name, so a new name of another account's entry is out of the question).
bool OnlyOwnerCouldName(const struct stat& directory, uid_t owner, bool renamed_only) {
  // Refused when the directory belongs to a third account.
  if (directory.st_uid != owner && directory.st_uid != 0) return false;
  // Allowed when nobody else may write the directory.
  if (!MayBeWrittenByOthers(directory)) return true;
  // Allowed in a sticky directory for a name that can only have been renamed.
  return renamed_only && (directory.st_mode & S_ISVTX) != 0;
}

Verdict JudgeLink(const EntryFacts& facts) {
  const struct stat& link = *facts.entry;
  if (facts.directory == nullptr) return Verdict::kNeedsDirectory;
  // Refused when another account could have put the link there.
  if (!OnlyOwnerCouldName(*facts.directory, link.st_uid, link.st_nlink <= 1)) {
    return Verdict::kRefused;
  }
  // Allowed when the link is the run's own or root's.
  if (link.st_uid == facts.user || link.st_uid == 0) return Verdict::kAllowed;
  if (facts.target == nullptr) return Verdict::kNeedsTarget;
  // Allowed when another account's link leads to that account's own file.
  return facts.target->st_uid == link.st_uid ? Verdict::kAllowed : Verdict::kRefused;
}

}  // namespace

Verdict JudgeEntry(const EntryFacts& facts) {
  const struct stat& entry = *facts.entry;
  if (S_ISLNK(entry.st_mode)) return JudgeLink(facts);
  // Allowed: a directory has one name.
  if (S_ISDIR(entry.st_mode)) return Verdict::kAllowed;
  // Refused: a block device, whoever owns it.
  if (S_ISBLK(entry.st_mode)) return Verdict::kRefused;
  const bool others = entry.st_uid != facts.user;
  // Refused: another account's FIFO, socket or terminal.
  if (others && (S_ISFIFO(entry.st_mode) || S_ISSOCK(entry.st_mode))) return Verdict::kRefused;
  if (others && S_ISCHR(entry.st_mode) && facts.terminal) return Verdict::kRefused;
  // Allowed: one name; a regular file only read.
  if (entry.st_nlink <= 1) return Verdict::kAllowed;
  if (S_ISREG(entry.st_mode) && facts.use == Use::kRead) return Verdict::kAllowed;
  if (facts.directory == nullptr) return Verdict::kNeedsDirectory;
  // Refused when another account could have made this name of it.
  return OnlyOwnerCouldName(*facts.directory, entry.st_uid, false) ? Verdict::kAllowed
                                                                   : Verdict::kRefused;
}

}  // namespace host::linux_host
