// The host's spelling of typed names. A listing is kept for the rest of
// the run while the run keeps no more than kMaxKeptNames names in all, so
// a directory is listed at most once per run (and once more before a
// create that found nothing); a bigger directory is read again for each
// name looked up in it, holding only the best match, so a run's memory
// does not grow with the directory. A directory that may be searched but
// not listed has the typed spelling and the all-lower-case spelling.
//
// Every open goes through the links rule of links.cpp, the listings'
// and syncs' opens of directories among them; a directory's descriptor is
// held only for its listing or its sync.
#include "platform/linux/spellings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/ascii.h"
#include "platform/linux/linux_host.h"

namespace host::linux_host {

namespace {

constexpr int kListingFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr std::size_t kListingBufferSize = 32768;
// The names of all the listings a run keeps.
constexpr std::size_t kMaxKeptNames = 8192;

// Made at the first look-up and kept to the end, so that nothing is done
// for it at the start or at the exit of a run.
std::vector<std::unique_ptr<Directory>>* directories = nullptr;
std::size_t kept_names = 0;

std::string DirectoryPath(const Directory& directory) {
  return directory.host_path.empty() ? std::string(".") : directory.host_path;
}

// Opens a directory of the run for listing or syncing, by the links rule.
HostFile OpenDirectory(const Directory& directory) {
  return OpenHostPath(DirectoryPath(directory), kListingFlags, 0);
}

bool MayNotBeRead(int error) { return error == EACCES || error == EPERM; }

// The better of two entries for the typed name: the exact spelling, else
// the first in byte order that matches ignoring case.
bool IsBetterMatch(std::string_view name, std::string_view typed, const std::string* best) {
  if (best != nullptr && *best == typed) return false;
  if (name == typed) return true;
  return ascii::EqualIgnoringCase(name, typed) && (best == nullptr || name < *best);
}

// What a listing gathers as it reads: the names while they may be kept,
// and the best match for the typed name.
struct Gathered {
  std::vector<std::string> names;
  bool keep = true;
  Spelling spelling;
};

void TakeEntries(const char* buffer, ssize_t got, std::string_view typed, Gathered& gathered) {
  for (ssize_t at = 0; at < got;) {
    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
    const std::string_view name(entry->d_name);
    Spelling& spelling = gathered.spelling;
    if (IsBetterMatch(name, typed, spelling.found ? &spelling.spelled : nullptr)) {
      spelling.spelled = name;
      spelling.found = true;
    }
    if (gathered.keep && kept_names + gathered.names.size() < kMaxKeptNames) {
      gathered.names.emplace_back(name);
    } else if (gathered.keep) {
      gathered.keep = false;
      std::vector<std::string>().swap(gathered.names);
    }
    at += entry->d_reclen;
  }
}

// Reads the directory's names and gives the entry that stands for the
// typed name. A directory that may not be listed (search permission
// without read permission) counts as listed with no names.
Spelling ReadListing(Directory& directory, std::string_view typed) {
  const HostFile opened = OpenDirectory(directory);
  if (opened.descriptor < 0) {
    if (!MayNotBeRead(opened.error)) return Spelling{.error = opened.error};
    directory.search_only = true;
    directory.listed = true;
    return Spelling{};
  }
  kept_names -= directory.names.size();
  directory.names.clear();
  static char buffer[kListingBufferSize];
  Gathered gathered;
  for (ssize_t got; (got = getdents64(opened.descriptor, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      const int error = errno;
      close(opened.descriptor);
      return Spelling{.error = error};
    }
    TakeEntries(buffer, got, typed, gathered);
  }
  close(opened.descriptor);
  kept_names += gathered.names.size();
  directory.names = std::move(gathered.names);
  directory.kept = gathered.keep;
  directory.listed = true;
  gathered.spelling.fresh = true;
  return gathered.spelling;
}

// True when the directory holds an entry of exactly that name (a link
// counts, wherever it leads).
bool HasEntry(const Directory& directory, std::string_view name) {
  struct stat status = {};
  return fstatat(AT_FDCWD, EntryPath(directory, name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

Spelling Found(std::string_view spelled) {
  return Spelling{.found = true, .spelled = std::string(spelled)};
}

}  // namespace

Directory* FindKnownDirectory(std::string_view key) {
  if (directories == nullptr) return nullptr;
  for (const auto& directory : *directories) {
    if (directory->key == key) return directory.get();
  }
  return nullptr;
}

Directory& RememberDirectory(std::string key, std::string host_path) {
  auto directory = std::make_unique<Directory>();
  directory->key = std::move(key);
  directory->host_path = std::move(host_path);
  if (directories == nullptr) directories = new std::vector<std::unique_ptr<Directory>>();
  directories->push_back(std::move(directory));
  return *directories->back();
}

void AppendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(component);
}

std::string EntryPath(const Directory& directory, std::string_view name) {
  if (directory.host_path.empty()) return name.empty() ? std::string(".") : std::string(name);
  std::string path = directory.host_path;
  AppendComponent(path, name.empty() ? std::string_view(".") : name);
  return path;
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return lower;
}

const std::string* MatchInListing(const Directory& directory, std::string_view typed) {
  const std::string* best = nullptr;
  for (const std::string& name : directory.names) {
    if (IsBetterMatch(name, typed, best)) best = &name;
  }
  return best;
}

Spelling SpellEntry(Directory& directory, std::string_view typed, bool tried) {
  if (directory.listed && directory.kept) {
    const std::string* match = MatchInListing(directory, typed);
    return match != nullptr ? Found(*match) : Spelling{.spelled = std::string(typed)};
  }
  if (!tried && HasEntry(directory, typed)) return Found(typed);
  const std::string lower = ToLower(typed);
  if (!tried && lower != typed && HasEntry(directory, lower)) return Found(lower);
  if (directory.search_only) return Spelling{.spelled = std::string(typed)};
  return SpellByListing(directory, typed);
}

Spelling SpellByListing(Directory& directory, std::string_view typed) {
  Spelling spelling = ReadListing(directory, typed);
  if (spelling.error == 0 && !spelling.found) spelling.spelled = typed;
  return spelling;
}

void NoteEntryCreated(Directory& directory, std::string_view name) {
  directory.created = true;
  if (directory.listed && directory.kept) {
    directory.names.emplace_back(name);
    ++kept_names;
  }
}

int SyncDirectoryIfCreated(Directory& directory) {
  if (!directory.created) return 0;
  directory.created = false;
  const HostFile opened = OpenDirectory(directory);
  if (opened.descriptor < 0) {
    // A directory that may be written but not read cannot be synced; its
    // entries reach the disk when the system gets to them.
    return MayNotBeRead(opened.error) ? 0 : opened.error;
  }
  int error = 0;
  if (fsync(opened.descriptor) != 0 && !SyncUnsupported(errno)) error = errno;
  close(opened.descriptor);
  return error;
}

bool SyncUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

}  // namespace host::linux_host
