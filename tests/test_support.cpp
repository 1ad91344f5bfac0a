#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace testing_support {
namespace {

// The number the kernel shows in /proc/PID/syscall for read(): under an
// emulator (qemu-user) that is the build machine's number, not SYS_read of
// the target this program was built for. Reading /proc/self/syscall shows
// that read itself.
long ReadCallNumber() {
  // Worked out once, on the first call. SYS_read stands in when the file cannot be opened or does
  // not begin with a number.
  static const long number = [] {
    std::ifstream in("/proc/self/syscall");
    long shown = -1;
    return (in >> shown) ? shown : static_cast<long>(SYS_read);
  }();
  return number;
}

// The monotonic clock keeps deadlines right when the system time is set during a test. For
// example, 2 s and 345678901 ns give 2345.
long NowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

void RemoveTree(const std::string& path) {
  struct stat status = {};
  // lstat does not follow links, so a symbolic link is unlinked below and the tree it points to
  // stays untouched.
  if (lstat(path.c_str(), &status) != 0) return;
  if (S_ISDIR(status.st_mode)) {
    // A test may have left the directory without read or write permission, and then its entries
    // could be neither listed nor removed.
    chmod(path.c_str(), 0700);
    for (const std::string& name : ListDirectory(path)) RemoveTree(PathIn(path, name));
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// The pointers lead into `program` and `arguments`, so both must outlive the vector and stay
// unchanged until the exec. The null pointer at the end is what execv needs to find the end.
std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments, std::string& program) {
  program = ProgramPath();
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The job of the leader below, for its signal handlers.
volatile pid_t led_job = -1;

// The leader takes the terminal's foreground for its own process group
// (SIGUSR1), as a shell does when a job stops or is sent to the
// background, and gives it to the job's (SIGUSR2), as `fg` does. SIGTTOU
// is blocked in the handler: a process in the background may then set the
// foreground group.
void MoveForegroundOnSignal(int signal_number) {
  // The signal can arrive between a failed call and the look at its errno, as in the waitpid loop
  // of LeadJob, so the handler must leave errno as it found it.
  const int saved_errno = errno;
  (void)tcsetpgrp(STDERR_FILENO, signal_number == SIGUSR1 ? getpgrp() : led_job);
  errno = saved_errno;
}

// Runs the program as a job (PtyOptions::as_job) and ends as it ended.
// Only system calls: the test may run other threads.
[[noreturn]] void LeadJob(const char* path, char* const* argv, int report) {
  (void)signal(SIGHUP, SIG_IGN);
  // The job blocks on this pipe until the leader has given it the foreground and reported its
  // number, so the program never starts in the background.
  int go[2];
  if (pipe2(go, O_CLOEXEC) != 0) _exit(127);
  const pid_t job = fork();
  if (job < 0) _exit(127);
  if (job == 0) {
    // Parent and child both set the group, so it exists whichever of them runs first. The default
    // action for SIGHUP is put back because an ignored signal stays ignored across exec.
    setpgid(0, 0);
    (void)signal(SIGHUP, SIG_DFL);
    // With its own copy of the write end closed, the job reads end of file and exits if the leader
    // dies before letting it go.
    close(go[1]);
    char ready = 0;
    if (read(go[0], &ready, 1) != 1) _exit(127);
    execv(path, argv);
    _exit(127);
  }
  close(go[0]);
  // Set before the handlers are installed, so that a SIGUSR2 never finds the -1.
  led_job = job;
  struct sigaction move = {};
  move.sa_handler = MoveForegroundOnSignal;
  sigemptyset(&move.sa_mask);
  sigaddset(&move.sa_mask, SIGTTOU);
  move.sa_flags = SA_RESTART;
  if (sigaction(SIGUSR1, &move, nullptr) != 0 || sigaction(SIGUSR2, &move, nullptr) != 0) {
    _exit(127);
  }
  // Standard error is always the terminal.
  if (setpgid(job, job) != 0 && errno != EACCES) _exit(127);
  // Done while the leader's own group still holds the foreground, so the call does not stop it
  // with SIGTTOU.
  if (tcsetpgrp(STDERR_FILENO, job) != 0) _exit(127);
  // The constructor of PtyRun waits for this number, as the job is not its child and it could not
  // learn it otherwise.
  if (write(report, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) _exit(127);
  close(report);
  const char ready = 1;
  if (write(go[1], &ready, 1) != 1) _exit(127);
  close(go[1]);
  int status = 0;
  // Without WUNTRACED a stopped job does not end the wait, so the leader stays to move the
  // foreground while the job is suspended.
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) _exit(127);
  }
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  // The leader dies of the job's own signal, so that whoever waits for the leader sees the job's
  // ending. The default action comes first because the leader ignores SIGHUP and handles SIGUSR1
  // and SIGUSR2.
  const int ending = WTERMSIG(status);
  (void)signal(ending, SIG_DFL);
  kill(getpid(), ending);
  // Reached only if the signal did not end the leader; signal 15 then gives exit code 143, as a
  // shell reports it.
  _exit(128 + ending);
}

// The result points into `strings`, which must outlive it and not be changed. The cast is there
// only because the exec calls take pointers to non-const characters.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Waits for the child until the deadline, calling `meanwhile` between
// looks; then kills it (its process group when it leads one, else the
// child alone: a process group takes the number of its leader).
Ending WaitUntil(pid_t pid, long deadline_ms, const std::function<void()>& meanwhile) {
  Ending ending;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) {
      if (errno == EINTR) continue;
      return ending;  // not a child of this process, or already collected
    }
    if (NowMs() > deadline_ms) {
      // The negative number addresses the group. The call fails when the child has not made itself
      // a leader yet, and then the child alone is killed.
      if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
      // The killed child still has to be collected, or it would remain as a zombie.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ending.timed_out = true;
      break;
    }
    // The callback sets the pace of the loop, so it should take a little time but return soon; a
    // long one delays both the deadline and the notice that the child has ended.
    meanwhile();
  }
  if (WIFEXITED(status)) {
    ending.exited = true;
    ending.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ending.signal = WTERMSIG(status);
  }
  return ending;
}

// A short pause between two looks at a child.
void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(500)); }

}  // namespace

// The Windows targets are win64 and win32.
bool ProgramIsForWindows() { return std::string_view(GONGWISE_E2E_TARGET).rfind("win", 0) == 0; }

// An empty string means that nothing stands in the way; other text is the reason, worded to follow
// on from a sentence of the caller.
std::string WhyNoTerminalConsole() {
  if (!ProgramIsForWindows()) return "";
  return "it needs the program's console on a pseudo-terminal, where wine's console rewrites "
         "the output and cannot be watched waiting for a key";
}

// The environment variable wins over the path built in at compile time, even when it is set to an
// empty string.
std::string ProgramPath() {
  const char* path = std::getenv("GONGWISE_PROGRAM");
  return path != nullptr ? path : GONGWISE_PROGRAM_PATH;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable string. It
  // then holds the real path.
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/gongwise-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::File(const std::string& name) const { return PathIn(path_, name); }

std::string PathIn(const std::string& directory, const std::string& name) {
  std::string path = directory;
  path += '/';
  path += name;
  return path;
}

// An empty piece between two separators is kept, but none is added after a final separator:
// "a,,b," split at a comma gives "a", "" and "b". Empty text gives no pieces.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
// WaitUntilWaitingForKey relies on this for files under /proc.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
  struct stat status = {};
  // lstat looks at the link itself, so a symbolic link with a missing target counts as existing.
  return lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  DIR* listing = opendir(path.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  // readdir promises no order; sorting lets tests compare the list directly. A directory that
  // cannot be opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

pid_t StartProgram(const std::vector<std::string>& arguments, const RunOptions& options,
                   int output_descriptor, int error_descriptor) {
  // Everything the child needs is prepared here: between fork and exec it
  // only makes system calls.
  std::vector<std::string> argv_strings = options.wrapper;
  argv_strings.push_back(options.program.empty() ? ProgramPath() : options.program);
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const std::string& extra : options.environment) {
    const std::string name = extra.substr(0, extra.find('=') + 1);
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                      environment.end());
    environment.push_back(extra);
  }
  const std::vector<char*> argv = Pointers(argv_strings);
  const std::vector<char*> envp = Pointers(environment);
  rlimit limit = {};
  if (options.file_size_limit >= 0) {
    limit.rlim_cur = static_cast<rlim_t>(options.file_size_limit);
    limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
  }
  rlimit memory = {};
  if (options.memory_limit >= 0) {
    memory.rlim_cur = static_cast<rlim_t>(options.memory_limit);
    memory.rlim_max = static_cast<rlim_t>(options.memory_limit);
  }
  const std::string& output_file = options.standard_output_file;
  const std::string& error_file = options.standard_error_file;

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid != 0) return pid;

  setpgid(0, 0);
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &default_action, nullptr);
  if (options.gate >= 0) {
    char go = 0;
    if (read(options.gate, &go, 1) != 1) _exit(126);
  }
  if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
    _exit(126);
  }
  const int in = open(options.standard_input.c_str(), O_RDONLY);
  const int out = output_descriptor >= 0
                      ? output_descriptor
                      : open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = error_descriptor >= 0
                      ? error_descriptor
                      : open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  syscall(SYS_close_range, 3U, ~0U, 0U);
  if (options.file_size_limit >= 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  if (options.memory_limit >= 0 && setrlimit(RLIMIT_AS, &memory) != 0) _exit(126);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

RunResult RunProgram(const std::vector<std::string>& arguments, const RunOptions& options) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // With no reader left from the start, the program's first write to standard output meets a
  // broken pipe.
  if (options.close_standard_output_pipe) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const bool output_to_file = !options.standard_output_file.empty();
  const bool error_to_file = !options.standard_error_file.empty();
  const pid_t pid = StartProgram(arguments, options, output_to_file ? -1 : out_pipe[1],
                                 error_to_file ? -1 : err_pipe[1]);
  // This process must drop its write ends, or CollectRun would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (output_to_file && out_pipe[0] >= 0) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  if (error_to_file) {
    close(err_pipe[0]);
    err_pipe[0] = -1;
  }
  return CollectRun(pid, out_pipe[0], err_pipe[0], options.timeout_seconds * 1000);
}

// Takes over both pipe ends and closes them; -1 stands for a pipe that is not there. One deadline
// covers the reading and the wait for the child together.
RunResult CollectRun(pid_t pid, int output_pipe, int error_pipe, int timeout_ms) {
  RunResult result;
  const long deadline = NowMs() + timeout_ms;
  pollfd fds[2] = {{output_pipe, POLLIN, 0}, {error_pipe, POLLIN, 0}};
  std::string* texts[2] = {&result.standard_output, &result.standard_error};
  int open_count = (output_pipe >= 0 ? 1 : 0) + (error_pipe >= 0 ? 1 : 0);
  while (open_count > 0 && NowMs() < deadline) {
    // The wait is cut into slices of 100 ms so that the deadline is looked at again even when the
    // program is silent.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts as well: once the writers are gone and the pipe is empty it may be the only
      // event, and the read that follows returns the 0 that closes this side.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll passes over a negative descriptor, so the other pipe can go on being read alone.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  // Assigns just the Ending part of the result and leaves the collected texts alone.
  static_cast<Ending&>(result) = WaitUntil(pid, deadline, Pause);
  return result;
}

Ending WaitForChild(pid_t pid, int timeout_ms) {
  return WaitUntil(pid, NowMs() + timeout_ms, Pause);
}

std::string Describe(const Ending& ending) {
  // Asked first, because a child killed at the deadline normally carries the signal of that kill
  // as well.
  if (ending.timed_out) return "did not finish in time";
  if (ending.exited) return "exit code " + std::to_string(ending.exit_code);
  return "killed by signal " + std::to_string(ending.signal) + " (" + strsignal(ending.signal) +
         ")";
}

PtyRun::PtyRun(const std::vector<std::string>& arguments, const std::string& working_directory,
               const std::string& typed_ahead, const std::string& standard_input)
    : PtyRun(arguments, [&] {
        PtyOptions options;
        options.working_directory = working_directory;
        options.typed_ahead = typed_ahead;
        options.standard_input = standard_input;
        return options;
      }()) {}

PtyRun::PtyRun(const std::vector<std::string>& arguments, const PtyOptions& options) {
  // The first pipe holds the child back until the terminal is ready; the second brings back the
  // job's number when the program runs as a job.
  int go[2];
  int report[2];
  if (pipe2(go, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::string program;
  std::vector<char*> argv = ArgumentVector(arguments, program);
  std::vector<std::string> words = options.wrapper;
  // With a wrapper the program becomes one of its arguments. The vector is built again from
  // `words`, since the old one points into `program`, which now takes the wrapper's first word.
  if (!words.empty()) {
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    program = words.front();
    argv = Pointers(words);
  }
  pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    close(go[1]);
    close(report[0]);
    char ready = 0;
    if (read(go[0], &ready, 1) != 1) _exit(127);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
      _exit(127);
    }
    // Standard input and output may be redirected, but standard error stays on the terminal, where
    // LeadJob needs it for tcsetpgrp.
    if (!options.standard_input.empty()) {
      const int in = open(options.standard_input.c_str(), O_RDONLY);
      if (in < 0 || dup2(in, 0) < 0) _exit(127);
    }
    if (!options.standard_output.empty()) {
      const int out = open(options.standard_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) _exit(127);
    }
    if (options.as_job) LeadJob(program.c_str(), argv.data(), report[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(go[0]);
  // Without this copy of the write end, the read of the job's number below ends if the leader dies
  // early, instead of waiting for ever.
  close(report[1]);
  // Saved while the child is still held back, so these are the settings before the program can
  // change them.
  if (tcgetattr(master_, &settings_before_) != 0) throw std::runtime_error("tcgetattr failed");
  if (!options.typed_ahead.empty()) {
    Type(options.typed_ahead);
    // Let the line discipline take the keys before the program starts.
    if (options.typed_ahead_echo.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (!WaitFor(options.typed_ahead_echo)) {
      throw std::runtime_error("the terminal did not echo the keys typed ahead");
    }
  }
  const char ready = 1;
  if (write(go[1], &ready, 1) != 1) throw std::runtime_error("cannot start the program");
  close(go[1]);
  program_ = pid_;
  if (options.as_job) {
    pid_t job = -1;
    const ssize_t got = read(report[0], &job, sizeof job);
    if (got != static_cast<ssize_t>(sizeof job)) {
      close(report[0]);
      throw std::runtime_error("the job did not start");
    }
    // From here pid_ is the leader, the child to be waited for, and program_ is the job to be
    // watched. Without as_job both are the same process.
    program_ = job;
  }
  close(report[0]);
}

PtyRun::~PtyRun() {
  // The job has a process group of its own, so killing the leader would not end it. After Finish
  // both numbers are -1 and nothing is signalled.
  if (program_ > 0 && program_ != pid_) kill(program_, SIGKILL);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyRun::CloseTerminal() {
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the descriptor again. ReadAvailable then merely waits out
  // its timeout, since poll ignores a negative descriptor.
  master_ = -1;
}

void PtyRun::ReadAvailable(int timeout_ms) {
  pollfd fd = {master_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return;
  char buffer[4096];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got > 0) output_.append(buffer, static_cast<std::size_t>(got));
}

// A read on this side first passes on what the terminal still holds from
// the program's writes (poll does not), so a read that finds nothing more
// comes after all of them.
void PtyRun::ReadWritten() {
  if (master_ < 0) return;
  // The flags are kept so that the descriptor can go back to its former mode; in between, a read
  // with nothing left fails at once and ends the loop.
  const int flags = fcntl(master_, F_GETFL);
  if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
    throw std::runtime_error("cannot read the terminal without waiting");
  }
  char buffer[4096];
  for (ssize_t got; (got = read(master_, buffer, sizeof buffer)) > 0;) {
    output_.append(buffer, static_cast<std::size_t>(got));
  }
  if (fcntl(master_, F_SETFL, flags) != 0) throw std::runtime_error("cannot restore the terminal");
}

bool PtyRun::WaitFor(const std::string& text, int timeout_ms) {
  const long deadline = NowMs() + timeout_ms;
  // Searches everything gathered since the start, before reading more, so text that appeared
  // earlier satisfies the wait at once.
  while (output_.find(text) == std::string::npos) {
    if (NowMs() > deadline) return false;
    ReadAvailable(50);
  }
  return true;
}

// Not const, though it changes no member: typing changes the run.
// NOLINTNEXTLINE(readability-make-member-function-const)
void PtyRun::Type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type on the terminal");
  }
}

RunResult PtyRun::Finish(int timeout_ms) {
  RunResult result;
  // Output is read during the wait as well; a program that fills the terminal's buffer would
  // otherwise block and never end.
  static_cast<Ending&>(result) =
      WaitUntil(pid_, NowMs() + timeout_ms, [this] { ReadAvailable(20); });
  // WaitUntil kills the leader's group only, and the job is in another.
  if (result.timed_out && program_ != pid_) kill(program_, SIGKILL);
  // The child is collected and its number may be given to another process, so the destructor must
  // not signal it.
  pid_ = -1;
  program_ = -1;
  // What the program wrote last may still be in the terminal.
  ReadWritten();
  result.standard_output = output_;
  return result;
}

// Works only for a run started as a job. The leader does the move in its signal handler, at a time
// of its own, so the result is polled for until the deadline.
bool PtyRun::MoveForeground(bool to_job, int timeout_ms) {
  if (program_ <= 0 || program_ == pid_) return false;
  if (kill(pid_, to_job ? SIGUSR2 : SIGUSR1) != 0) return false;
  const pid_t wanted = to_job ? program_ : pid_;
  const long deadline = NowMs() + timeout_ms;
  while (tcgetpgrp(master_) != wanted) {
    if (NowMs() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool PtyRun::GiveForegroundToShell(int timeout_ms) { return MoveForeground(false, timeout_ms); }

bool PtyRun::GiveForegroundToJob(int timeout_ms) { return MoveForeground(true, timeout_ms); }

termios PtyRun::CurrentSettings() const {
  termios settings = {};
  if (tcgetattr(master_, &settings) != 0) throw std::runtime_error("tcgetattr failed");
  return settings;
}

bool PtyRun::WaitUntilWaitingForKey(int timeout_ms) {
  const long deadline = NowMs() + timeout_ms;
  const std::string proc = "/proc/" + std::to_string(program_);
  for (;;) {
    // Also paces the loop, and empties the terminal so that the program is not held up by unread
    // output.
    ReadAvailable(10);
    if (program_ <= 0 || NowMs() > deadline) return false;
    // The state letter stands after the command name in parentheses.
    const std::string stat = ReadFile(proc + "/stat");
    // The last parenthesis is sought because the command name may contain one itself: in "12 (a)
    // b) S 1" the state is the S, two places after the last one.
    const std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return false;
    const char state = stat[close_paren + 2];
    if (state == 'Z' || state == 'X') return false;
    // Sleeping alone is not enough: the program may be waiting for something else before it has
    // switched canonical mode off.
    if (state != 'S' || (CurrentSettings().c_lflag & ICANON) != 0) continue;
    // Asleep in read(0, ...) when the kernel shows the system call; when it
    // does not, sleeping with canonical mode off is the read all the same,
    // since nothing else follows the switch of the settings.
    const std::string system_call = ReadFile(proc + "/syscall");
    // The line begins with the call number and its first argument. Where read is number 0, a wait
    // on standard input begins with "0 0x0".
    std::istringstream call(system_call);
    long number = -1;
    std::string descriptor;
    if (system_call.empty() ||
        ((call >> number >> descriptor) && number == ReadCallNumber() && descriptor == "0x0")) {
      // All that it showed before its read is written by now.
      ReadWritten();
      return true;
    }
  }
}

// Compares field by field, since comparing the whole structures as memory would take in padding
// too.
bool SameTerminalSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Mirrors the terminal's usual output processing, which puts a carriage return before each line
// feed: "a\nb" is shown as "a\r\nb".
std::string AsShownByTerminal(const std::string& written) {
  std::string shown;
  for (const char c : written) {
    if (c == '\n') shown.push_back('\r');
    shown.push_back(c);
  }
  return shown;
}

// The full path of a program on PATH, or "".
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // For the last entry `colon` is npos, so substr takes all that is left and the loop ends
    // below.
    std::string candidate = rest.substr(0, colon);
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    rest.erase(0, colon + 1);
  }
  return "";
}

// As root, the program runs as nobody, who need not reach the build tree:
// a program file of its own (not a runner script) is copied into `bin`.
Unprivileged RunAsUnprivilegedUser(const std::string& bin) {
  Unprivileged how;
  if (geteuid() != 0) return how;  // the tests already run unprivileged
  const std::string setpriv = FindOnPath("setpriv");
  if (setpriv.empty()) {
    how.why_not = "running as root without setpriv (util-linux) to become nobody";
    return how;
  }
  // The final "--" ends setpriv's own options, so nothing in the program's arguments is taken for
  // one.
  how.wrapper = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  const std::string program = testing_support::ProgramPath();
  const std::string bytes = ReadFile(program);
  // The literal is split because the E is a hexadecimal digit and would otherwise be read as part
  // of the \x escape. When the file is not of this kind or the directory cannot be made,
  // how.program is not set here.
  if (bytes.rfind("\x7f"
                  "ELF",
                  0) == 0 &&
      mkdir(bin.c_str(), 0755) == 0) {
    how.program = bin + "/gongwise";
    WriteFile(how.program, bytes);
    // WriteFile gives no execute permission, so it is added here.
    chmod(how.program.c_str(), 0755);
  }
  // The program must be reachable for nobody where it lies.
  RunOptions probe;
  probe.program = how.program;
  probe.working_directory = "/";
  probe.wrapper = how.wrapper;
  // A trial run without arguments: finding the complaint in its output shows that the program
  // really started under the other user.
  const RunResult run = RunProgram({}, probe);
  if (run.standard_output.find("Must specify both files") == std::string::npos) {
    how.why_not = "the program under test cannot be run by nobody from where it lies";
  }
  return how;
}

std::string BellOnStatusRecord() {
  // 114 letters, the bytes 00 and 01, and two more letters make 118 bytes. The length 2 is given
  // because the zero byte would otherwise end the literal at once.
  return std::string(114, 'S') + std::string("\x00\x01", 2) + "ss";
}

// chmod comes last so that the mode is exactly the one asked for, whatever the umask, and the
// directory stays closed to others until it has its owner. A path that already exists gives false.
bool MakeOwnedDirectory(const std::string& path, mode_t mode, uid_t owner) {
  return mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), owner, owner) == 0 &&
         chmod(path.c_str(), mode) == 0;
}

AccountsTree MakeAccountsTree(const std::string& directory) {
  AccountsTree tree;
  tree.outside = directory + "/root-only";
  tree.bbs = directory + "/bbs";
  // A directory made by mkdtemp has mode 0700, which would keep the other account from reaching
  // anything beneath it.
  if (chmod(directory.c_str(), 0755) != 0 || !MakeOwnedDirectory(tree.outside, 0700, 0)) {
    return tree;
  }
  WriteFile(tree.outside + "/SECRET", "root's own file");
  if (chmod((tree.outside + "/SECRET").c_str(), 0600) != 0) return tree;
  // The empty name makes the bbs directory itself, and must come first because the others lie
  // inside it.
  for (const char* sub : {"", "/data", "/text", "/mine"}) {
    if (!MakeOwnedDirectory(tree.bbs + sub, 0755, kAccountId)) return tree;
  }
  WriteFile(tree.bbs + "/data/status.dat", BellOnStatusRecord());
  // The file was created by the user running the tests, so it is handed to the account as the last
  // step; ok takes the result of that step.
  tree.ok = chown((tree.bbs + "/data/status.dat").c_str(), kAccountId, kAccountId) == 0;
  return tree;
}

}  // namespace testing_support
