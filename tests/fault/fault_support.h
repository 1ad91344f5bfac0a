// What the fault tests share: the texts the program must produce, built
// from the documented layouts; starting the program (or a tracer around it)
// with its own directory, files for its standard handles, extra
// environment and a file-size limit; and snapshots of files before a run.
#ifndef GONGWISE_TESTS_FAULT_FAULT_SUPPORT_H
#define GONGWISE_TESTS_FAULT_FAULT_SUPPORT_H

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

namespace fault {

// --- Texts ---------------------------------------------------------------

extern const std::string kOnMessage;
extern const std::string kOffMessage;
extern const std::string kBothFilesComplaint;

// The two notices for a page-bell message, line by line: the ANSI notice (eight lines) and the
// plain notice (seven lines).
std::string AnsiNotice(const std::string& message);
std::string PlainNotice(const std::string& message);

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

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// DIRECTORY/NAME.
std::string PathIn(const std::string& directory, const std::string& name);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
std::vector<std::string> ListDirectory(const std::string& path);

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
// /dev/null and no other descriptor of the test reaches it.
pid_t Start(const Launch& launch);

struct Ending {
  bool exited = false;
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
};

// Waits for the child; when the time is up its whole group is killed.
Ending Wait(pid_t pid, int timeout_seconds);

std::string Describe(const Ending& ending);

struct Captured {
  Ending ending;
  std::string output;
  std::string error_output;
};

// Starts the child with standard output and error on pipes (so that no
// file-size limit applies to them), waits for it and gives what it wrote.
Captured Run(Launch launch, int timeout_seconds);

}  // namespace fault

#endif
