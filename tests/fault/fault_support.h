// What the fault tests add to the tests' common support (test_support.h):
// the texts the program must produce, built from the documented layouts;
// starting the program (or a tracer around it) with its own directory,
// files for its standard handles, extra environment and a file-size limit;
// and snapshots of files before a run.
#ifndef GONGWISE_TESTS_FAULT_FAULT_SUPPORT_H
#define GONGWISE_TESTS_FAULT_FAULT_SUPPORT_H

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

#include "test_support.h"

namespace fault {

// The tests' common support, under the name the fault tests use for all
// their helpers.
using testing_support::AnsiNotice;
using testing_support::Describe;
using testing_support::Ending;
using testing_support::kBellOffMessage;
using testing_support::kBellOnMessage;
using testing_support::ListDirectory;
using testing_support::PathIn;
using testing_support::PlainNotice;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WaitForChild;
using testing_support::WriteFile;

// --- Texts ---------------------------------------------------------------

extern const std::string kBothFilesComplaint;

// Status records of 118 bytes with the bell on (00 01 at 115-116) or off.
std::string BellOnRecord();
std::string BellOffRecord();

// The message of an error number, "Unprintable error" for one without.
std::string MessageOf(int error_number);

// The fatal error report: line end, message, " in module GONGWISE at
// address ", the call site "BBBB:OOOO", line end.
std::string Report(int error_number, const std::string& site);

// A usage complaint or other console line: the text and 0D 0A.
std::string ConsoleLine(const std::string& text);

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

// --- Running -------------------------------------------------------------

struct Launch {
  std::vector<std::string> argv;  // argv[0] is the path of the executable
  std::string working_directory;
  std::string standard_output;           // a file, created or emptied
  std::string standard_error;            // a file, created or emptied
  std::vector<std::string> environment;  // NAME=VALUE added to the test's own
  long long file_size_limit = -1;        // RLIMIT_FSIZE in bytes, -1: unchanged
  int gate = -1;                         // when set, the child reads one byte from it before exec
  // When set, these take the place of the files above (pipes of Run).
  int output_descriptor = -1;
  int error_descriptor = -1;
};

// Starts the child in a process group of its own; standard input is
// /dev/null and no other descriptor of the test reaches it. WaitForChild
// waits for it and ends the whole group when the time is up.
pid_t Start(const Launch& launch);

// Starts the child with standard output and error on pipes (so that no
// file-size limit applies to them), waits for it and gives what it wrote.
RunResult Run(Launch launch, int timeout_seconds);

}  // namespace fault

#endif
