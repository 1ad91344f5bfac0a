// What a run trusts on its way to a file: links, names made by hard
// links, devices, and files another account planted. What may be trusted
// is decided by the trust rule (trust_rule.h) from the status of the
// entry, of the directory that holds it and of what a link leads to;
// this file does the looking, on descriptors, in steps that each give
// their whole answer: opened, refused (with the rule's reason), walk (a
// whole path that must be taken one component at a time), or failed
// (with the errno).
//
// Nothing but a directory is opened before it is judged. An existing
// entry is first looked at through a path descriptor (O_PATH, never
// following a link), which reads, writes and opens nothing; once judged,
// it is opened through that descriptor (/proc/self/fd), so the file
// opened is the file judged, whatever happens to its name meanwhile.
// Where /proc is not mounted it is opened by its name again, without
// following a link, and must still be the same file. A file the rule
// wants replaced has its name removed and made afresh, exclusively,
// without following anything; a create never goes through a link.
//
// An entry is always opened at a descriptor of the directory that holds
// it, which is what the rule looks at. That directory is reached whole
// with openat2 and RESOLVE_NO_SYMLINKS; only when a link stands on the
// way is the path walked one component at a time on descriptors, each
// link decided on the descriptor of the directory that holds it and on
// the look at the link itself. A system without openat2, or one whose
// filter refuses it, takes the walk for every path; that is checked once,
// at the first answer that could be such a refusal.
//
// A path needs at most three descriptors at a time (its directory, the
// look, the file); a walk holds the directory of each step beside the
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
using host::linux_host::Judgement;
using host::linux_host::Reason;
using host::linux_host::Use;
using host::linux_host::Verdict;

constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kLookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// Links followed within one component, links in their targets included.
constexpr int kMaxLinks = 40;

// --- What a step gives -----------------------------------------------------------

enum class Step { kOpened, kRefused, kWalk, kFailed };

struct StepResult {
  Step step = Step::kFailed;
  int descriptor = -1;
  struct stat status = {};  // of what was opened; not filled for a directory on the way
  bool created = false;
  Reason reason = Reason::kNone;  // kRefused
  int error = 0;                  // kFailed
};

StepResult Opened(int descriptor, const struct stat& status, bool created = false) {
  return StepResult{
      .step = Step::kOpened, .descriptor = descriptor, .status = status, .created = created};
}
StepResult Refused(Reason reason) { return StepResult{.step = Step::kRefused, .reason = reason}; }
StepResult Walk() { return StepResult{.step = Step::kWalk}; }
StepResult Failed(int error) { return StepResult{.step = Step::kFailed, .error = error}; }

// Keeps errno across a close.
void CloseKeepingErrno(int descriptor) {
  if (descriptor < 0 || descriptor == AT_FDCWD) return;
  const int error = errno;
  close(descriptor);
  errno = error;
}

// Closes the descriptor and fails with the errno of the call that failed.
StepResult CloseAndFail(int descriptor) {
  const int error = errno;
  CloseKeepingErrno(descriptor);
  return Failed(error);
}

// The status of what was opened, or the failure of fstat.
StepResult StatOpened(int descriptor, bool created = false) {
  struct stat status = {};
  if (fstat(descriptor, &status) != 0) return CloseAndFail(descriptor);
  return Opened(descriptor, status, created);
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

bool IsDot(std::string_view name) { return name == "." || name == ".."; }

// --- openat2, until it is known to be refused --------------------------------

enum class Openat2 { kUntried, kUsable, kRefused };
Openat2 openat2_state = Openat2::kUntried;

long CallOpenat2(const char* path, int flags) {
#ifdef SYS_openat2
  struct open_how how = {};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  return syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
#else
  (void)path;
  (void)flags;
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

// Opens a path whole with openat2 (a directory on the way, or a look at
// an entry), the status filled for a look. The first answer that could be
// openat2's own refusal (a file system may give EPERM or EINVAL too) is
// checked once, on the working directory itself, where no file system
// refuses anything; when openat2 is refused there, it is not asked again
// in the run. An answer of that check that says nothing of openat2 (no
// descriptor left) leaves the question for the next open.
StepResult OpenWholeAsIs(const std::string& path, int flags) {
  const long descriptor = CallOpenat2(path.c_str(), flags);
  if (descriptor >= 0) {
    openat2_state = Openat2::kUsable;
    if ((flags & O_DIRECTORY) != 0) return Opened(static_cast<int>(descriptor), {});
    return StatOpened(static_cast<int>(descriptor));
  }
  const int error = errno;
  if (openat2_state == Openat2::kUntried && RefusesOpenat2(error)) {
    const long probe = CallOpenat2(".", kStepFlags);
    if (probe >= 0) {
      close(static_cast<int>(probe));
      openat2_state = Openat2::kUsable;
    } else if (RefusesOpenat2(errno)) {
      openat2_state = Openat2::kRefused;
    }
  }
  if (error == ELOOP || openat2_state == Openat2::kRefused) return Walk();
  return Failed(error);
}

// --- One entry in the directory `at` (a descriptor, or AT_FDCWD) -------------

StepResult OpenEntry(int at, const std::string& name, int flags, mode_t mode, int depth);
StepResult WalkFrom(int start, std::string_view path, int flags, mode_t mode, int depth);

// "." or "..": a directory, opened as it is; its status is wanted only
// where it may be taken for a file.
StepResult OpenDirectoryItself(int at, const std::string& name, int flags) {
  const int descriptor = openat(at, name.c_str(), flags & ~O_CREAT);
  if (descriptor < 0) return Failed(errno);
  if ((flags & O_DIRECTORY) != 0) return Opened(descriptor, {});
  return StatOpened(descriptor);
}

// A new entry, made exclusively and never through a link.
StepResult CreateEntry(int at, const std::string& name, int flags, mode_t mode) {
  const int descriptor = openat(at, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (descriptor < 0) return Failed(errno);
  return StatOpened(descriptor, true);
}

// A name the rule wants made afresh: whatever it led to stays as it is.
StepResult ReplaceEntry(int at, const std::string& name, int flags, mode_t mode) {
  if (unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT) return Failed(errno);
  const StepResult created = CreateEntry(at, name, flags, mode);
  // Made again by someone else between the removal and the create.
  if (created.step == Step::kFailed && created.error == EEXIST) return Refused(Reason::kNameMoved);
  return created;
}

// "/proc/self/fd/N" for the descriptor: the path that opens the file a
// descriptor refers to, never another.
std::string ThroughDescriptor(int descriptor) {
  std::string path = "/proc/self/fd/";
  char digits[12];
  std::size_t count = 0;
  for (auto rest = static_cast<unsigned>(descriptor); count == 0 || rest != 0; rest /= 10) {
    digits[count++] = static_cast<char>('0' + rest % 10);
  }
  while (count > 0) path.push_back(digits[--count]);
  return path;
}

// Opens the judged entry through the look at it: the same file, whatever
// its name leads to now. Where /proc is not mounted, by its name again,
// without following a link, and it must still be the same file. Closes the
// look.
StepResult OpenThroughLook(int look, int at, const std::string& name, const struct stat& looked,
                           int flags) {
  const int open_flags = flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW);
  const int descriptor = open(ThroughDescriptor(look).c_str(), open_flags);
  if (descriptor >= 0 || errno != ENOENT) {
    CloseKeepingErrno(look);
    return descriptor >= 0 ? Opened(descriptor, looked) : Failed(errno);
  }
  CloseKeepingErrno(look);
  const int by_name = at == AT_FDCWD && name.find('/') != std::string::npos
                          ? static_cast<int>(CallOpenat2(name.c_str(), flags | O_NOFOLLOW))
                          : openat(at, name.c_str(), flags | O_NOFOLLOW);
  if (by_name < 0) return Failed(errno);
  const StepResult opened = StatOpened(by_name);
  if (opened.step == Step::kOpened && !SameFile(opened.status, looked)) {
    close(by_name);
    return Refused(Reason::kNameMoved);
  }
  return opened;
}

// The rule's answer for the entry looked at, with the status of its
// directory when the rule asks for it; `error` when that cannot be had.
struct Decision {
  Judgement judgement;
  int error = 0;
};

Decision JudgeLook(int at, const struct stat& status, int flags) {
  EntryFacts facts{.entry = &status, .user = RunUser(), .use = UseOf(flags)};
  const Judgement judgement = JudgeEntry(facts);
  if (judgement.verdict != Verdict::kNeedsDirectory) return Decision{judgement};
  struct stat directory = {};
  if (!StatDirectory(at, directory)) return Decision{judgement, errno};
  facts.directory = &directory;
  return Decision{JudgeEntry(facts)};
}

StepResult FollowLink(int at, int look, const struct stat& link, int flags, mode_t mode, int depth);

// An entry that may exist: looked at, judged, then opened, replaced or
// refused. With O_PATH the look itself is the answer (what a link's
// target is, before it is opened).
StepResult OpenExisting(int at, const std::string& name, int flags, mode_t mode, int depth) {
  const int look = openat(at, name.c_str(), kLookFlags);
  if (look < 0) return Failed(errno);
  struct stat status = {};
  if (fstat(look, &status) != 0) return CloseAndFail(look);
  if (S_ISLNK(status.st_mode)) return FollowLink(at, look, status, flags, mode, depth);
  if ((flags & O_PATH) != 0) return Opened(look, status);
  const Decision decision = JudgeLook(at, status, flags);
  if (decision.error != 0) {
    close(look);
    return Failed(decision.error);
  }
  const Verdict verdict = decision.judgement.verdict;
  if (verdict == Verdict::kAllowed) return OpenThroughLook(look, at, name, status, flags);
  close(look);
  if (verdict != Verdict::kReplaced) return Refused(decision.judgement.reason);
  // A file no one may write stays as it is, as it would opened in place.
  const mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;
  if (S_ISREG(status.st_mode) && (status.st_mode & write_bits) == 0) {
    return Failed(host::linux_host::kReadOnlyFile);
  }
  return ReplaceEntry(at, name, flags, mode);
}

// A directory on the way, or one opened for listing: opened at once, as
// nothing but a directory opens with O_DIRECTORY; a link is looked at and
// followed when it may be trusted.
StepResult OpenDirectoryEntry(int at, const std::string& name, int flags, int depth) {
  const int descriptor = openat(at, name.c_str(), flags | O_NOFOLLOW);
  if (descriptor >= 0) return Opened(descriptor, {});
  if (errno != ENOTDIR && errno != ELOOP) return Failed(errno);
  const int error = errno;
  const int look = openat(at, name.c_str(), kLookFlags);
  struct stat status = {};
  if (look < 0 || fstat(look, &status) != 0 || !S_ISLNK(status.st_mode)) {
    CloseKeepingErrno(look);
    return Failed(error);
  }
  return FollowLink(at, look, status, flags, 0, depth);
}

StepResult OpenEntry(int at, const std::string& name, int flags, mode_t mode, int depth) {
  if (IsDot(name)) return OpenDirectoryItself(at, name, flags);
  if ((flags & O_DIRECTORY) != 0) return OpenDirectoryEntry(at, name, flags, depth);
  if ((flags & O_CREAT) != 0) {
    const StepResult created = CreateEntry(at, name, flags, mode);
    if (created.step != Step::kFailed || created.error != EEXIST) return created;
    flags &= ~O_CREAT;
  }
  return OpenExisting(at, name, flags, mode, depth);
}

// --- Links ----------------------------------------------------------------------

// Another account's link, decided by what it leads to: looked at first
// without opening it (a device or a pipe would answer), judged, then
// opened, and it must still be the same.
StepResult FollowOthersLink(int at, std::string_view target, EntryFacts facts, int flags,
                            mode_t mode, int depth) {
  const StepResult look = WalkFrom(at, target, O_PATH | O_CLOEXEC, 0, depth);
  if (look.step == Step::kFailed && OutOfResources(look.error)) return look;
  if (look.step != Step::kOpened) return Refused(Reason::kOthersLinkToOthersFile);
  close(look.descriptor);
  facts.target = &look.status;
  const Judgement judgement = JudgeEntry(facts);
  if (judgement.verdict != Verdict::kAllowed) return Refused(judgement.reason);
  const StepResult opened = WalkFrom(at, target, flags, mode, depth);
  if (opened.step == Step::kFailed && !OutOfResources(opened.error)) {
    return Refused(Reason::kOthersLinkToOthersFile);
  }
  if (opened.step == Step::kOpened && !SameFile(opened.status, look.status)) {
    close(opened.descriptor);
    return Refused(Reason::kNameMoved);
  }
  return opened;
}

// Follows the link that the look found in the directory `at`, when it may
// be trusted. Closes the look.
StepResult FollowLink(int at, int look, const struct stat& link, int flags, mode_t mode,
                      int depth) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(look, "", target, sizeof target);
  CloseKeepingErrno(look);
  if (length < 0) return Failed(errno);
  if (static_cast<std::size_t>(length) >= sizeof target) return Failed(ENAMETOOLONG);
  if (depth >= kMaxLinks) return Failed(ELOOP);
  struct stat directory = {};
  if (!StatDirectory(at, directory)) return Failed(errno);
  const EntryFacts facts{
      .entry = &link, .directory = &directory, .user = RunUser(), .use = UseOf(flags)};
  const Judgement judgement = JudgeEntry(facts);
  const std::string_view text(target, static_cast<std::size_t>(length));
  if (judgement.verdict == Verdict::kAllowed) return WalkFrom(at, text, flags, mode, depth + 1);
  if (judgement.verdict != Verdict::kNeedsTarget) return Refused(judgement.reason);
  return FollowOthersLink(at, text, facts, flags, mode, depth + 1);
}

// --- Paths ----------------------------------------------------------------------

// A path's directories, and its last component: "." for a path that ends
// in a separator or names its directory. Inner "." components go.
struct Components {
  std::vector<std::string_view> directories;
  std::string_view last = ".";
};

Components SplitPath(std::string_view path) {
  Components components;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") components.directories.push_back(component);
    start = end + 1;
  }
  const bool names_directory = path.empty() || path.back() == '/' || path.ends_with("/.") ||
                               path == "." || components.directories.empty();
  if (!names_directory) {
    components.last = components.directories.back();
    components.directories.pop_back();
  }
  return components;
}

// Opens a path one component at a time on descriptors, from `start` (a
// descriptor the caller keeps, or AT_FDCWD), or from the root for an
// absolute path.
StepResult WalkFrom(int start, std::string_view path, int flags, mode_t mode, int depth) {
  if (path.empty()) return Failed(ENOENT);
  int current = start;
  if (path.front() == '/') {
    current = open("/", kStepFlags);
    if (current < 0) return Failed(errno);
  }
  const Components components = SplitPath(path);
  for (std::string_view directory : components.directories) {
    const StepResult next = OpenEntry(current, std::string(directory), kStepFlags, 0, depth);
    if (current != start) CloseKeepingErrno(current);
    if (next.step != Step::kOpened) return next;
    current = next.descriptor;
  }
  const StepResult last = OpenEntry(current, std::string(components.last), flags, mode, depth);
  if (current != start) CloseKeepingErrno(current);
  return last;
}

// The status of the directory that holds the entry a whole path names,
// or the errno of the look at it; ESTALE when the entry is not there.
struct HolderStatus {
  int error = 0;
  struct stat status = {};
};

HolderStatus StatHolder(const std::string& path, const struct stat& entry) {
  const std::size_t slash = path.rfind('/');
  const std::string holder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  const StepResult directory = OpenWholeAsIs(holder, kStepFlags);
  if (directory.step != Step::kOpened)
    return HolderStatus{directory.error != 0 ? directory.error : ESTALE};
  HolderStatus found;
  struct stat now = {};
  if (fstat(directory.descriptor, &found.status) != 0 ||
      fstatat(directory.descriptor, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    found.error = errno;
  } else if (!SameFile(now, entry)) {
    found.error = ESTALE;
  }
  close(directory.descriptor);
  return found;
}

// A file only read, by a whole path: looked at whole, judged, opened
// through the look; its directory looked at only when the rule asks.
StepResult ReadWhole(const std::string& path, int flags) {
  const StepResult look = OpenWholeAsIs(path, kLookFlags);
  if (look.step != Step::kOpened) return look;
  if (S_ISLNK(look.status.st_mode)) {
    close(look.descriptor);
    return Walk();
  }
  EntryFacts facts{.entry = &look.status, .user = RunUser(), .use = Use::kRead};
  Judgement judgement = JudgeEntry(facts);
  HolderStatus holder;
  if (judgement.verdict == Verdict::kNeedsDirectory) {
    holder = StatHolder(path, look.status);
    facts.directory = &holder.status;
    if (holder.error == 0) judgement = JudgeEntry(facts);
  }
  if (holder.error == 0 && judgement.verdict == Verdict::kAllowed) {
    return OpenThroughLook(look.descriptor, AT_FDCWD, path, look.status, flags);
  }
  close(look.descriptor);
  if (holder.error == 0) return Refused(judgement.reason);
  return OutOfResources(holder.error) ? Failed(holder.error) : Refused(Reason::kNameMoved);
}

// Opens a path whose directory is reached whole with openat2; walk when a
// link stands on the way or openat2 is refused. A file only read is
// looked at whole.
StepResult OpenWhole(const std::string& path, int flags, mode_t mode) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return OpenEntry(AT_FDCWD, path, flags, mode, 0);
  const bool only_read =
      UseOf(flags) == Use::kRead && (flags & (O_CREAT | O_DIRECTORY | O_PATH)) == 0;
  if (only_read && slash + 1 < path.size()) return ReadWhole(path, flags);
  const std::string name = slash + 1 < path.size() ? path.substr(slash + 1) : std::string(1, '.');
  const StepResult directory = OpenWholeAsIs(slash == 0 ? "/" : path.substr(0, slash), kStepFlags);
  if (directory.step != Step::kOpened) return directory;
  const StepResult opened = OpenEntry(directory.descriptor, name, flags, mode, 0);
  CloseKeepingErrno(directory.descriptor);
  return opened;
}

}  // namespace

namespace host::linux_host {

HostFile OpenHostPath(const std::string& path, int flags, mode_t mode) {
  StepResult result = Walk();
  if (openat2_state != Openat2::kRefused) result = OpenWhole(path, flags, mode);
  if (result.step == Step::kWalk) result = WalkFrom(AT_FDCWD, path, flags, mode, 0);
  // The door: a refusal of the rule is access denied.
  const int error = result.step == Step::kRefused ? EACCES : result.error;
  errno = error;
  return HostFile{result.descriptor, result.created, result.status, error};
}

}  // namespace host::linux_host
