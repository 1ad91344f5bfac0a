// What a run trusts on its way to a file: links, and files another
// account planted.
//
// A symbolic link is followed only when no account but its owner and root
// could have put it where it stands: its owner is the effective user, root,
// or the owner of what it leads to, and the directory that holds it
// belongs to the link's owner or to root and may be written by nobody
// else (no group or other write bit, unless the directory is sticky, where
// only an entry's owner may rename it). Any other link is refused as
// access denied, in every directory on the way and at the file itself.
//
// What a link or a path leads to is looked at first through a path
// descriptor (O_PATH), which reads, writes and changes nothing, then
// opened, and it must still be the same file. A FIFO, a socket or a
// terminal that belongs to another account is refused before it is
// opened for reading or writing: it could hold the run for ever. So is a
// file to be written that has more than one name and does not belong to
// the owner of the directory that holds it (a hard link to another
// account's file).
//
// A path is looked at whole with openat2 and RESOLVE_NO_SYMLINKS; only
// when a link stands on it is it walked one component at a time on
// descriptors, each link decided on the descriptor of the directory that
// holds it and on that of the link itself. A system without openat2, or
// one whose filter refuses it, takes the walk for every path: that is
// asked once per run. A create never goes through a link.
//
// A whole path needs one descriptor at a time; a walk holds the directory
// of each step beside the next one.
#include <fcntl.h>
#include <linux/openat2.h>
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

namespace {

constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kLookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// Links followed within one component, links in their targets included.
constexpr int kMaxLinks = 40;

// --- openat2, asked once per run ---------------------------------------------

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

// True while openat2 may be used. Asked of the working directory itself,
// where no file system can refuse anything, the first time a path is
// opened; an answer that says nothing of openat2 (no descriptor left)
// leaves the question for the next open.
bool MayUseOpenat2() {
  if (openat2_state != Openat2::kUntried) return openat2_state == Openat2::kUsable;
  const long descriptor = CallOpenat2(".", kStepFlags, 0);
  if (descriptor >= 0) {
    close(static_cast<int>(descriptor));
    openat2_state = Openat2::kUsable;
  } else if (RefusesOpenat2(errno)) {
    openat2_state = Openat2::kRefused;
    return false;
  }
  return true;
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

// True when only the owner of an entry and root could have put it into
// the directory, or renamed it there.
bool OnlyOwnerCouldPlace(const struct stat& directory, uid_t owner) {
  if (directory.st_uid != owner && directory.st_uid != 0) return false;
  return (directory.st_mode & S_ISVTX) != 0 || (directory.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool Writing(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

// A FIFO or a socket that another account could keep full or empty.
bool MayHoldTheRun(const struct stat& status) {
  return (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) && status.st_uid != geteuid();
}

// A terminal of another account (the run would change its settings and
// could wait on it). Known only once it is open.
bool OthersTerminal(int descriptor, const struct stat& status) {
  return S_ISCHR(status.st_mode) && status.st_uid != geteuid() && isatty(descriptor) != 0;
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
  if (place.whole) return static_cast<int>(CallOpenat2(place.name.c_str(), flags, mode));
  return openat(place.at, place.name.c_str(), flags, mode);
}

// The owner of the directory that holds the file the look found, when the
// file is still the entry of that directory; false otherwise.
bool FindHolderOwner(const Place& place, const struct stat& file, uid_t& owner) {
  struct stat directory = {};
  struct stat entry = {};
  if (!place.whole) {
    if (!StatDirectory(place.at, directory)) return false;
    owner = directory.st_uid;
    return true;
  }
  const std::string_view path = place.name;
  const std::size_t slash = path.rfind('/');
  std::string holder(".");
  std::string name(path);
  if (slash != std::string_view::npos) {
    holder.assign(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
    name.assign(path.substr(slash + 1));
  }
  const int descriptor = static_cast<int>(CallOpenat2(holder.c_str(), kStepFlags, 0));
  if (descriptor < 0) return false;
  const bool same = fstat(descriptor, &directory) == 0 &&
                    fstatat(descriptor, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                    SameFile(entry, file);
  CloseKeepingErrno(descriptor);
  owner = directory.st_uid;
  return same;
}

int OpenAtPlace(const Place& place, int flags, mode_t mode, int depth, bool& created,
                bool& link_met);

// Opens what a link's target names, relative to the directory that holds
// the link, deciding every link on the way by the same rule.
int OpenLinkTarget(int at, std::string_view target, int flags, int depth) {
  if (target.empty()) {
    errno = ENOENT;
    return -1;
  }
  int current = at;
  if (target.front() == '/') {
    current = open("/", kStepFlags);
    if (current < 0) return -1;
  }
  std::vector<std::string_view> components;
  for (std::string_view component : SplitAtSlashes(target)) {
    if (component != ".") components.push_back(component);
  }
  // A target that ends in a separator or a point names a directory.
  const bool ends_in_directory =
      target.back() == '/' || target.ends_with("/.") || target == "." || components.empty();
  const std::size_t steps = ends_in_directory ? components.size() : components.size() - 1;
  bool created = false;
  bool link_met = false;
  for (std::size_t i = 0; i < steps; ++i) {
    const Place step{current, std::string(components[i])};
    const int next = step.name == ".." ? openat(current, "..", kStepFlags)
                                       : OpenAtPlace(step, kStepFlags, 0, depth, created, link_met);
    if (current != at) CloseKeepingErrno(current);
    if (next < 0) return -1;
    current = next;
  }
  const Place last{current, ends_in_directory ? std::string(".") : std::string(components.back())};
  const int descriptor = last.name == "." || last.name == ".."
                             ? openat(current, last.name.c_str(), flags)
                             : OpenAtPlace(last, flags, 0, depth, created, link_met);
  if (current != at) CloseKeepingErrno(current);
  return descriptor;
}

// Follows the link that the look found in the directory `at`, when it may
// be trusted. Closes the look.
int FollowLink(int at, int look, const struct stat& link, int flags, int depth) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(look, "", target, sizeof target);
  CloseKeepingErrno(look);
  if (length < 0) return -1;
  if (static_cast<std::size_t>(length) >= sizeof target) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (depth >= kMaxLinks) {
    errno = ELOOP;
    return -1;
  }
  struct stat directory = {};
  if (!StatDirectory(at, directory)) return -1;
  if (!OnlyOwnerCouldPlace(directory, link.st_uid)) return Refuse(-1);
  const std::string_view target_text(target, static_cast<std::size_t>(length));
  const uid_t owner = link.st_uid;
  if (owner == geteuid() || owner == 0) return OpenLinkTarget(at, target_text, flags, depth + 1);
  // Another account's link: it may lead only to that account's own file.
  struct stat target_status = {};
  const int probe = OpenLinkTarget(at, target_text, O_PATH | O_CLOEXEC, depth + 1);
  if (probe < 0) return OutOfResources(errno) ? -1 : Refuse(-1);
  const bool owner_matches = fstat(probe, &target_status) == 0 && target_status.st_uid == owner;
  CloseKeepingErrno(probe);
  if (!owner_matches) return Refuse(-1);
  const int opened = OpenLinkTarget(at, target_text, flags, depth + 1);
  if (opened < 0) return OutOfResources(errno) ? -1 : Refuse(-1);
  struct stat opened_status = {};
  if (fstat(opened, &opened_status) != 0 || !SameFile(opened_status, target_status)) {
    return Refuse(opened);
  }
  return opened;
}

// Opens the entry of the place: created new when the flags ask for it
// and there is none (never through a link), else looked at, decided and
// opened. A whole path that meets a link sets `link_met` and opens
// nothing: the walk decides it.
int OpenAtPlace(const Place& place, int flags, mode_t mode, int depth, bool& created,
                bool& link_met) {
  if ((flags & O_CREAT) != 0) {
    const int descriptor = OpenPlace(place, flags | O_EXCL | O_NOFOLLOW, mode);
    created = descriptor >= 0;
    if (descriptor >= 0 || errno != EEXIST) {
      link_met = descriptor < 0 && place.whole && errno == ELOOP;
      return descriptor;
    }
    flags &= ~O_CREAT;
  }
  const int look = OpenPlace(place, kLookFlags);
  if (look < 0) {
    link_met = place.whole && errno == ELOOP;
    return -1;
  }
  struct stat status = {};
  if (fstat(look, &status) != 0) {
    CloseKeepingErrno(look);
    return -1;
  }
  if (S_ISLNK(status.st_mode)) {
    if (!place.whole) return FollowLink(place.at, look, status, flags, depth);
    close(look);
    link_met = true;
    return -1;
  }
  if ((flags & O_DIRECTORY) != 0 && !S_ISDIR(status.st_mode)) {
    CloseKeepingErrno(look);
    errno = ENOTDIR;
    return -1;
  }
  if ((flags & O_PATH) != 0) return look;
  close(look);
  if (MayHoldTheRun(status)) return Refuse(-1);
  if (Writing(flags) && S_ISREG(status.st_mode) && status.st_nlink > 1) {
    uid_t holder_owner = 0;
    if (!FindHolderOwner(place, status, holder_owner)) {
      return OutOfResources(errno) ? -1 : Refuse(-1);
    }
    if (holder_owner != status.st_uid) return Refuse(-1);
  }
  const int descriptor = OpenPlace(place, flags | O_NOFOLLOW);
  if (descriptor < 0) {
    // A link put in the file's place since the look.
    if (errno == ELOOP) errno = EACCES;
    return -1;
  }
  struct stat opened = {};
  if (fstat(descriptor, &opened) != 0) {
    CloseKeepingErrno(descriptor);
    return -1;
  }
  if (!SameFile(opened, status) || OthersTerminal(descriptor, opened)) return Refuse(descriptor);
  return descriptor;
}

// Opens a host path one component at a time on descriptors, from where it
// begins (the working directory, the ".." above it, or the root).
int WalkAndOpen(const std::string& path, int flags, mode_t mode, bool& created) {
  int current = AT_FDCWD;
  if (!path.empty() && path.front() == '/') {
    current = open("/", kStepFlags);
    if (current < 0) return -1;
  }
  std::vector<std::string_view> components = SplitAtSlashes(path);
  if (components.empty()) components.emplace_back(".");
  bool link_met = false;
  bool step_created = false;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const Place step{current, std::string(components[i])};
    const int next = step.name == ".." || step.name == "."
                         ? openat(current, step.name.c_str(), kStepFlags)
                         : OpenAtPlace(step, kStepFlags, 0, 0, step_created, link_met);
    CloseKeepingErrno(current);
    if (next < 0) return -1;
    current = next;
  }
  const Place last{current, std::string(components.back())};
  const int descriptor = last.name == "." || last.name == ".."
                             ? openat(current, last.name.c_str(), flags & ~O_CREAT)
                             : OpenAtPlace(last, flags, mode, 0, created, link_met);
  CloseKeepingErrno(current);
  return descriptor;
}

}  // namespace

namespace host::linux_host {

int OpenHostPath(const std::string& path, int flags, mode_t mode, bool& created) {
  created = false;
  if (MayUseOpenat2()) {
    bool link_met = false;
    const int descriptor =
        OpenAtPlace(Place{AT_FDCWD, path, true}, flags, mode, 0, created, link_met);
    if (!link_met) return descriptor;
  }
  return WalkAndOpen(path, flags, mode, created);
}

}  // namespace host::linux_host
