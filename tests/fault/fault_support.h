// What the fault tests add to the tests' common support (test_support.h,
// expected_output.h): snapshots of files before a run, the call sites and
// errors that docs/call-sites.md lists, and the states in which a failure
// at a call site may leave the two notices.
#ifndef GONGWISE_TESTS_FAULT_FAULT_SUPPORT_H
#define GONGWISE_TESTS_FAULT_FAULT_SUPPORT_H

#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace fault {

bool IsPrefix(const std::string& prefix, const std::string& text);
bool IsSuffix(const std::string& suffix, const std::string& text);

// --- Files ---------------------------------------------------------------

// Bytes and times of a file, to tell that a run left it alone.
struct FileSnapshot {
  bool exists = false;
  std::string bytes;
  timespec modified = {};
  timespec changed = {};
};

// Gives the file a fixed modification time in the past, so that any write,
// cut or touch shows.
void SetOldTimes(const std::string& path);
FileSnapshot Snapshot(const std::string& path);
bool SameFile(const FileSnapshot& before, const FileSnapshot& after);

// --- The documented call sites --------------------------------------------

// docs/call-sites.md as read when the test runs: the addresses of its first
// table, and for each address the error numbers its second table lists
// (a row "any" lists errors for every address).
struct CallSiteDocument {
  std::set<std::string> addresses;
  std::map<std::string, std::set<int>> errors;
};

CallSiteDocument ReadCallSiteDocument();

// True when the document lists the error at the address.
bool Lists(const CallSiteDocument& document, int error_number, const std::string& address);

// The notices before and after a run that ended with a report at the
// address, and their text after a clean run. Empty when the notices are in
// a state that a failure there may leave them in (docs/call-sites.md):
// before the notices both as they were; at the ANSI notice the plain one as
// it was and the ANSI one as it was, or cut short by its write or close;
// at the plain notice the ANSI one complete and new. "As it was" includes
// a missing notice left created and empty by its failed open.
std::string CheckNoticesAfterReport(const std::string& address, const FileSnapshot& ansi_before,
                                    const FileSnapshot& ansi_after, const std::string& new_ansi,
                                    const FileSnapshot& plain_before,
                                    const FileSnapshot& plain_after, const std::string& new_plain);

// An old ANSI notice of more than 512 bytes, longer than either new one,
// so that a cut that fails or comes too late shows.
const std::string& LongOldAnsiNotice();

// The files of a run's work directory: the status file, the two notices,
// and every name the directory holds.
struct WorkFiles {
  FileSnapshot status, ansi, plain;
  std::vector<std::string> listing;
};

// The bytes with their line ends shown as \r and \n.
std::string Visible(const std::string& bytes);

// A run with a failure planted, judged against the clean run of the same
// scenario (its standard output and files; clean_message is the page-bell
// message it wrote, empty when it wrote no notice) and the files before
// the run. The run's standard output is the clean run's, with the same
// notices, or one report whose error the document lists at its address,
// with the notices as CheckNoticesAfterReport allows; the status file is
// unchanged, and no file is created or removed. Adds one line per fault.
void JudgeWorkFiles(const CallSiteDocument& document, const std::string& clean_message,
                    const std::string& clean_output, const WorkFiles& clean,
                    const WorkFiles& before, const std::string& output, const WorkFiles& run,
                    std::vector<std::string>& faults);

}  // namespace fault

#endif
