// From a resolved path to a file of the POSIX host.
//
// The working directory's part of a path is taken as the host spells it
// (getcwd) and never looked up again. Each component typed after it is
// first tried by its exact spelling, with openat on the directory found
// before it; only when that misses is the directory listed, once per run,
// and the first entry in byte order that matches ignoring the case of a-z
// taken. A directory that may not be listed has only its exact spellings.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/ascii.h"
#include "platform/posix/posix_host.h"

namespace {

using ascii::EqualIgnoringCase;
using ascii::IsSeparator;
using ascii::ToUpper;

// Directories are opened for reading, so that the descriptor that walks on
// also lists; one that may be searched but not read is opened as a path.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kSearchOnlyFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr std::size_t kListingBufferSize = 32768;

}  // namespace

// A directory met during the run: its descriptor, kept open to the end of
// the process, and what a listing of it found.
struct host::posix::Directory {
  std::string key;  // the typed components that led to it, for finding it again
  int descriptor = AT_FDCWD;
  bool readable = false;  // the descriptor itself can be listed and synced
  bool listed = false;
  bool created = false;            // an entry was created since the last sync
  std::vector<std::string> names;  // empty when it may not be listed
};

namespace {

using host::posix::Directory;
using host::posix::Request;

std::vector<std::unique_ptr<Directory>> directories;

Directory* FindKnownDirectory(std::string_view key) {
  for (const auto& directory : directories) {
    if (directory->key == key) return directory.get();
  }
  return nullptr;
}

Directory& RememberDirectory(std::string key, int descriptor, bool readable) {
  auto directory = std::make_unique<Directory>();
  directory->key = std::move(key);
  directory->descriptor = descriptor;
  directory->readable = readable;
  directories.push_back(std::move(directory));
  return *directories.back();
}

// Gives the directory a descriptor open for reading (the working
// directory has none of its own until it is listed or synced). False with
// the errno when it cannot be had; EACCES or EPERM: it may not be read.
bool MakeReadable(Directory& directory, int& error) {
  if (directory.readable) return true;
  const int descriptor = openat(directory.descriptor, ".", kDirectoryFlags);
  if (descriptor < 0) {
    error = errno;
    return false;
  }
  directory.descriptor = descriptor;
  directory.readable = true;
  return true;
}

bool MayNotBeRead(int error) { return error == EACCES || error == EPERM; }

// Reads the names of the directory once. A directory that may not be
// listed (search permission without read permission) counts as listed with
// no names, so its exact spellings stand. Other failures are errors.
bool ListDirectory(Directory& directory, int& error) {
  if (directory.listed) return true;
  if (!MakeReadable(directory, error)) {
    if (!MayNotBeRead(error)) return false;
    directory.listed = true;
    return true;
  }
  static char buffer[kListingBufferSize];
  std::vector<std::string> names;
  for (;;) {
    const ssize_t got = getdents64(directory.descriptor, buffer, sizeof buffer);
    if (got < 0) {
      error = errno;
      return false;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      names.emplace_back(entry->d_name);
      at += entry->d_reclen;
    }
  }
  directory.names = std::move(names);
  directory.listed = true;
  return true;
}

// The host spelling of a typed name by the directory's listing: the exact
// spelling, else the first entry in byte order that matches ignoring case,
// else the name as typed.
std::string SpellFromListing(const Directory& directory, std::string_view typed) {
  const std::string* best = nullptr;
  for (const std::string& name : directory.names) {
    if (name == typed) return name;
    if (EqualIgnoringCase(name, typed) && (best == nullptr || name < *best)) best = &name;
  }
  return best != nullptr ? *best : std::string(typed);
}

// Opens the entry that stands for the typed name in the directory: by the
// listing when there is one, else the exact spelling first and the listing
// only when that finds nothing. With O_CREAT, a name that nothing matches
// is created as typed. `failed` tells which request an errno belongs to:
// the open, or the listing of its directory.
int OpenEntry(Directory& directory, std::string_view typed, int flags, mode_t mode,
              Request& failed) {
  failed = Request::kOpen;
  if (directory.listed) {
    return openat(directory.descriptor, SpellFromListing(directory, typed).c_str(), flags, mode);
  }
  const std::string exact(typed);
  const int descriptor = openat(directory.descriptor, exact.c_str(), flags & ~O_CREAT, mode);
  if (descriptor >= 0 || errno != ENOENT) return descriptor;
  int error = 0;
  if (!ListDirectory(directory, error)) {
    failed = Request::kDirectory;
    errno = error;
    return -1;
  }
  const std::string spelled = SpellFromListing(directory, typed);
  if (spelled == exact && (flags & O_CREAT) == 0) {
    errno = ENOENT;
    return -1;
  }
  return openat(directory.descriptor, spelled.c_str(), flags, mode);
}

// The directory the typed component names inside `parent`.
Directory* EnterDirectory(Directory& parent, std::string_view typed, int& error) {
  std::string key = parent.key + '/';
  key.append(typed);
  if (Directory* known = FindKnownDirectory(key)) return known;
  Request failed = Request::kDirectory;
  int descriptor = OpenEntry(parent, typed, kDirectoryFlags, 0, failed);
  bool readable = true;
  if (descriptor < 0 && errno == EACCES) {
    descriptor = OpenEntry(parent, typed, kSearchOnlyFlags, 0, failed);
    readable = false;
  }
  if (descriptor < 0) {
    error = errno;
    return nullptr;
  }
  Directory& directory = RememberDirectory(std::move(key), descriptor, readable);
  if (!readable) directory.listed = true;  // searched, never listed: exact spellings only
  return &directory;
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
// directory above it that the path names with the host's own spelling,
// or the root. `skip` is the number of the path's directories it stands for.
Directory* StartDirectory(const std::vector<std::string_view>& path_directories, std::size_t& skip,
                          int& error) {
  const std::vector<std::string_view> working_components =
      SplitPath(host::posix::WorkingDirectory());
  std::size_t shared = 0;
  while (shared < path_directories.size() && shared < working_components.size() &&
         path_directories[shared] == working_components[shared]) {
    ++shared;
  }
  skip = shared;
  // "." is the working directory, reached without a descriptor of its own.
  const bool working =
      !host::posix::WorkingDirectory().empty() && shared == working_components.size();
  std::string key(1, working ? '.' : '/');
  for (std::size_t i = 0; !working && i < shared; ++i) {
    if (i > 0) key.push_back('/');
    key.append(working_components[i]);
  }
  if (Directory* known = FindKnownDirectory(key)) return known;
  if (key == ".") return &RememberDirectory(key, AT_FDCWD, false);
  const int descriptor = open(key.c_str(), kSearchOnlyFlags);
  if (descriptor < 0) {
    error = errno;
    return nullptr;
  }
  return &RememberDirectory(key, descriptor, false);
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

bool FindLocation(std::string_view dos_path, Location& location, int& error) {
  error = 0;
  const std::string_view rest = dos_path.substr(2);
  std::vector<std::string_view> components = SplitPath(rest);
  location.name.clear();  // the directory itself
  if (!rest.empty() && !IsSeparator(rest.back()) && !components.empty()) {
    location.name = std::string(components.back());
    components.pop_back();
  }
  std::size_t skip = 0;
  Directory* directory = StartDirectory(components, skip, error);
  for (std::size_t i = skip; directory != nullptr && i < components.size(); ++i) {
    directory = EnterDirectory(*directory, components[i], error);
  }
  if (directory == nullptr) return false;
  location.directory = directory;
  return true;
}

bool SyncUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool NoteEntryCreated(Directory& directory, int& error) {
  if (!MakeReadable(directory, error)) {
    // A directory that may be written but not read cannot be synced; its
    // entries reach the disk when the system gets to them.
    if (!MayNotBeRead(error)) return false;
    error = 0;
    return true;
  }
  directory.created = true;
  return true;
}

int SyncDirectoryIfCreated(Directory& directory) {
  if (!directory.created) return 0;
  directory.created = false;
  if (fsync(directory.descriptor) == 0 || SyncUnsupported(errno)) return 0;
  return errno;
}

int OpenAtLocation(const Location& location, int flags, mode_t mode, Request& failed) {
  failed = Request::kOpen;
  Directory& directory = *location.directory;
  if (location.name.empty()) return openat(directory.descriptor, ".", flags, mode);
  return OpenEntry(directory, location.name, flags, mode, failed);
}

}  // namespace host::posix
