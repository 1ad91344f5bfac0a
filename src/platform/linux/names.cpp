// From a resolved DOS path to a descriptor on Linux: the drive, the unit
// names, and the host's spelling of each component.
//
// The working directory's part of a path is taken as the host spells it
// (getcwd) and never looked up again; a directory above it is reached by
// "..". The components typed after it are first tried as typed, then all
// in lower case, the whole path at once; only when both miss is each
// component spelt in its directory (spellings.h): exactly, in lower case,
// and last by a listing of the directory.
//
// Every open goes through the links rule of links.cpp. Descriptors of
// directories are held only while a step needs them: a listing, one step
// of a walk, a sync.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/spellings.h"
#include "platform/name_padding.h"

namespace {

using ascii::EqualIgnoringCase;
using ascii::IsSeparator;
using ascii::ToUpper;
using host::linux_host::AppendComponent;
using host::linux_host::Directory;
using host::linux_host::EntryPath;
using host::linux_host::FindKnownDirectory;
using host::linux_host::HostFile;
using host::linux_host::OpenHostPath;
using host::linux_host::RememberDirectory;
using host::linux_host::Request;
using host::linux_host::Spelling;
using host::linux_host::ToLower;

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

// "..", "../..", ...: `up` steps up from the working directory.
std::string StepsUp(std::size_t up) {
  std::string path(up > 0 ? 3 * up - 1 : 0, '.');
  for (std::size_t slash = 2; slash < path.size(); slash += 3) path[slash] = '/';
  return path;
}

// Where the walk begins: the working directory itself, or the deepest
// directory above it that the path names with the host's own spelling
// (reached by ".."), or the root; and the number of the path's directories
// it stands for.
struct Start {
  Directory* directory = nullptr;
  std::size_t skip = 0;
};

Start FindStart(const std::vector<std::string_view>& path_directories) {
  const std::string_view working = host::linux_host::WorkingDirectory();
  const std::vector<std::string_view> working_components = SplitPath(working);
  std::size_t shared = 0;
  while (!working.empty() && shared < path_directories.size() &&
         shared < working_components.size() &&
         path_directories[shared] == working_components[shared]) {
    ++shared;
  }
  const bool from_root = working.empty() || shared == 0;
  const std::size_t up = working_components.size() - shared;
  const std::string key = from_root ? "/" : std::to_string(up);
  Directory* start = FindKnownDirectory(key);
  if (start == nullptr) {
    start = &RememberDirectory(key, from_root ? "/" : StepsUp(up));
    start->spelled = true;  // the working directory's part, taken as it is
  }
  return Start{start, shared};
}

// Finds the directory the typed components name below the start: each by
// its spelling in the one before it, known directories taken as they were
// found. nullptr with the errno (ENOENT, ENOTDIR, or the listing's).
struct FoundDirectory {
  Directory* directory = nullptr;
  int error = 0;
};

FoundDirectory SpellDirectories(Directory& start, const std::vector<std::string_view>& components) {
  Directory* directory = &start;
  for (std::string_view component : components) {
    std::string key = directory->key + '/';
    key.append(component);
    Directory* known = FindKnownDirectory(key);
    if (known != nullptr && known->spelled) {
      directory = known;
      continue;
    }
    const Spelling spelling = SpellEntry(*directory, component);
    if (spelling.error != 0) return FoundDirectory{nullptr, spelling.error};
    const std::string path = EntryPath(*directory, spelling.spelled);
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0) return FoundDirectory{nullptr, errno};
    if (!S_ISDIR(status.st_mode)) return FoundDirectory{nullptr, ENOTDIR};
    Directory& next = known != nullptr ? *known : RememberDirectory(std::move(key), path);
    next.host_path = path;
    next.spelled = true;
    directory = &next;
  }
  return FoundDirectory{directory};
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
Location FindLocation(std::string_view dos_path) {
  const std::string_view rest = dos_path.substr(2);
  std::vector<std::string_view> components = SplitPath(rest);
  Location location;
  if (!rest.empty() && !IsSeparator(rest.back()) && !components.empty()) {
    location.name = std::string(components.back());
    components.pop_back();
  }
  const Start start = FindStart(components);
  location.start = start.directory;
  location.components.assign(components.begin() + static_cast<std::ptrdiff_t>(start.skip),
                             components.end());
  return location;
}

// Finds the directories of the location, each by its spelling: 0, or the
// errno when a directory on the way is missing, is not a directory
// (ENOTDIR), or cannot be listed.
int FindDirectory(Location& location) {
  if (location.directory != nullptr) return 0;
  const FoundDirectory found = SpellDirectories(*location.start, location.components);
  location.directory = found.directory;
  return found.error;
}

// The deepest directory of the location whose spelling is known, and how
// many of the location's components it stands for.
struct Known {
  Directory* directory = nullptr;
  std::size_t components = 0;
};

Known FindKnownPart(const Location& location) {
  if (location.directory != nullptr) return Known{location.directory, location.components.size()};
  Known known{location.start, 0};
  for (std::string_view component : location.components) {
    std::string key = known.directory->key + '/';
    key.append(component);
    Directory* next = FindKnownDirectory(key);
    if (next == nullptr || !next->spelled) break;
    known.directory = next;
    ++known.components;
  }
  return known;
}

// The location's path by the spellings known so far, the rest as typed or
// in lower case; the entry as the kept listing spells it, when it does.
std::string PathOfLocation(const Location& location, const Known& known, const std::string* match,
                           bool lower) {
  std::string path = known.directory->host_path;
  for (std::size_t i = known.components; i < location.components.size(); ++i) {
    AppendComponent(path, lower ? ToLower(location.components[i]) : location.components[i]);
  }
  if (match != nullptr) AppendComponent(path, *match);
  if (match == nullptr && location.name.empty()) AppendComponent(path, ".");
  if (match == nullptr && !location.name.empty()) {
    AppendComponent(path, lower ? ToLower(location.name) : location.name);
  }
  return path;
}

bool MissedEntry(const HostFile& file) {
  return file.descriptor < 0 && (file.error == ENOENT || file.error == ENOTDIR);
}

// The first tries for an existing entry: its path by the spellings known
// so far, the rest as typed, then in lower case. `settled` tells that the
// answer is the open's; otherwise the paths tried are given for the
// spelling that follows.
struct FirstTry {
  HostFile file;
  bool settled = true;
  std::string tried = {};
  std::string tried_lower = {};
};

FirstTry OpenByKnownSpellings(Location& location, int flags, mode_t mode) {
  const Known known = FindKnownPart(location);
  if (known.components == location.components.size()) location.directory = known.directory;
  const Directory& directory = *known.directory;
  const bool listing_known = directory.listed && directory.kept;
  const std::string* match =
      listing_known ? host::linux_host::MatchInListing(directory, location.name) : nullptr;
  FirstTry first;
  first.tried = PathOfLocation(location, known, match, false);
  first.file = OpenHostPath(first.tried, flags, mode);
  // The kept listing already said what stands there.
  if (!MissedEntry(first.file) || match != nullptr) return first;
  if (listing_known && location.directory != nullptr) return first;
  first.tried_lower = PathOfLocation(location, known, nullptr, true);
  if (first.tried_lower != first.tried) {
    first.file = OpenHostPath(first.tried_lower, flags, mode);
    if (!MissedEntry(first.file)) return first;
  }
  first.settled = false;
  return first;
}

// The entry's spelling in its directory for an open by spellings: before
// the create that follows an open whose fresh listing found nothing, that
// listing stands; before any other create, a kept listing that found
// nothing is read once more.
Spelling SpellForOpen(Directory& directory, const std::string& name, bool create,
                      const FirstTry& first) {
  if (create && directory.missed == name) {
    directory.missed.clear();
    return Spelling{.fresh = true, .spelled = name};
  }
  // The first tries may have missed both spellings in this very directory.
  const bool tried =
      first.tried == EntryPath(directory, name) &&
      (first.tried_lower.empty() || first.tried_lower == EntryPath(directory, ToLower(name)));
  Spelling spelling = SpellEntry(directory, name, tried);
  if (spelling.error != 0) return spelling;
  directory.missed = !spelling.found && spelling.fresh ? name : std::string();
  if (create && !spelling.found && !spelling.fresh && !directory.search_only) {
    spelling = host::linux_host::SpellByListing(directory, name);
  }
  return spelling;
}

// What an open by spellings gives, and the request a failure belongs to
// (the open, or a directory on the way).
struct Answer {
  HostFile file;
  Request request = Request::kOpen;
};

Answer Failure(int error, Request request) { return Answer{HostFile{.error = error}, request}; }

// Opens the location's entry by the spelling of each directory and of the
// entry itself; with O_CREAT and no such entry, creates the name as typed
// and notes the create in the directory.
Answer OpenBySpellings(Location& location, int flags, mode_t mode, const FirstTry& first) {
  const int missing = FindDirectory(location);
  if (missing != 0) return Failure(missing, Request::kDirectory);
  Directory& directory = *location.directory;
  if (location.name.empty()) return Answer{OpenHostPath(EntryPath(directory, ""), flags, mode)};
  const bool create = (flags & O_CREAT) != 0;
  const Spelling spelling = SpellForOpen(directory, location.name, create, first);
  if (spelling.error != 0) return Failure(spelling.error, Request::kDirectory);
  const std::string path = EntryPath(directory, spelling.spelled);
  if (!create && (path == first.tried || path == first.tried_lower)) {
    return Failure(ENOENT, Request::kOpen);
  }
  HostFile file = OpenHostPath(path, spelling.found ? flags & ~O_CREAT : flags, mode);
  // A name the listing found and that is gone since is made as it was spelled.
  if (create && spelling.found && file.error == ENOENT) file = OpenHostPath(path, flags, mode);
  if (file.created) NoteEntryCreated(directory, spelling.spelled);
  return Answer{file};
}

host::linux_host::Opened Refusal(host::Reply reply) {
  host::linux_host::Opened opened;
  opened.refusal = reply;
  return opened;
}

// NUL and CON, which count only on a path that exists; the other unit
// names are missing devices.
host::linux_host::Opened OpenUnit(Location& location, UnitName unit, int flags) {
  const int missing = FindDirectory(location);
  if (missing != 0) return Refusal(ReplyForErrno(missing, Request::kDirectory, false));
  if (unit == UnitName::kMissing) {
    return Refusal(ReplyForErrno(host::linux_host::kMissingUnit, Request::kOpen, true));
  }
  host::linux_host::Opened opened;
  opened.descriptor =
      open(unit == UnitName::kTerminal ? "/dev/tty" : "/dev/null", flags & ~O_CREAT);
  if (opened.descriptor >= 0 && fstat(opened.descriptor, &opened.status) != 0) {
    close(opened.descriptor);
    opened.descriptor = -1;
  }
  if (opened.descriptor < 0) opened.refusal = ReplyForErrno(errno, Request::kOpen, true);
  return opened;
}

}  // namespace

namespace host::linux_host {

Opened OpenResolved(std::string_view dos_path, int flags, mode_t mode) {
  if (!IsOnDriveC(dos_path)) return Refusal(ReplyForErrno(kNoSuchDrive, Request::kOpen, false));
  std::string path;
  if (!name_padding::DropPadding(dos_path, path)) return Refusal(BadNameReply());
  Location location = FindLocation(path);
  const UnitName unit = FindUnitName(location.name);
  if (unit != UnitName::kNone) return OpenUnit(location, unit, flags);
  FirstTry first;
  first.settled = false;
  if ((flags & O_CREAT) == 0) first = OpenByKnownSpellings(location, flags, mode);
  const Answer answer =
      first.settled ? Answer{first.file} : OpenBySpellings(location, flags, mode, first);
  if (answer.file.descriptor < 0) {
    return Refusal(ReplyForErrno(answer.file.error, answer.request, false));
  }
  // A notice made afresh in place of one found at the first try: its
  // directory is put on the disk at the close too.
  if (answer.file.created && FindDirectory(location) == 0) location.directory->created = true;
  Opened opened;
  opened.descriptor = answer.file.descriptor;
  opened.status = answer.file.status;
  opened.directory = location.directory;
  return opened;
}

}  // namespace host::linux_host
