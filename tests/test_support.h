// What the tests that start processes share (the end-to-end, host and
// fault tests): a temporary directory and its files, waiting for a child,
// a run of the program with redirected standard handles, a run on a real
// pseudo-terminal. What the program must write is expected_output.h.
#ifndef GONGWISE_TESTS_TEST_SUPPORT_H
#define GONGWISE_TESTS_TEST_SUPPORT_H

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace testing_support {

// The program under test.
std::string ProgramPath();

// True when the program under test is the Windows program under wine
// (the end-to-end tests built for it, as scripts/check-windows does).
bool ProgramIsForWindows();

// Why a test that watches the program's console on a pseudo-terminal
// cannot run against the program under test; empty when it can. The
// Windows program under wine has no dependable console there.
std::string WhyNoTerminalConsole();

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// DIRECTORY/NAME.
std::string PathIn(const std::string& directory, const std::string& name);

std::string ReadFile(const std::string& path);
// The pieces of the text between the separators (none after a last one).
std::vector<std::string> SplitAt(const std::string& text, char separator);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const std::string& path);

// How a child process ended.
struct Ending {
  bool exited = false;  // ended by exit, not by a signal
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
};

// "exit code N", "killed by signal N (NAME)" or "did not finish in time".
std::string Describe(const Ending& ending);

// Waits for the child. One still running when the time is up is killed,
// with its whole process group when it leads one (a tracer and the program
// it traces go together), and the ending is marked timed out.
Ending WaitForChild(pid_t pid, int timeout_ms);

struct RunResult : Ending {
  std::string standard_output;
  std::string standard_error;
};

// Reads the child's standard output and error from the read ends of their
// pipes (-1: not captured) until it closes them, closes them and waits for
// the child's end, all within the time given.
RunResult CollectRun(pid_t pid, int output_pipe, int error_pipe, int timeout_ms);

// How the program (or a tracer around it) is started. Standard input is a
// file, standard output and error go to pipes or files, the child leads a
// process group of its own and gets no other descriptor of the test.
struct RunOptions {
  std::string program;            // empty: ProgramPath()
  std::string working_directory;  // empty: the test's own
  std::string standard_input = "/dev/null";
  std::string standard_output_file;         // empty: captured through a pipe
  std::string standard_error_file;          // empty: captured through a pipe
  bool close_standard_output_pipe = false;  // the reader is gone before the run
  std::vector<std::string> environment;     // NAME=VALUE added to the test's own
  long long file_size_limit = -1;           // RLIMIT_FSIZE in bytes, -1: unchanged
  long long memory_limit = -1;              // RLIMIT_AS in bytes, -1: unchanged
  int gate = -1;  // when set, the child reads one byte from it before exec
  int timeout_seconds = 20;
  // A program and its words that run the program under test (strace,
  // setpriv), found by its full path.
  std::vector<std::string> wrapper;
};

// Starts the program with the arguments (argv[1..]); standard output and
// error go to the descriptors given (-1: the files of the options). Safe
// while other threads run: the child only makes system calls.
pid_t StartProgram(const std::vector<std::string>& arguments, const RunOptions& options,
                   int output_descriptor = -1, int error_descriptor = -1);

// Runs the program with the arguments and waits for its end.
RunResult RunProgram(const std::vector<std::string>& arguments, const RunOptions& options = {});

// How a run on a pseudo-terminal is set up.
struct PtyOptions {
  std::string working_directory;  // empty: the test's own
  std::string typed_ahead;        // keys in the terminal's input before the program starts
  // What the terminal echoes for typed_ahead. When given, the program starts
  // once the echo is shown, so the line discipline surely holds the keys.
  std::string typed_ahead_echo;
  std::string standard_input;   // empty: the terminal
  std::string standard_output;  // empty: the terminal; else a file, created or emptied
  // The program runs as a job of a shell: in a process group of its own in
  // the terminal's foreground, under a leader that waits for it and ends
  // as it ended, and ignores the hang-up of the terminal. Only then do the
  // stop signals stop it: the leader's own group has no parent in its
  // session, and the system never stops such a group for them.
  bool as_job = false;
  // A program and its words that run the program under test (strace).
  std::vector<std::string> wrapper;
};

// A run on a pseudo-terminal that is standard input, output and error and
// the controlling terminal.
class PtyRun {
 public:
  PtyRun(const std::vector<std::string>& arguments, const PtyOptions& options);
  // typed_ahead: keys that stand in the terminal's input before the
  // program starts. standard_input: a file in place of the terminal.
  PtyRun(const std::vector<std::string>& arguments, const std::string& working_directory,
         const std::string& typed_ahead = "", const std::string& standard_input = "");
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Reads what the program shows until the text appears or the time is up.
  bool WaitFor(const std::string& text, int timeout_ms = 10000);
  void Type(const std::string& keys);
  // Closes this side of the terminal: the program's side is hung up.
  void CloseTerminal();
  // Waits for the end of the process, reading the rest of its output.
  RunResult Finish(int timeout_ms = 10000);
  const std::string& output() const { return output_; }
  int master() const { return master_; }
  // The program's process (the wrapper's, when there is one); -1 once
  // Finish has collected it.
  pid_t pid() const { return program_; }

  // The terminal's settings as they stood before the program started, and
  // as they stand now (read on the master side).
  const termios& settings_before() const { return settings_before_; }
  termios CurrentSettings() const;

  // For a run as a job: its leader, standing for the shell, makes its own
  // process group the terminal's foreground (the job is then in the
  // background), or the job's group again. True once the terminal reports
  // that group as its foreground.
  bool GiveForegroundToShell(int timeout_ms = 10000);
  bool GiveForegroundToJob(int timeout_ms = 10000);

  // Waits until the program sits in a read of its standard input with the
  // terminal out of canonical mode and no key waiting for it, reading what
  // it shows meanwhile. False when the time is up or the program ended.
  bool WaitUntilWaitingForKey(int timeout_ms = 10000);

 private:
  bool MoveForeground(bool to_job, int timeout_ms);
  void ReadAvailable(int timeout_ms);
  // Reads, without waiting, all that the program has written so far.
  void ReadWritten();
  int master_ = -1;
  pid_t pid_ = -1;      // the child waited for: the program, or the job's leader
  pid_t program_ = -1;  // the program: pid_, or the job's process
  std::string output_;
  termios settings_before_ = {};
};

// The full path of a program on PATH, or "".
std::string FindOnPath(const std::string& name);

// The run as an unprivileged user: as root, under setpriv as nobody.
struct Unprivileged {
  std::vector<std::string> wrapper;
  std::string why_not;  // set when the case cannot run
  std::string program;  // a copy of the program nobody may run; empty: the program under test
};

// As root, the program runs as nobody, who need not reach the build tree:
// a program file of its own (not a runner script) is copied into `bin`.
Unprivileged RunAsUnprivilegedUser(const std::string& bin);

// The account a root run meets in a BBS tree: nobody.
inline constexpr uid_t kAccountId = 65534;

// A BBS tree that the account owns and may write, beside a directory only
// root may enter, made by root in `directory` (which it makes searchable):
// root-only/SECRET (0600, "root's own file") and bbs/ with data/, text/ and
// mine/, the account's, data/status.dat the account's status record with
// the page bell on. ok is false when a step failed.
struct AccountsTree {
  std::string outside;  // .../root-only
  std::string bbs;      // .../bbs
  bool ok = false;
};
AccountsTree MakeAccountsTree(const std::string& directory);

// The status record that tree holds: 118 bytes, the page bell on.
std::string BellOnStatusRecord();

// True when the directory is made with the mode and owner.
bool MakeOwnedDirectory(const std::string& path, mode_t mode, uid_t owner);

// True when the two settings agree in every flag, control character and
// speed.
bool SameTerminalSettings(const termios& a, const termios& b);

// What a terminal with output processing on (OPOST, ONLCR) shows for the
// bytes a program writes: each line feed arrives as 0D 0A.
std::string AsShownByTerminal(const std::string& written);

}  // namespace testing_support

#endif
