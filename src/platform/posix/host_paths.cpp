// From a resolved path to a path of the POSIX host.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/posix_host.h"

namespace {

char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToUpper(a[i]) != ToUpper(b[i])) return false;
  }
  return true;
}

// The name part (before any point) of the last component.
std::string_view LastNamePart(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1]) && path[start - 1] != ':') --start;
  std::string_view component = path.substr(start);
  return component.substr(0, component.find('.'));
}

// The entry of the directory that stands for the component: the exact
// spelling, else the first entry in byte order that matches ignoring case.
// Empty when there is none. error is the errno of a listing that could not
// be opened or read to its end, else 0: then nothing is known of the
// directory, and the lookup stops there.
std::string FindEntry(const std::string& directory, std::string_view component, bool& is_directory,
                      int& error) {
  is_directory = false;
  error = 0;
  DIR* listing = opendir(directory.empty() ? "/" : directory.c_str());
  if (listing == nullptr) {
    error = errno;
    return std::string();
  }
  // Closed on every way out, also when a name cannot be stored.
  struct Closer {
    DIR* listing;
    ~Closer() { closedir(listing); }
  } const closer{listing};
  std::string best;
  unsigned char best_type = DT_UNKNOWN;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == component) {
      best = name;
      best_type = entry->d_type;
      break;
    }
    if (EqualIgnoringCase(name, component) && (best.empty() || name < best)) {
      best = name;
      best_type = entry->d_type;
    }
  }
  if (error != 0) return std::string();
  if (best.empty()) return best;
  if (best_type == DT_DIR) {
    is_directory = true;
  } else if (best_type == DT_UNKNOWN || best_type == DT_LNK) {
    struct stat status = {};
    const std::string full = directory + "/" + best;
    is_directory = stat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }
  return best;
}

}  // namespace

namespace host::posix {

Target ClassifyPath(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':' || ToUpper(dos_path[0]) != 'C') {
    return Target::kNoDrive;
  }
  const std::string_view name = LastNamePart(dos_path);
  if (EqualIgnoringCase(name, "NUL")) return Target::kNullDevice;
  if (EqualIgnoringCase(name, "CON")) return Target::kTerminal;
  static constexpr std::string_view kMissingUnits[] = {"AUX",  "PRN",  "COM1", "COM2", "COM3",
                                                       "COM4", "LPT1", "LPT2", "LPT3"};
  for (std::string_view unit : kMissingUnits) {
    if (EqualIgnoringCase(name, unit)) return Target::kMissingUnit;
  }
  return Target::kFile;
}

std::string LiteralHostPath(std::string_view dos_path) {
  std::string host_path;
  for (char c : dos_path.substr(2)) host_path.push_back(IsSeparator(c) ? '/' : c);
  if (host_path.empty() || host_path.front() != '/') host_path.insert(host_path.begin(), '/');
  return host_path;
}

bool FindHostPath(std::string_view dos_path, std::string& host_path, int& error) {
  std::string_view rest = dos_path.substr(2);
  host_path.clear();
  error = 0;
  while (!rest.empty()) {
    std::size_t length = 0;
    while (length < rest.size() && !IsSeparator(rest[length])) ++length;
    const std::string_view component = rest.substr(0, length);
    const bool last = length == rest.size();
    rest.remove_prefix(last ? length : length + 1);
    if (component.empty()) continue;
    bool is_directory = false;
    const std::string entry = FindEntry(host_path, component, is_directory, error);
    if (error != 0) {
      if (error == ENOENT) error = ENOTDIR;  // the directory itself is gone
      return false;
    }
    host_path.push_back('/');
    if (entry.empty()) {
      host_path.append(component);
      if (!last) {  // a directory on the way is missing
        error = ENOTDIR;
        return false;
      }
    } else {
      host_path.append(entry);
      if (!last && !is_directory) {
        error = ENOTDIR;
        return false;
      }
    }
  }
  if (host_path.empty() || IsSeparator(dos_path.back())) host_path.push_back('/');
  return true;
}

}  // namespace host::posix
