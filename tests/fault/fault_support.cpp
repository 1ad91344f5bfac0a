/*
 * Judges what a run with a provoked failure left behind. ReadCallSiteDocument turns the tables of
 * docs/call-sites.md into the errors allowed at each address, and Snapshot records a file's bytes
 * and times before and after the run. JudgeWorkFiles brings these together: it reads the run's
 * output, checks a report against the document, and lets CheckNoticesAfterReport decide which
 * state of the notices fits the reported address. Problems are gathered as text rather than
 * thrown, so one run can show several.
 */
#include "fault_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fault {
namespace {

// The cells of a table row "| a | b |", trimmed.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  // Starting at 1 skips the opening bar. A cell ends at a bar, so text after the last bar is
  // dropped, while a blank cell is kept as an empty string to hold its column.
  std::size_t start = 1;
  for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
    std::string cell = line.substr(start, bar - start);
    const std::size_t first = cell.find_first_not_of(' ');
    const std::size_t last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

// Small letters do not count, so an address written 00a0:0010 would not be found.
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Every BBBB:OOOO in a text.
std::vector<std::string> AddressesIn(const std::string& text) {
  std::vector<std::string> addresses;
  // The bound of nine characters keeps every index below inside the text; a shorter text gives no
  // address.
  for (std::size_t i = 0; i + 9 <= text.size(); ++i) {
    bool address = text[i + 4] == ':';
    for (std::size_t j = 0; j < 9 && address; ++j) address = j == 4 || IsUpperHex(text[i + j]);
    if (address) addresses.push_back(text.substr(i, 9));
  }
  return addresses;
}

// The number at `at` in a text after blanks, or -1; `at` moves past it.
int LeadingNumber(const std::string& text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
  const std::size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  // No sign is accepted, so -1 cannot be confused with a number that was read.
  return at == start ? -1 : std::stoi(text.substr(start, at - start));
}

// The error numbers that open the clauses of a cell: "53 ...; 76 ...;
// 75 or 70 ...".
std::vector<int> ErrorsIn(const std::string& cell) {
  std::vector<int> errors;
  std::istringstream clauses(cell);
  // A clause without a leading number is skipped. "53 x; 75 or 70 y" gives 53, 75 and 70; only one
  // " or " is followed in each clause.
  for (std::string clause; std::getline(clauses, clause, ';');) {
    std::size_t at = 0;
    const int first = LeadingNumber(clause, at);
    if (first < 0) continue;
    errors.push_back(first);
    if (clause.compare(at, 4, " or ") == 0) {
      at += 4;
      const int second = LeadingNumber(clause, at);
      if (second >= 0) errors.push_back(second);
    }
  }
  return errors;
}

// A notice as it was before the run, or created empty by a failed open.
bool AsItWas(const FileSnapshot& before, const FileSnapshot& after) {
  // An existing notice that was emptied does not pass here, and neither does one rewritten with
  // the same bytes, because the times differ.
  return SameFile(before, after) || (!before.exists && after.exists && after.bytes.empty());
}

// As it was, or cut short: empty or a leading part of its new text.
bool AsItWasOrCutShort(const FileSnapshot& before, const FileSnapshot& after,
                       const std::string& new_text) {
  // An empty file counts as a leading part of any text, so a notice that was emptied and not yet
  // written passes.
  return AsItWas(before, after) || (after.exists && IsPrefix(after.bytes, new_text));
}

}  // namespace

bool IsPrefix(const std::string& prefix, const std::string& text) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsSuffix(const std::string& suffix, const std::string& text) {
  // The size test must come first: without it the subtraction would wrap and compare would throw.
  return suffix.size() <= text.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void SetOldTimes(const std::string& path) {
  // The first entry is the access time, the second the modification time. The system sets the
  // change time to now during this call, so a snapshot meant for comparison must be taken after
  // it.
  const timespec times[2] = {{1000000000, 123456789}, {1000000000, 987654321}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the times of " + path);
  }
}

FileSnapshot Snapshot(const std::string& path) {
  FileSnapshot snapshot;
  struct stat status = {};
  // Any failure of lstat, not just a missing file, gives back the default snapshot.
  if (lstat(path.c_str(), &status) != 0) return snapshot;
  snapshot.exists = true;
  snapshot.bytes = testing_support::ReadFile(path);
  snapshot.modified = status.st_mtim;
  snapshot.changed = status.st_ctim;
  return snapshot;
}

// The change time also catches a rewrite with equal bytes or a change of permissions. The access
// time is left out, since merely reading a file may move it.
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
  CallSiteDocument document;
  std::vector<int> for_any;
  // Counts runs of adjacent rows: a line that is not a row ends a table, and the next row starts
  // another. The first table supplies the addresses, the later ones the errors, so the order of
  // the tables in the document matters.
  int table = 0;
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    const bool row = !line.empty() && line[0] == '|';
    if (row && !in_table) ++table;
    in_table = row;
    // Skips the rule under a table's heading, and with it any other row that contains three
    // dashes.
    if (!row || line.find("---") != std::string::npos) continue;
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() < 2 || cells[0] == "Address") continue;
    const std::vector<std::string> addresses = AddressesIn(cells[0]);
    if (table == 1) {
      document.addresses.insert(addresses.begin(), addresses.end());
      continue;
    }
    const std::vector<int> errors = ErrorsIn(cells[1]);
    // Errors for "any" are held back until the whole document is read, because they apply to every
    // address of the first table.
    if (cells[0] == "any") for_any.insert(for_any.end(), errors.begin(), errors.end());
    for (const std::string& a : addresses) document.errors[a].insert(errors.begin(), errors.end());
  }
  for (const std::string& a : document.addresses) {
    // This makes an entry for each address even when nothing is listed for it, leaving an empty
    // set that a test can notice.
    document.errors[a].insert(for_any.begin(), for_any.end());
  }
  return document;
}

bool Lists(const CallSiteDocument& document, int error_number, const std::string& address) {
  const auto found = document.errors.find(address);
  // The address must stand in the first table as well; an error listed for an address missing
  // there is not accepted.
  return document.addresses.contains(address) && found != document.errors.end() &&
         found->second.contains(error_number);
}

std::string CheckNoticesAfterReport(const std::string& address, const FileSnapshot& ansi_before,
                                    const FileSnapshot& ansi_after, const std::string& new_ansi,
                                    const FileSnapshot& plain_before,
                                    const FileSnapshot& plain_after, const std::string& new_plain) {
  // For 0030:0020 the block is 0030 and the step 0020. The caller must pass a full address, since
  // substr throws on one shorter than five characters.
  const std::string block = address.substr(0, 4);
  // The write (a full buffer handed over) or the close of a notice.
  const bool writing = address.substr(5) == "0020" || address.substr(5) == "0030";
  // The strictest rule is the starting point: in any block other than the two below, neither
  // notice may have been touched.
  bool ansi_ok = SameFile(ansi_before, ansi_after);
  bool plain_ok = SameFile(plain_before, plain_after);
  // The plain notice keeps the strict rule here, as its turn comes only after the ANSI one.
  if (block == "0030") {
    ansi_ok = writing ? AsItWasOrCutShort(ansi_before, ansi_after, new_ansi)
                      : AsItWas(ansi_before, ansi_after);
  } else if (block == "0040") {
    // By the time the plain notice is reached, the ANSI one must be complete. Only its bytes are
    // compared, because writing it changed its times.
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

const std::string& LongOldAnsiNotice() {
  static const std::string text = [] {
    // Each line is 42 bytes, so the loop stops after 15 of them with 630 bytes.
    std::string old;
    while (old.size() < 600) old += "old ANSI notice, longer than the new one\r\n";
    return old;
  }();
  return text;
}

std::string Visible(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    if (c == '\r')
      shown += "\\r";
    else if (c == '\n')
      shown += "\\n";
    else
      shown += c;
  }
  return shown;
}

// Adds to faults without clearing it, so the caller can collect findings from elsewhere in the
// same list.
void JudgeWorkFiles(const CallSiteDocument& document, const std::string& clean_message,
                    const std::string& clean_output, const WorkFiles& clean,
                    const WorkFiles& before, const std::string& output, const WorkFiles& run,
                    std::vector<std::string>& faults) {
  std::string site;
  // Output equal to the clean run's means the failure had no visible effect, so the notices must
  // match too. Their times are not compared, since each run writes its own files.
  if (output == clean_output) {
    if (run.ansi.bytes != clean.ansi.bytes || run.ansi.exists != clean.ansi.exists ||
        run.plain.bytes != clean.plain.bytes || run.plain.exists != clean.plain.exists) {
      faults.emplace_back("the notices differ from those of the clean run");
    }
  } else if (const int error = expected::ParseReport(output, &site); error == 0) {
    faults.push_back("standard output \"" + Visible(output) + "\" is not one report");
  } else if (!Lists(document, error, site)) {
    faults.push_back("error " + std::to_string(error) + " at " + site +
                     " is not listed in docs/call-sites.md");
  } else {
    // An empty message stands for a clean run that writes no notice. The new texts are then empty,
    // so a notice cut short may only be empty.
    const bool written = !clean_message.empty();
    const std::string notices = CheckNoticesAfterReport(
        site, before.ansi, run.ansi, written ? expected::AnsiNotice(clean_message) : "",
        before.plain, run.plain, written ? expected::PlainNotice(clean_message) : "");
    if (!notices.empty()) faults.push_back(notices);
  }
  if (!SameFile(before.status, run.status)) faults.emplace_back("the status file changed");
  // A run that failed may leave any file that was there before or that the clean run creates, but
  // no others, such as a leftover temporary file.
  std::set<std::string> allowed(clean.listing.begin(), clean.listing.end());
  allowed.insert(before.listing.begin(), before.listing.end());
  for (const std::string& name : run.listing) {
    if (!allowed.contains(name)) faults.push_back("a file " + name + " was created");
  }
  // The opposite check: a failure must not remove a file that was there at the start.
  for (const std::string& name : before.listing) {
    if (std::find(run.listing.begin(), run.listing.end(), name) == run.listing.end()) {
      faults.push_back("the file " + name + " is gone");
    }
  }
}

}  // namespace fault
