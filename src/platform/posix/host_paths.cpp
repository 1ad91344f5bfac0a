// From a resolved path to a file of the POSIX host.
//
// The working directory's part of a path is taken as the host spells it
// (getcwd) and never looked up again; a directory above it is reached by
// "..". Each component typed after it is first tried by its exact
// spelling; only when that misses is its directory listed, once per run,
// and the first entry in byte order that matches ignoring the case of a-z
// taken. A directory that may be searched but not listed has the typed
// spelling and the all-lower-case spelling.
//
// Symbolic links: a link is followed only when its owner is the effective
// user, root, or the owner of what it points to, in every directory after
// the working directory's part and at the file itself; any other link is
// refused as access denied. A path is opened whole with openat2 and
// RESOLVE_NO_SYMLINKS; only when that meets a link is it walked one
// component at a time on descriptors, each link decided on the descriptor
// of the link itself and on the descriptor of what it leads to. Links in
// a link's target are decided by the same rule at each step. A create
// never goes through a link.
//
// Descriptors of directories are held only while a step needs them: a
// listing, one step of a walk, a sync. No directory stays open beside the
// file, so a run needs no more descriptors than one file at a time.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

#include "platform/ascii.h"
#include "platform/posix/posix_host.h"

namespace {

using ascii::EqualIgnoringCase;
using ascii::IsSeparator;
using ascii::ToUpper;

constexpr int kListingFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr std::size_t kListingBufferSize = 32768;
// Links followed within one component, links in their targets included.
constexpr int kMaxLinks = 40;

}  // namespace

// A directory met during the run: the host's spelling of it and what a
// listing of it found.
struct host::posix::Directory {
  std::string key;        // the typed components that led to it, for finding it again
  std::string host_path;  // "" for the working directory, "../..", "/x/y", "sub/dir"
  bool spelled = false;   // host_path is known to name a directory
  bool listed = false;
  bool search_only = false;        // may be searched but not listed
  bool created = false;            // an entry was created since the last sync
  std::vector<std::string> names;  // empty when it may not be listed
};

namespace {

using host::posix::Directory;

std::vector<std::unique_ptr<Directory>> directories;

Directory* FindKnownDirectory(std::string_view key) {
  for (const auto& directory : directories) {
    if (directory->key == key) return directory.get();
  }
  return nullptr;
}

Directory& RememberDirectory(std::string key, std::string host_path) {
  auto directory = std::make_unique<Directory>();
  directory->key = std::move(key);
  directory->host_path = std::move(host_path);
  directories.push_back(std::move(directory));
  return *directories.back();
}

std::string DirectoryPath(const Directory& directory) {
  return directory.host_path.empty() ? std::string(".") : directory.host_path;
}

void AppendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(component);
}

// The host path of an entry in the directory.
std::string EntryPath(const Directory& directory, std::string_view name) {
  if (directory.host_path.empty()) return name.empty() ? std::string(".") : std::string(name);
  std::string path = directory.host_path;
  AppendComponent(path, name.empty() ? std::string_view(".") : name);
  return path;
}

// Keeps errno across a close.
void CloseKeepingErrno(int descriptor) {
  if (descriptor < 0 || descriptor == AT_FDCWD) return;
  const int error = errno;
  close(descriptor);
  errno = error;
}

bool MayNotBeRead(int error) { return error == EACCES || error == EPERM; }

// Reads the names of the directory, holding its descriptor only for that.
// A directory that may not be listed (search permission without read
// permission) counts as listed with no names. Other failures are errors.
bool ReadListing(Directory& directory, int& error) {
  const int descriptor = open(DirectoryPath(directory).c_str(), kListingFlags);
  if (descriptor < 0) {
    error = errno;
    if (!MayNotBeRead(error)) return false;
    directory.search_only = true;
    directory.listed = true;
    return true;
  }
  static char buffer[kListingBufferSize];
  std::vector<std::string> names;
  for (;;) {
    const ssize_t got = getdents64(descriptor, buffer, sizeof buffer);
    if (got < 0) {
      error = errno;
      close(descriptor);
      return false;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      names.emplace_back(entry->d_name);
      at += entry->d_reclen;
    }
  }
  close(descriptor);
  directory.names = std::move(names);
  directory.listed = true;
  return true;
}

// The entry of the listing that stands for the typed name: the exact
// spelling, else the first entry in byte order that matches ignoring case;
// nullptr when none does.
const std::string* MatchInListing(const Directory& directory, std::string_view typed) {
  const std::string* best = nullptr;
  for (const std::string& name : directory.names) {
    if (name == typed) return &name;
    if (EqualIgnoringCase(name, typed) && (best == nullptr || name < *best)) best = &name;
  }
  return best;
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return lower;
}

// True when the directory holds an entry of exactly that name (a link
// counts, wherever it leads).
bool HasEntry(const Directory& directory, std::string_view name) {
  struct stat status = {};
  return fstatat(AT_FDCWD, EntryPath(directory, name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The host spelling of the typed name in the directory, asked once a try
// of the typed spellings missed: by the directory's listing; in a
// directory that may not be listed, the exact spelling, then the
// all-lower-case spelling. `found` tells whether an entry stands
// for it; without one the typed spelling is given. False, with the errno,
// when the listing fails.
bool SpellEntry(Directory& directory, std::string_view typed, std::string& spelled, bool& found,
                int& error) {
  // Asked only after a try of the typed spellings missed: the listing decides.
  if (!directory.listed && !ReadListing(directory, error)) return false;
  if (directory.search_only) {
    found = true;
    spelled = typed;
    if (HasEntry(directory, typed)) return true;
    spelled = ToLower(typed);
    if (spelled != typed && HasEntry(directory, spelled)) return true;
    spelled = typed;
    found = false;
    return true;
  }
  const std::string* match = MatchInListing(directory, typed);
  found = match != nullptr;
  spelled = found ? *match : std::string(typed);
  return true;
}

// Splits a path at its separators, leaving out empty components.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> components;
  while (!path.empty()) {
    std::size_t length = 0;
    while (length < path.size() && !IsSeparator(path[length])) ++length;
    if (length > 0) components.push_back(path.substr(0, length));
    path.remove_prefix(length == path.size() ? length : length + 1);
  }
  return components;
}

// Where the walk begins: the working directory itself, or the deepest
// directory above it that the path names with the host's own spelling
// (reached by ".."), or the root. `skip` is the number of the path's
// directories it stands for.
Directory& StartDirectory(const std::vector<std::string_view>& path_directories,
                          std::size_t& skip) {
  const std::string_view working = host::posix::WorkingDirectory();
  const std::vector<std::string_view> working_components = SplitPath(working);
  std::size_t shared = 0;
  while (!working.empty() && shared < path_directories.size() &&
         shared < working_components.size() &&
         path_directories[shared] == working_components[shared]) {
    ++shared;
  }
  skip = shared;
  const bool from_root = working.empty() || shared == 0;
  std::string key(from_root ? 1 : 0, '/');
  std::string host_path(from_root ? 1 : 0, '/');
  if (!from_root) {
    // "..", "../..", ...: as many steps up as the working directory is deeper.
    const std::size_t up = working_components.size() - shared;
    key = std::to_string(up);
    if (up > 0) host_path.assign(3 * up - 1, '.');
    for (std::size_t slash = 2; slash < host_path.size(); slash += 3) host_path[slash] = '/';
  }
  for (const auto& known : directories) {
    if (known->key == key) return *known;
  }
  Directory& start = RememberDirectory(key, host_path);
  start.spelled = true;  // the working directory's part, taken as it is
  return start;
}

// --- Opening without following links that are not trusted ----------------

int OpenWithoutLinks(const std::string& path, int flags, mode_t mode) {
#ifdef SYS_openat2
  struct open_how how = {};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long descriptor = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  return static_cast<int>(descriptor);
#else
  (void)path;
  (void)flags;
  (void)mode;
  errno = ENOSYS;
  return -1;
#endif
}

int OpenTrusted(int at, const std::string& name, int flags, int depth);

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
  for (std::size_t start = 0; start <= target.size();) {
    std::size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    const std::string_view component = target.substr(start, end - start);
    if (!component.empty() && component != ".") components.push_back(component);
    start = end + 1;
  }
  // A target that ends in a separator or a point names a directory.
  const bool ends_in_directory =
      target.back() == '/' || target.ends_with("/.") || target == "." || components.empty();
  const std::size_t steps = ends_in_directory ? components.size() : components.size() - 1;
  for (std::size_t i = 0; i < steps; ++i) {
    const std::string component(components[i]);
    const int next = component == ".." ? openat(current, "..", kStepFlags)
                                       : OpenTrusted(current, component, kStepFlags, depth);
    if (current != at) CloseKeepingErrno(current);
    if (next < 0) return -1;
    current = next;
  }
  const std::string last = ends_in_directory ? std::string(".") : std::string(components.back());
  const int descriptor = last == "." || last == ".." ? openat(current, last.c_str(), flags)
                                                     : OpenTrusted(current, last, flags, depth);
  if (current != at) CloseKeepingErrno(current);
  return descriptor;
}

// Opens the entry of the directory `at` without following it when it is
// a link; a link is followed only when its owner is the effective user,
// root, or the owner of what it leads to. A refused link is EACCES.
int OpenTrusted(int at, const std::string& name, int flags, int depth) {
  const int descriptor = openat(at, name.c_str(), flags | O_NOFOLLOW);
  if (descriptor >= 0 || (errno != ELOOP && errno != ENOTDIR)) return descriptor;
  const int refusal = errno;
  const int link = openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) {
    errno = refusal;
    return -1;
  }
  struct stat link_status = {};
  char target[PATH_MAX];
  ssize_t length = -1;
  if (fstat(link, &link_status) == 0 && S_ISLNK(link_status.st_mode)) {
    length = readlinkat(link, "", target, sizeof target);
  }
  close(link);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) {
    errno = length < 0 ? refusal : ENAMETOOLONG;
    return -1;
  }
  if (depth >= kMaxLinks) {
    errno = ELOOP;
    return -1;
  }
  const int opened = OpenLinkTarget(at, std::string_view(target, static_cast<std::size_t>(length)),
                                    flags, depth + 1);
  const uid_t owner = link_status.st_uid;
  if (owner == geteuid() || owner == 0) return opened;
  struct stat target_status = {};
  if (opened >= 0 && fstat(opened, &target_status) == 0 && target_status.st_uid == owner) {
    return opened;
  }
  CloseKeepingErrno(opened);
  errno = EACCES;
  return -1;
}

// Opens a host path one component at a time on descriptors, from the
// start of the path (the working directory, the ".." above it, or the
// root), each component by OpenTrusted. With O_CREAT the last component
// is created as a new entry, never through a link; when it exists it is
// opened as an existing entry. `created` tells which.
int WalkAndOpen(const std::string& path, int flags, mode_t mode, bool& created) {
  created = false;
  int current = AT_FDCWD;
  std::string_view rest = path;
  if (!rest.empty() && rest.front() == '/') {
    current = open("/", kStepFlags);
    if (current < 0) return -1;
  }
  std::vector<std::string_view> components;
  for (std::string_view component : SplitPath(rest)) components.push_back(component);
  if (components.empty()) components.emplace_back(".");
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string component(components[i]);
    const int next = component == ".." || component == "."
                         ? openat(current, component.c_str(), kStepFlags)
                         : OpenTrusted(current, component, kStepFlags, 0);
    CloseKeepingErrno(current);
    if (next < 0) return -1;
    current = next;
  }
  const std::string last(components.back());
  int descriptor = -1;
  if (last == "." || last == "..") {
    descriptor = openat(current, last.c_str(), flags & ~O_CREAT);
  } else if ((flags & O_CREAT) != 0) {
    descriptor = openat(current, last.c_str(), flags | O_EXCL | O_NOFOLLOW, mode);
    created = descriptor >= 0;
    if (descriptor < 0 && errno == EEXIST) {
      descriptor = OpenTrusted(current, last, flags & ~(O_CREAT | O_EXCL), 0);
    }
  } else {
    descriptor = OpenTrusted(current, last, flags, 0);
  }
  CloseKeepingErrno(current);
  return descriptor;
}

// Opens a host path: whole when no link stands on it, else by the walk.
// With O_CREAT as WalkAndOpen.
int OpenHostPath(const std::string& path, int flags, mode_t mode, bool& created) {
  created = false;
  const bool create = (flags & O_CREAT) != 0;
  const int whole = OpenWithoutLinks(path, create ? flags | O_EXCL | O_NOFOLLOW : flags, mode);
  if (whole >= 0) {
    created = create;
    return whole;
  }
  if (create && errno == EEXIST) {
    const int existing = OpenWithoutLinks(path, flags & ~(O_CREAT | O_EXCL), 0);
    if (existing >= 0 || (errno != ELOOP && errno != ENOSYS)) return existing;
    return WalkAndOpen(path, flags & ~O_CREAT, 0, created);
  }
  // ENOSYS: a system without openat2.
  if (errno != ELOOP && errno != ENOSYS) return -1;
  return WalkAndOpen(path, flags, mode, created);
}

// Finds the directory the typed components name below the start: each by
// its spelling in the one before it, known directories taken as they were
// found. False with the errno (ENOENT, ENOTDIR, or the listing's).
Directory* SpellDirectories(Directory& start, const std::vector<std::string_view>& components,
                            std::size_t skip, int& error) {
  Directory* directory = &start;
  for (std::size_t i = skip; i < components.size(); ++i) {
    std::string key = directory->key + '/';
    key.append(components[i]);
    Directory* known = FindKnownDirectory(key);
    if (known != nullptr && known->spelled) {
      directory = known;
      continue;
    }
    std::string spelled;
    bool found = false;
    if (!SpellEntry(*directory, components[i], spelled, found, error)) return nullptr;
    const std::string path = EntryPath(*directory, spelled);
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0) {
      error = errno;
      return nullptr;
    }
    if (!S_ISDIR(status.st_mode)) {
      error = ENOTDIR;
      return nullptr;
    }
    Directory& next = known != nullptr ? *known : RememberDirectory(std::move(key), path);
    next.host_path = path;
    next.spelled = true;
    directory = &next;
  }
  return directory;
}

}  // namespace

namespace host::posix {

bool IsOnDriveC(std::string_view dos_path) {
  return dos_path.size() >= 2 && dos_path[1] == ':' && ToUpper(dos_path[0]) == 'C';
}

UnitName FindUnitName(std::string_view name) {
  const std::string_view name_part = name.substr(0, name.find('.'));
  if (EqualIgnoringCase(name_part, "NUL")) return UnitName::kNull;
  if (EqualIgnoringCase(name_part, "CON")) return UnitName::kTerminal;
  static constexpr std::string_view kMissingUnits[] = {"AUX",  "PRN",  "COM1", "COM2", "COM3",
                                                       "COM4", "LPT1", "LPT2", "LPT3"};
  for (std::string_view unit : kMissingUnits) {
    if (EqualIgnoringCase(name_part, unit)) return UnitName::kMissing;
  }
  return UnitName::kNone;
}

void FindLocation(std::string_view dos_path, Location& location) {
  const std::string_view rest = dos_path.substr(2);
  std::vector<std::string_view> components = SplitPath(rest);
  location.name.clear();  // the directory itself
  if (!rest.empty() && !IsSeparator(rest.back()) && !components.empty()) {
    location.name = std::string(components.back());
    components.pop_back();
  }
  std::size_t skip = 0;
  location.start = &StartDirectory(components, skip);
  location.components.assign(components.begin() + static_cast<std::ptrdiff_t>(skip),
                             components.end());
  location.directory = nullptr;
}

bool FindDirectory(Location& location, int& error) {
  error = 0;
  if (location.directory != nullptr) return true;
  location.directory = SpellDirectories(*location.start, location.components, 0, error);
  return location.directory != nullptr;
}

bool SyncUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

void NoteEntryCreated(Directory& directory, std::string_view name) {
  directory.created = true;
  if (directory.listed && !directory.search_only) directory.names.emplace_back(name);
}

int SyncDirectoryIfCreated(Directory& directory) {
  if (!directory.created) return 0;
  directory.created = false;
  const int descriptor = open(DirectoryPath(directory).c_str(), kListingFlags);
  if (descriptor < 0) {
    // A directory that may be written but not read cannot be synced; its
    // entries reach the disk when the system gets to them.
    return MayNotBeRead(errno) ? 0 : errno;
  }
  int error = 0;
  if (fsync(descriptor) != 0 && !SyncUnsupported(errno)) error = errno;
  close(descriptor);
  return error;
}

int OpenAtLocation(Location& location, int flags, mode_t mode, Request& failed, bool& created) {
  created = false;
  failed = Request::kOpen;
  const bool create = (flags & O_CREAT) != 0;
  int error = 0;
  // The first try, for an existing entry: the spellings known so far,
  // typed where none is known yet.
  std::string tried;
  if (!create) {
    Directory* directory = location.directory != nullptr ? location.directory : location.start;
    std::size_t known = 0;
    if (location.directory == nullptr) {
      for (std::string_view component : location.components) {
        std::string key = directory->key + '/';
        key.append(component);
        Directory* next = FindKnownDirectory(key);
        if (next == nullptr || !next->spelled) break;
        directory = next;
        ++known;
      }
      if (known == location.components.size()) location.directory = directory;
    }
    std::string path = directory->host_path;
    for (std::size_t i = known; location.directory == nullptr && i < location.components.size();
         ++i) {
      AppendComponent(path, location.components[i]);
    }
    const std::string* match =
        directory->listed ? MatchInListing(*directory, location.name) : nullptr;
    AppendComponent(path, match != nullptr        ? std::string_view(*match)
                          : location.name.empty() ? std::string_view(".")
                                                  : std::string_view(location.name));
    const int descriptor = OpenHostPath(path, flags, mode, created);
    if (descriptor >= 0 || (errno != ENOENT && errno != ENOTDIR)) return descriptor;
    if (match != nullptr || (directory->listed && location.directory != nullptr)) return -1;
    tried = std::move(path);
  }
  if (!FindDirectory(location, error)) {
    failed = Request::kDirectory;
    errno = error;
    return -1;
  }
  Directory& directory = *location.directory;
  if (location.name.empty()) return OpenHostPath(EntryPath(directory, ""), flags, mode, created);
  std::string spelled;
  bool found = false;
  if (!SpellEntry(directory, location.name, spelled, found, error)) {
    failed = Request::kDirectory;
    errno = error;
    return -1;
  }
  // Before a create, a listing that found nothing is taken once more: an
  // entry another program made since then under another spelling is found.
  if (create && !found && directory.listed && !directory.search_only) {
    if (!ReadListing(directory, error) ||
        !SpellEntry(directory, location.name, spelled, found, error)) {
      failed = Request::kDirectory;
      errno = error;
      return -1;
    }
  }
  const std::string path = EntryPath(directory, spelled);
  if (!create && path == tried) {
    errno = ENOENT;
    return -1;
  }
  const int descriptor = OpenHostPath(path, found ? flags & ~O_CREAT : flags, mode, created);
  if (created) NoteEntryCreated(directory, spelled);
  return descriptor;
}

}  // namespace host::posix
