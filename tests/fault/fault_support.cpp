#include "fault_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace fault {

const std::string kBothFilesComplaint =
    "Must specify both files for processing, separated by a single space!";

namespace {

const std::string kLineEnd = "\r\n";

struct MessageRow {
  int number;
  const char* message;
};

// The message table of the fatal error report.
constexpr MessageRow kMessages[] = {
    {5, "Illegal function call"},    {7, "Out of memory"},   {14, "Out of string space"},
    {24, "Device timeout"},          {25, "Device fault"},   {27, "Out of paper"},
    {52, "Bad file name or number"}, {53, "File not found"}, {55, "File already open"},
    {57, "Device I/O error"},        {61, "Disk full"},      {62, "Input past end of file"},
    {64, "Bad file name"},           {67, "Too many files"}, {68, "Device unavailable"},
    {70, "Permission denied"},       {71, "Disk not ready"}, {72, "Disk-media error"},
    {75, "Path/File access error"},  {76, "Path not found"},
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string BellOnRecord() {
  std::string record(118, 'R');
  record[114] = '\x00';
  record[115] = '\x01';
  return record;
}

std::string BellOffRecord() {
  std::string record(118, 'R');
  record[114] = '\x01';
  record[115] = '\x00';
  return record;
}

std::string MessageOf(int error_number) {
  for (const MessageRow& row : kMessages) {
    if (row.number == error_number) return row.message;
  }
  return "Unprintable error";
}

std::string Report(int error_number, const std::string& site) {
  return kLineEnd + MessageOf(error_number) + " in module GONGWISE at address " + site + kLineEnd;
}

std::string ConsoleLine(const std::string& text) { return text + kLineEnd; }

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
  snapshot.bytes = ReadFile(path);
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

pid_t Start(const Launch& launch) {
  // Everything the child needs is prepared here: between fork and exec it
  // only makes system calls, which is safe while other threads run.
  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const std::string& extra : launch.environment) {
    const std::string name = extra.substr(0, extra.find('=') + 1);
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                      environment.end());
    environment.push_back(extra);
  }
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> environment_pointers = Pointers(environment);
  const std::string output = launch.standard_output.empty() ? "/dev/null" : launch.standard_output;
  const std::string error = launch.standard_error.empty() ? "/dev/null" : launch.standard_error;
  rlimit limit = {};
  if (launch.file_size_limit >= 0) {
    limit.rlim_cur = static_cast<rlim_t>(launch.file_size_limit);
    limit.rlim_max = static_cast<rlim_t>(launch.file_size_limit);
  }

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid != 0) return pid;

  setpgid(0, 0);
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &default_action, nullptr);
  if (launch.gate >= 0) {
    char go = 0;
    if (read(launch.gate, &go, 1) != 1) _exit(126);
  }
  if (!launch.working_directory.empty() && chdir(launch.working_directory.c_str()) != 0) _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  const int out = launch.output_descriptor >= 0
                      ? launch.output_descriptor
                      : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = launch.error_descriptor >= 0
                      ? launch.error_descriptor
                      : open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  syscall(SYS_close_range, 3U, ~0U, 0U);
  if (launch.file_size_limit >= 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  execve(argv_pointers[0], argv_pointers.data(), environment_pointers.data());
  _exit(127);
}

RunResult Run(Launch launch, int timeout_seconds) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  launch.output_descriptor = out[1];
  launch.error_descriptor = err[1];
  const pid_t pid = Start(launch);
  close(out[1]);
  close(err[1]);
  return testing_support::CollectRun(pid, out[0], err[0], timeout_seconds * 1000);
}

}  // namespace fault
