#include "fault_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fault {
namespace {

// The cells of a table row "| a | b |", trimmed.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 1;
  for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
    std::string cell = line.substr(start, bar - start);
    const std::size_t first = cell.find_first_not_of(' ');
    const std::size_t last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

// A notice as it was before the run, or created empty by a failed open.
bool AsItWas(const FileSnapshot& before, const FileSnapshot& after) {
  return SameFile(before, after) || (!before.exists && after.exists && after.bytes.empty());
}

// As it was, or cut short: empty or a leading part of its new text.
bool AsItWasOrCutShort(const FileSnapshot& before, const FileSnapshot& after,
                       const std::string& new_text) {
  return AsItWas(before, after) || (after.exists && IsPrefix(after.bytes, new_text));
}

}  // namespace

bool IsPrefix(const std::string& prefix, const std::string& text) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsSuffix(const std::string& suffix, const std::string& text) {
  return suffix.size() <= text.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void SetOldTimes(const std::string& path) {
  const timespec times[2] = {{1000000000, 123456789}, {1000000000, 987654321}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the times of " + path);
  }
}

FileSnapshot Snapshot(const std::string& path) {
  FileSnapshot snapshot;
  struct stat status = {};
  if (lstat(path.c_str(), &status) != 0) return snapshot;
  snapshot.exists = true;
  snapshot.bytes = testing_support::ReadFile(path);
  snapshot.modified = status.st_mtim;
  snapshot.changed = status.st_ctim;
  return snapshot;
}

bool SameFile(const FileSnapshot& before, const FileSnapshot& after) {
  return before.exists == after.exists && before.bytes == after.bytes &&
         before.modified.tv_sec == after.modified.tv_sec &&
         before.modified.tv_nsec == after.modified.tv_nsec &&
         before.changed.tv_sec == after.changed.tv_sec &&
         before.changed.tv_nsec == after.changed.tv_nsec;
}

CallSiteDocument ReadCallSiteDocument() {
  std::ifstream in(GONGWISE_SOURCE_DIR "/docs/call-sites.md");
  if (!in) throw std::runtime_error("cannot read docs/call-sites.md");
  const std::regex address("[0-9A-F]{4}:[0-9A-F]{4}");
  // An error number opens each clause of a cell: "53 ...; 76 ...; 75 or 70 ...".
  const std::regex clause("(?:^|;)\\s*([0-9]+)(?:\\s+or\\s+([0-9]+))?");
  CallSiteDocument document;
  std::vector<int> for_any;
  int table = 0;
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    const bool row = !line.empty() && line[0] == '|';
    if (row && !in_table) ++table;
    in_table = row;
    if (!row || line.find("---") != std::string::npos) continue;
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() < 2 || cells[0] == "Address") continue;
    std::vector<std::string> addresses;
    for (std::sregex_iterator it(cells[0].begin(), cells[0].end(), address), end; it != end; ++it) {
      addresses.push_back(it->str());
    }
    if (table == 1) {
      document.addresses.insert(addresses.begin(), addresses.end());
      continue;
    }
    std::vector<int> errors;
    for (std::sregex_iterator it(cells[1].begin(), cells[1].end(), clause), end; it != end; ++it) {
      errors.push_back(std::stoi((*it)[1].str()));
      if ((*it)[2].matched) errors.push_back(std::stoi((*it)[2].str()));
    }
    if (cells[0] == "any") for_any.insert(for_any.end(), errors.begin(), errors.end());
    for (const std::string& a : addresses) document.errors[a].insert(errors.begin(), errors.end());
  }
  for (const std::string& a : document.addresses) {
    document.errors[a].insert(for_any.begin(), for_any.end());
  }
  return document;
}

bool Lists(const CallSiteDocument& document, int error_number, const std::string& address) {
  const auto found = document.errors.find(address);
  return document.addresses.contains(address) && found != document.errors.end() &&
         found->second.contains(error_number);
}

std::string CheckNoticesAfterReport(const std::string& address, const FileSnapshot& ansi_before,
                                    const FileSnapshot& ansi_after, const std::string& new_ansi,
                                    const FileSnapshot& plain_before,
                                    const FileSnapshot& plain_after, const std::string& new_plain) {
  const std::string block = address.substr(0, 4);
  // The write (a full buffer handed over) or the close of a notice.
  const bool writing = address.substr(5) == "0020" || address.substr(5) == "0030";
  bool ansi_ok = SameFile(ansi_before, ansi_after);
  bool plain_ok = SameFile(plain_before, plain_after);
  if (block == "0030") {
    ansi_ok = writing ? AsItWasOrCutShort(ansi_before, ansi_after, new_ansi)
                      : AsItWas(ansi_before, ansi_after);
  } else if (block == "0040") {
    ansi_ok = ansi_after.exists && ansi_after.bytes == new_ansi;
    plain_ok = writing ? AsItWasOrCutShort(plain_before, plain_after, new_plain)
                       : AsItWas(plain_before, plain_after);
  }
  std::string faults;
  if (!ansi_ok) {
    faults += "the ANSI notice holds " + std::to_string(ansi_after.bytes.size()) +
              " bytes, not allowed after a report at " + address + "; ";
  }
  if (!plain_ok) {
    faults += "the plain notice holds " + std::to_string(plain_after.bytes.size()) +
              " bytes, not allowed after a report at " + address + "; ";
  }
  return faults;
}

}  // namespace fault
