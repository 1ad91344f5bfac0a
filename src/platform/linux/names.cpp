// From a resolved DOS path to a descriptor on Linux: the drive, the unit
// names, and the host's spelling of each component.
//
// The working directory's part of a path is taken as the host spells it
// (getcwd) and never looked up again; a directory above it is reached by
// "..". Each component typed after it is first tried by its exact
// spelling; only when that misses is its directory listed and the first
// entry in byte order that matches ignoring the case of a-z taken. A
// listing is kept for the rest of the run while the run keeps no more
// than kMaxKeptNames names in all, so a directory is listed once per run
// (and once more before a create that found nothing); a bigger directory
// is read again for each name looked up in it, holding only the best
// match, so a run's memory does not grow with the directory. A directory
// that may be searched but not listed has the typed spelling and the
// all-lower-case spelling.
//
// Every open goes through the links rule of links.cpp, the listings'
// and syncs' opens of directories among them. Descriptors of directories
// are held only while a step needs them: a listing, one step of a walk,
// a sync.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/linux/linux_host.h"
#include "platform/name_padding.h"

namespace {

using ascii::EqualIgnoringCase;
using ascii::IsSeparator;
using ascii::ToUpper;
using host::linux_host::Request;

constexpr int kListingFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr std::size_t kListingBufferSize = 32768;
// The names of all the listings a run keeps.
constexpr std::size_t kMaxKeptNames = 8192;

}  // namespace

// A directory met during the run: the host's spelling of it and what a
// listing of it found.
struct host::linux_host::Directory {
  std::string key;        // the typed components that led to it, for finding it again
  std::string host_path;  // "" for the working directory, "../..", "/x/y", "sub/dir"
  bool spelled = false;   // host_path is known to name a directory
  bool listed = false;
  bool kept = false;               // names holds the whole listing
  bool search_only = false;        // may be searched but not listed
  bool created = false;            // an entry was created since the last sync
  std::vector<std::string> names;  // when kept
};

namespace {

using host::linux_host::Directory;

// Where the last component of a resolved path stands: where the walk
// begins, the typed directories after it, the directory that holds the
// component once it is found, and the component as typed (empty when the
// path ends in a separator: the directory itself). The components view
// the resolved path, which must outlive the location.
struct Location {
  Directory* start = nullptr;
  std::vector<std::string_view> components;
  Directory* directory = nullptr;
  std::string name;
};

std::vector<std::unique_ptr<Directory>> directories;
std::size_t kept_names = 0;

// A listing read for a name that found no entry for it, kept until the
// next resolved path is opened: the create that follows a failed open of
// that name takes it as the listing read once more before a create.
struct Miss {
  const Directory* directory = nullptr;
  std::string name;
};
Miss last_miss;
Miss previous_miss;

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

// Opens a directory of the run for listing or syncing, by the links rule.
int OpenDirectory(const Directory& directory) {
  return host::linux_host::OpenHostPath(DirectoryPath(directory), kListingFlags, 0).descriptor;
}

bool MayNotBeRead(int error) { return error == EACCES || error == EPERM; }

// The better of two entries for the typed name: the exact spelling, else
// the first in byte order that matches ignoring case.
bool IsBetterMatch(std::string_view name, std::string_view typed, const std::string* best) {
  if (best != nullptr && *best == typed) return false;
  if (name == typed) return true;
  return EqualIgnoringCase(name, typed) && (best == nullptr || name < *best);
}

// Reads the directory's names, holding its descriptor only for that, and
// gives the entry that stands for the typed name (`found`, `match`). The
// names are kept while the run's kept names stay within kMaxKeptNames. A
// directory that may not be listed (search permission without read
// permission) counts as listed with no names. Other failures are errors.
bool ReadListing(Directory& directory, std::string_view typed, std::string& match, bool& found,
                 int& error) {
  found = false;
  const int descriptor = OpenDirectory(directory);
  if (descriptor < 0) {
    error = errno;
    if (!MayNotBeRead(error)) return false;
    directory.search_only = true;
    directory.listed = true;
    return true;
  }
  kept_names -= directory.names.size();
  directory.names.clear();
  static char buffer[kListingBufferSize];
  std::vector<std::string> names;
  bool keep = true;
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
      const std::string_view name(entry->d_name);
      if (IsBetterMatch(name, typed, found ? &match : nullptr)) {
        match = name;
        found = true;
      }
      if (keep && kept_names + names.size() < kMaxKeptNames) {
        names.emplace_back(name);
      } else if (keep) {
        keep = false;
        std::vector<std::string>().swap(names);
      }
      at += entry->d_reclen;
    }
  }
  close(descriptor);
  kept_names += names.size();
  directory.names = std::move(names);
  directory.kept = keep;
  directory.listed = true;
  return true;
}

// The entry of the kept listing that stands for the typed name; nullptr
// when none does.
const std::string* MatchInListing(const Directory& directory, std::string_view typed) {
  const std::string* best = nullptr;
  for (const std::string& name : directory.names) {
    if (IsBetterMatch(name, typed, best)) best = &name;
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
// of the typed spellings missed: by the kept listing, else by a listing
// read now (`fresh`); in a directory that may not be listed, the exact
// spelling, then the all-lower-case spelling. `found` tells whether an
// entry stands for it; without one the typed spelling is given. False,
// with the errno, when the listing fails.
bool SpellEntry(Directory& directory, std::string_view typed, std::string& spelled, bool& found,
                bool& fresh, int& error) {
  fresh = false;
  found = false;
  if (!directory.listed || !directory.kept) {
    if (!directory.search_only) {
      if (!ReadListing(directory, typed, spelled, found, error)) return false;
      fresh = true;
    }
  } else if (const std::string* match = MatchInListing(directory, typed)) {
    spelled = *match;
    found = true;
  }
  if (directory.search_only) {
    found = true;
    spelled = typed;
    if (HasEntry(directory, typed)) return true;
    spelled = ToLower(typed);
    if (spelled != typed && HasEntry(directory, spelled)) return true;
    found = false;
  }
  if (!found) spelled = typed;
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
  const std::string_view working = host::linux_host::WorkingDirectory();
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
    bool fresh = false;
    if (!SpellEntry(*directory, components[i], spelled, found, fresh, error)) return nullptr;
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

bool IsOnDriveC(std::string_view dos_path) {
  return dos_path.size() >= 2 && dos_path[1] == ':' && ToUpper(dos_path[0]) == 'C';
}

// Unit names: the names that stand for a device of the host in any
// directory, whatever the extension (unlike the device names with a colon,
// KYBD: and the like, which the name rules refuse before any host sees
// them). The last component's name part decides.
enum class UnitName {
  kNone,
  kNull,      // NUL
  kTerminal,  // CON, the controlling terminal
  kMissing,   // AUX, PRN, COM1-COM4, LPT1-LPT3: no such device here
};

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

// Splits a resolved path on drive C: into its location; asks the system
// nothing.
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

// Finds the directories of the location, each by its spelling. False,
// with the errno, when a directory on the way is missing, is not a
// directory (ENOTDIR), or cannot be listed.
bool FindDirectory(Location& location, int& error) {
  error = 0;
  if (location.directory != nullptr) return true;
  location.directory = SpellDirectories(*location.start, location.components, 0, error);
  return location.directory != nullptr;
}

// The first try for an existing entry: its path by the spellings known so
// far (typed where none is known yet), opened at once. `settled` tells
// that its answer is the open's answer; otherwise the path tried is given
// for the spelling that follows.
host::linux_host::HostFile OpenByKnownSpellings(Location& location, int flags, mode_t mode,
                                                bool& settled, std::string& tried) {
  settled = true;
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
  const bool listing_known = directory->listed && directory->kept;
  const std::string* match = listing_known ? MatchInListing(*directory, location.name) : nullptr;
  AppendComponent(path, match != nullptr        ? std::string_view(*match)
                        : location.name.empty() ? std::string_view(".")
                                                : std::string_view(location.name));
  const host::linux_host::HostFile file = host::linux_host::OpenHostPath(path, flags, mode);
  if (file.descriptor >= 0 || (errno != ENOENT && errno != ENOTDIR)) return file;
  // The kept listing already said what stands there.
  if (match != nullptr || (listing_known && location.directory != nullptr)) return file;
  settled = false;
  tried = std::move(path);
  return file;
}

// Notes that the entry was created in the directory: the next close of a
// file written there puts the directory on the disk too.
void NoteEntryCreated(Directory& directory, std::string_view name) {
  directory.created = true;
  if (directory.listed && directory.kept) {
    directory.names.emplace_back(name);
    ++kept_names;
  }
}

// Opens the location's entry by the spelling of each directory and of the
// entry itself; with O_CREAT and no such entry (a kept listing that found
// none is read once more first), creates the name as typed and notes the
// create in the directory. The descriptor, or -1 with errno and the
// request it belongs to (the open, or a directory on the way).
host::linux_host::HostFile OpenBySpellings(Location& location, int flags, mode_t mode,
                                           const std::string& tried, Request& failed) {
  const host::linux_host::HostFile none;
  int error = 0;
  failed = Request::kDirectory;
  if (!FindDirectory(location, error)) {
    errno = error;
    return none;
  }
  Directory& directory = *location.directory;
  failed = Request::kOpen;
  if (location.name.empty()) {
    return host::linux_host::OpenHostPath(EntryPath(directory, ""), flags, mode);
  }
  const bool create = (flags & O_CREAT) != 0;
  std::string spelled;
  bool found = false;
  bool fresh = false;
  failed = Request::kDirectory;
  if (create && previous_miss.directory == &directory && previous_miss.name == location.name) {
    spelled = location.name;
    fresh = true;
  } else if (!SpellEntry(directory, location.name, spelled, found, fresh, error)) {
    errno = error;
    return none;
  }
  if (!found && fresh) last_miss = Miss{&directory, location.name};
  // Before a create, a kept listing that found nothing is taken once
  // more: an entry another program made since then under another
  // spelling is found.
  if (create && !found && !fresh && !directory.search_only &&
      (!ReadListing(directory, location.name, spelled, found, error) ||
       !SpellEntry(directory, location.name, spelled, found, fresh, error))) {
    errno = error;
    return none;
  }
  failed = Request::kOpen;
  const std::string path = EntryPath(directory, spelled);
  if (!create && path == tried) {
    errno = ENOENT;
    return none;
  }
  host::linux_host::HostFile file =
      host::linux_host::OpenHostPath(path, found ? flags & ~O_CREAT : flags, mode);
  // A name the listing found and that is gone since is made as it was spelled.
  if (create && found && file.error == ENOENT) {
    file = host::linux_host::OpenHostPath(path, flags, mode);
  }
  if (file.created) NoteEntryCreated(directory, spelled);
  return file;
}

}  // namespace

namespace host::linux_host {

Opened OpenResolved(std::string_view dos_path, int flags, mode_t mode) {
  previous_miss = std::move(last_miss);
  last_miss = Miss{};
  Opened opened;
  if (!IsOnDriveC(dos_path)) {
    opened.refusal = ReplyForErrno(kNoSuchDrive, Request::kOpen, false);
    return opened;
  }
  std::string path;
  if (!name_padding::DropPadding(dos_path, path)) {
    opened.refusal = BadNameReply();
    return opened;
  }
  Location location;
  FindLocation(path, location);
  const UnitName unit = FindUnitName(location.name);
  if (unit != UnitName::kNone) {
    // NUL and CON count only on a path that exists.
    int error = 0;
    if (!FindDirectory(location, error)) {
      opened.refusal = ReplyForErrno(error, Request::kDirectory, false);
      return opened;
    }
    if (unit == UnitName::kMissing) {
      opened.refusal = ReplyForErrno(kMissingUnit, Request::kOpen, true);
      return opened;
    }
    const char* device = unit == UnitName::kTerminal ? "/dev/tty" : "/dev/null";
    opened.descriptor = open(device, flags & ~O_CREAT);
    if (opened.descriptor >= 0 && fstat(opened.descriptor, &opened.status) != 0) {
      close(opened.descriptor);
      opened.descriptor = -1;
    }
    if (opened.descriptor < 0) opened.refusal = ReplyForErrno(errno, Request::kOpen, true);
    return opened;
  }
  Request failed = Request::kOpen;
  bool settled = false;
  std::string tried;
  HostFile file;
  if ((flags & O_CREAT) == 0) file = OpenByKnownSpellings(location, flags, mode, settled, tried);
  if (!settled) file = OpenBySpellings(location, flags, mode, tried, failed);
  if (file.descriptor < 0) {
    opened.refusal = ReplyForErrno(errno, failed, false);
    return opened;
  }
  opened.descriptor = file.descriptor;
  opened.status = file.status;
  opened.directory = location.directory;
  return opened;
}

int SyncDirectoryIfCreated(Directory& directory) {
  if (!directory.created) return 0;
  directory.created = false;
  const int descriptor = OpenDirectory(directory);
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

bool SyncUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

}  // namespace host::linux_host
