// What a run trusts on its way to a file: links, names made by hard
// links, devices, and files another account planted. What may be trusted
// is decided by the trust rule (trust_rule.h) from the status of the
// entry, of the directory that holds it and of what a link leads to;
// this file does the looking, on descriptors.
//
// An entry is opened as it is (never through a link: O_NOFOLLOW, and
// RESOLVE_NO_SYMLINKS for a whole path, without blocking) and decided on
// its descriptor before anything is read from it, written to it or changed
// on it. The directory that holds it is looked at only when the rule asks
// for it (an entry with more than one name). Only an entry that does not
// open so (a link; a FIFO without a reader, a socket) is looked at through
// a path descriptor (O_PATH), which reads, writes and opens nothing. What
// another account's link leads to is looked at that way first, then
// opened, and it must still be the same file. Each link is decided in
// every directory on the way and at the file itself.
//
// A path is opened whole with openat2 and RESOLVE_NO_SYMLINKS; only when
// a link stands on it is it walked one component at a time on
// descriptors, each link decided on the descriptor of the directory that
// holds it and on that of the link itself. A system without openat2, or
// one whose filter refuses it, takes the walk for every path; that is
// checked once, at the first answer that could be such a refusal. A
// create never goes through a link.
//
// A whole path needs one descriptor at a time (two to rewrite a file with
// more than one name); a walk holds the directory of each step beside the
// next one.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/linux_host.h"
#include "platform/linux/trust_rule.h"

namespace {

using host::linux_host::EntryFacts;
using host::linux_host::JudgeEntry;
using host::linux_host::Use;
using host::linux_host::Verdict;

constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kLookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// Links followed within one component, links in their targets included.
constexpr int kMaxLinks = 40;

// --- openat2, until it is known to be refused --------------------------------

enum class Openat2 { kUntried, kUsable, kRefused };
Openat2 openat2_state = Openat2::kUntried;

long CallOpenat2(const char* path, int flags, mode_t mode) {
#ifdef SYS_openat2
  struct open_how how = {};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  return syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
#else
  (void)path;
  (void)flags;
  (void)mode;
  errno = ENOSYS;
  return -1;
#endif
}

// The answers of a system that does not give openat2 (ENOSYS), of a
// filter that refuses it (EPERM, as systemd's SystemCallFilter= and
// container profiles answer), and of a kernel or filter that does not know
// its structure or flags (E2BIG, EINVAL).
bool RefusesOpenat2(int error) {
  return error == ENOSYS || error == EPERM || error == E2BIG || error == EINVAL;
}

// openat2 on a whole path. The first answer that could be openat2's own
// refusal (a file system may give EPERM or EINVAL too) is checked once,
// on the working directory itself, where no file system refuses anything;
// when openat2 is refused there, it is not asked again in the run. An
// answer of that check that says nothing of openat2 (no descriptor left)
// leaves the question for the next open.
int OpenWhole(const std::string& path, int flags, mode_t mode) {
  const long descriptor = CallOpenat2(path.c_str(), flags, mode);
  if (descriptor >= 0 || openat2_state != Openat2::kUntried) {
    if (descriptor >= 0) openat2_state = Openat2::kUsable;
    return static_cast<int>(descriptor);
  }
  const int error = errno;
  if (!RefusesOpenat2(error)) return -1;
  const long probe = CallOpenat2(".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (probe >= 0) {
    close(static_cast<int>(probe));
    openat2_state = Openat2::kUsable;
  } else if (RefusesOpenat2(errno)) {
    openat2_state = Openat2::kRefused;
  }
  errno = error;
  return -1;
}

// --- Small helpers ------------------------------------------------------------

// Keeps errno across a close.
void CloseKeepingErrno(int descriptor) {
  if (descriptor < 0 || descriptor == AT_FDCWD) return;
  const int error = errno;
  close(descriptor);
  errno = error;
}

int Refuse(int descriptor) {
  CloseKeepingErrno(descriptor);
  errno = EACCES;
  return -1;
}

// Running out of descriptors or memory is reported as what it is, also
// when it happens while a link is decided.
bool OutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool StatDirectory(int at, struct stat& status) {
  return at == AT_FDCWD ? stat(".", &status) == 0 : fstat(at, &status) == 0;
}

// The effective user, as the system handed it to the program at its start
// (which never changes it): known without asking the system.
uid_t RunUser() { return static_cast<uid_t>(getauxval(AT_EUID)); }

Use UseOf(int flags) { return (flags & O_ACCMODE) != O_RDONLY ? Use::kWrite : Use::kRead; }

// What the trust rule is told of an entry, before anything else is known.
EntryFacts FactsOf(const struct stat& entry, int flags) {
  return EntryFacts{.entry = &entry, .user = RunUser(), .use = UseOf(flags)};
}

std::vector<std::string_view> SplitAtSlashes(std::string_view path) {
  std::vector<std::string_view> components;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

// --- Where an entry is opened --------------------------------------------------

// An entry: a name in the directory `at` (a descriptor, or AT_FDCWD), or
// a whole path opened with openat2 and no links.
struct Place {
  int at = AT_FDCWD;
  std::string name;
  bool whole = false;
};

int OpenPlace(const Place& place, int flags, mode_t mode = 0) {
  if (place.whole) return OpenWhole(place.name, flags, mode);
  return openat(place.at, place.name.c_str(), flags, mode);
}

// The status of the directory that holds the file opened, when the file
// is still the entry of that directory; false otherwise.
bool FindHolder(const Place& place, const struct stat& file, struct stat& directory) {
  struct stat entry = {};
  if (!place.whole) return StatDirectory(place.at, directory);
  const std::string_view path = place.name;
  const std::size_t slash = path.rfind('/');
  std::string holder(".");
  std::string name(path);
  if (slash != std::string_view::npos) {
    holder.assign(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
    name.assign(path.substr(slash + 1));
  }
  const int descriptor = OpenWhole(holder, kStepFlags, 0);
  if (descriptor < 0) return false;
  const bool same = fstat(descriptor, &directory) == 0 &&
                    fstatat(descriptor, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                    SameFile(entry, file);
  CloseKeepingErrno(descriptor);
  return same;
}

// What an open on the way gives: the descriptor (-1 with errno), the
// status of what was opened (not of a directory opened for listing), and
// whether an entry was created. `walk` is set when a whole path cannot be
// decided whole (a link stands on it, or openat2 is refused): nothing is
// open then, and the walk decides.
struct Outcome {
  int descriptor = -1;
  struct stat status = {};
  bool created = false;
  bool walk = false;
};

Outcome Failed() { return Outcome{}; }

Outcome OpenAtPlace(const Place& place, int flags, mode_t mode, int depth);

// Opens what a link's target names, relative to the directory that holds
// the link, deciding every link on the way by the same rule.
Outcome OpenLinkTarget(int at, std::string_view target, int flags, int depth) {
  if (target.empty()) {
    errno = ENOENT;
    return Failed();
  }
  int current = at;
  if (target.front() == '/') {
    current = open("/", kStepFlags);
    if (current < 0) return Failed();
  }
  std::vector<std::string_view> components;
  for (std::string_view component : SplitAtSlashes(target)) {
    if (component != ".") components.push_back(component);
  }
  // A target that ends in a separator or a point names a directory.
  const bool ends_in_directory =
      target.back() == '/' || target.ends_with("/.") || target == "." || components.empty();
  const std::size_t steps = ends_in_directory ? components.size() : components.size() - 1;
  for (std::size_t i = 0; i < steps; ++i) {
    const Place step{current, std::string(components[i])};
    const int next = step.name == ".." ? openat(current, "..", kStepFlags)
                                       : OpenAtPlace(step, kStepFlags, 0, depth).descriptor;
    if (current != at) CloseKeepingErrno(current);
    if (next < 0) return Failed();
    current = next;
  }
  const Place last{current, ends_in_directory ? std::string(".") : std::string(components.back())};
  Outcome outcome;
  if (last.name == "." || last.name == "..") {
    outcome.descriptor = openat(current, last.name.c_str(), flags);
    if (outcome.descriptor >= 0 && fstat(outcome.descriptor, &outcome.status) != 0) {
      CloseKeepingErrno(outcome.descriptor);
      outcome.descriptor = -1;
    }
  } else {
    outcome = OpenAtPlace(last, flags, 0, depth);
  }
  if (current != at) CloseKeepingErrno(current);
  return outcome;
}

// Follows the link that the look found in the directory `at`, when it may
// be trusted. Closes the look.
Outcome FollowLink(int at, int look, const struct stat& link, int flags, int depth) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(look, "", target, sizeof target);
  CloseKeepingErrno(look);
  if (length < 0) return Failed();
  if (static_cast<std::size_t>(length) >= sizeof target) {
    errno = ENAMETOOLONG;
    return Failed();
  }
  if (depth >= kMaxLinks) {
    errno = ELOOP;
    return Failed();
  }
  struct stat directory = {};
  if (!StatDirectory(at, directory)) return Failed();
  EntryFacts facts = FactsOf(link, flags);
  facts.directory = &directory;
  const Verdict verdict = JudgeEntry(facts);
  const std::string_view target_text(target, static_cast<std::size_t>(length));
  if (verdict == Verdict::kAllowed) return OpenLinkTarget(at, target_text, flags, depth + 1);
  if (verdict != Verdict::kNeedsTarget) {
    errno = EACCES;
    return Failed();
  }
  // Another account's link, decided by what it leads to: looked at first
  // without opening it for reading or writing (a device or a pipe would
  // answer), then opened, and it must still be the same.
  const Outcome probe = OpenLinkTarget(at, target_text, O_PATH | O_CLOEXEC, depth + 1);
  if (probe.descriptor < 0) {
    if (!OutOfResources(errno)) errno = EACCES;
    return Failed();
  }
  CloseKeepingErrno(probe.descriptor);
  facts.target = &probe.status;
  if (JudgeEntry(facts) != Verdict::kAllowed) {
    errno = EACCES;
    return Failed();
  }
  Outcome opened = OpenLinkTarget(at, target_text, flags, depth + 1);
  if (opened.descriptor < 0) {
    if (!OutOfResources(errno)) errno = EACCES;
    return Failed();
  }
  if (!SameFile(opened.status, probe.status)) {
    Refuse(opened.descriptor);
    return Failed();
  }
  return opened;
}

// An entry that did not open as it is: a link (followed when it may be
// trusted; on a whole path, left to the walk), a FIFO or socket of another
// account that would not open without a reader (refused), else the open's
// own error.
Outcome OpenUnopened(const Place& place, int flags, int depth) {
  const int error = errno;
  Outcome outcome;
  if (place.whole && (error == ELOOP || openat2_state == Openat2::kRefused)) {
    outcome.walk = true;
    return outcome;
  }
  if (error != ELOOP && error != ENOTDIR && error != ENXIO) return outcome;
  const int look = OpenPlace(place, kLookFlags);
  struct stat status = {};
  if (look < 0 || fstat(look, &status) != 0) {
    CloseKeepingErrno(look);
    errno = error;
    return outcome;
  }
  if (S_ISLNK(status.st_mode)) {
    if (!place.whole) return FollowLink(place.at, look, status, flags, depth);
    close(look);
    outcome.walk = true;
    return outcome;
  }
  close(look);
  errno =
      error == ENXIO && JudgeEntry(FactsOf(status, flags)) == Verdict::kRefused ? EACCES : error;
  return outcome;
}

// Opens the entry of the place: created new when the flags ask for it and
// there is none (never through a link), else opened without following a
// link and decided by what it is; a link is followed only when it may be
// trusted.
Outcome OpenAtPlace(const Place& place, int flags, mode_t mode, int depth) {
  Outcome outcome;
  if ((flags & O_CREAT) != 0) {
    outcome.descriptor = OpenPlace(place, flags | O_EXCL | O_NOFOLLOW, mode);
    if (outcome.descriptor < 0 && errno != EEXIST) {
      outcome.walk = place.whole && (errno == ELOOP || openat2_state == Openat2::kRefused);
      return outcome;
    }
    if (outcome.descriptor >= 0) {
      outcome.created = true;
      if (fstat(outcome.descriptor, &outcome.status) != 0) {
        CloseKeepingErrno(outcome.descriptor);
        outcome.descriptor = -1;
      }
      return outcome;
    }
    flags &= ~O_CREAT;
  }
  int descriptor = OpenPlace(place, flags | O_NOFOLLOW);
  if (descriptor >= 0 && (flags & O_DIRECTORY) != 0 && (flags & O_PATH) == 0) {
    outcome.descriptor = descriptor;
    return outcome;
  }
  if (descriptor >= 0 && fstat(descriptor, &outcome.status) != 0) {
    CloseKeepingErrno(descriptor);
    return Failed();
  }
  // With O_PATH and O_NOFOLLOW, a link opens as itself.
  if (descriptor >= 0 && S_ISLNK(outcome.status.st_mode)) {
    close(descriptor);
    descriptor = -1;
    errno = ELOOP;
  }
  if (descriptor < 0) return OpenUnopened(place, flags, depth);
  outcome.descriptor = descriptor;
  if ((flags & O_PATH) != 0) return outcome;
  const struct stat& status = outcome.status;
  EntryFacts facts = FactsOf(status, flags);
  facts.terminal = S_ISCHR(status.st_mode) && isatty(descriptor) != 0;
  Verdict verdict = JudgeEntry(facts);
  struct stat directory = {};
  if (verdict == Verdict::kNeedsDirectory) {
    if (!FindHolder(place, status, directory)) {
      if (!OutOfResources(errno)) errno = EACCES;
      CloseKeepingErrno(descriptor);
      return Failed();
    }
    facts.directory = &directory;
    verdict = JudgeEntry(facts);
  }
  if (verdict != Verdict::kAllowed) {
    Refuse(descriptor);
    return Failed();
  }
  return outcome;
}

// Opens a host path one component at a time on descriptors, from where it
// begins (the working directory, the ".." above it, or the root).
Outcome WalkAndOpen(const std::string& path, int flags, mode_t mode) {
  int current = AT_FDCWD;
  if (!path.empty() && path.front() == '/') {
    current = open("/", kStepFlags);
    if (current < 0) return Failed();
  }
  std::vector<std::string_view> components = SplitAtSlashes(path);
  if (components.empty()) components.emplace_back(".");
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const Place step{current, std::string(components[i])};
    const int next = step.name == ".." || step.name == "."
                         ? openat(current, step.name.c_str(), kStepFlags)
                         : OpenAtPlace(step, kStepFlags, 0, 0).descriptor;
    CloseKeepingErrno(current);
    if (next < 0) return Failed();
    current = next;
  }
  const Place last{current, std::string(components.back())};
  Outcome outcome;
  if (last.name == "." || last.name == "..") {
    outcome.descriptor = openat(current, last.name.c_str(), flags & ~O_CREAT);
    if (outcome.descriptor >= 0 && fstat(outcome.descriptor, &outcome.status) != 0) {
      CloseKeepingErrno(outcome.descriptor);
      outcome.descriptor = -1;
    }
  } else {
    outcome = OpenAtPlace(last, flags, mode, 0);
  }
  CloseKeepingErrno(current);
  return outcome;
}

}  // namespace

namespace host::linux_host {

HostFile OpenHostPath(const std::string& path, int flags, mode_t mode) {
  Outcome outcome;
  if (openat2_state != Openat2::kRefused)
    outcome = OpenAtPlace(Place{AT_FDCWD, path, true}, flags, mode, 0);
  if (openat2_state == Openat2::kRefused || outcome.walk) outcome = WalkAndOpen(path, flags, mode);
  return HostFile{outcome.descriptor, outcome.created, outcome.status};
}

}  // namespace host::linux_host
