// The fault sweep over the release program. A clean run of each scenario
// is traced; then, for every system call of the run that can fail, for
// every index N of that call and for every errno the host layer maps (and
// a short write), the program runs again with exactly that call failing,
// and once more with every such call from N on failing. Each run must end
// with exit code 0, print nothing or the one report that the host's errno
// mapping, the translation of refused requests and of device errors give
// for that call, leave the status file alone, leave the notices only in
// the states a failure of that step may leave them in, and close every
// file it opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.h"

namespace {

using fault::FileSnapshot;

// --- The trace -----------------------------------------------------------

struct Call {
  std::string name;
  std::string arguments;
  long long result = 0;
  std::string error;  // the errno name when the call failed
  bool injected = false;

  std::string FirstArgument() const { return arguments.substr(0, arguments.find(',')); }
  bool FirstArgumentIs(const std::string& text) const { return FirstArgument() == text; }
  long long Descriptor() const { return std::strtoll(FirstArgument().c_str(), nullptr, 10); }
  bool HasFlag(const std::string& flag) const { return arguments.find(flag) != std::string::npos; }
  // The path of an open: its second argument.
  std::string Path() const {
    const std::size_t start = arguments.find('"');
    if (start == std::string::npos) return "";
    return arguments.substr(start + 1, arguments.find('"', start + 1) - start - 1);
  }
  // The count of a write: its last argument.
  long long Count() const {
    return std::strtoll(arguments.substr(arguments.rfind(',') + 1).c_str(), nullptr, 10);
  }
};

// Which file an open is for: 1 the status file, 2 the ANSI notice, 3 the
// plain notice (told by the extension, in either case).
int FileOf(const Call& open) {
  const std::string path = open.Path();
  if (path.size() >= 4) {
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension == ".ANS") return 2;
    if (extension == ".BBS") return 3;
  }
  return 1;
}

struct Trace {
  std::vector<Call> calls;
  bool exited = false;
  int exit_code = -1;
};

// Reads the output of `strace -f -o FILE` for one process.
Trace ParseTrace(const std::string& text) {
  Trace trace;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The process number, padded with blanks.
    const std::size_t start = line.find_first_not_of(' ', line.find(' '));
    if (start == std::string::npos) continue;
    const std::string rest = line.substr(start);
    if (rest.rfind("+++ exited with ", 0) == 0) {
      trace.exited = true;
      trace.exit_code = static_cast<int>(std::strtol(rest.c_str() + 16, nullptr, 10));
      continue;
    }
    if (rest.rfind("+++", 0) == 0 || rest.rfind("---", 0) == 0) continue;
    const std::size_t open = rest.find('(');
    const std::size_t equals = rest.rfind(" = ");
    if (open == std::string::npos || equals == std::string::npos || equals < open) continue;
    Call call;
    call.name = rest.substr(0, open);
    const std::size_t close = rest.rfind(')', equals);
    call.arguments = rest.substr(open + 1, close - open - 1);
    const std::string outcome = rest.substr(equals + 3);
    if (outcome.rfind('?', 0) == 0) continue;
    call.result = std::strtoll(outcome.c_str(), nullptr, 0);
    if (call.result == -1) {
      const std::size_t name_start = outcome.find(' ');
      if (name_start != std::string::npos) {
        call.error =
            outcome.substr(name_start + 1, outcome.find(' ', name_start + 1) - name_start - 1);
      }
    }
    call.injected = outcome.find("(INJECTED)") != std::string::npos;
    trace.calls.push_back(call);
  }
  return trace;
}

// The C run-time's own start-up and memory requests: they happen before
// the program's first step, or are the allocation tests' business.
const std::set<std::string> kNotSwept = {
    "execve", "brk",       "arch_prctl", "set_tid_address", "set_robust_list",
    "rseq",   "prlimit64", "readlink",   "getrandom",       "mprotect",
    "mmap",   "munmap",    "exit_group"};

// --- The documented mapping ----------------------------------------------

// What the host layer answers for a failed request: a refusal with an
// answer code and extended error, a critical condition, or a full disk.
enum class AnswerKind { kRefused, kCondition, kDiskFull };
enum class Condition { kWriteProtected, kUnknownUnit, kGeneralFailure };

struct HostAnswer {
  AnswerKind kind = AnswerKind::kRefused;
  int answer = 0;
  int extended = 0;
  Condition condition = Condition::kGeneralFailure;
};

HostAnswer Refused(int answer, int extended) {
  return {AnswerKind::kRefused, answer, extended, {}};
}
HostAnswer Critical(Condition condition) { return {AnswerKind::kCondition, 0, 0, condition}; }
HostAnswer DiskFull() { return {AnswerKind::kDiskFull, 0, 0, {}}; }

// Which kind of host request failed.
enum class Request {
  kOpen,      // the open (or create) of a path
  kLookup,    // listing a directory to find a name ignoring case
  kLock,      // the sharing lock taken at an open
  kTransfer,  // status of an open handle, read, close
  kWrite,     // write, or the cut of a file
};

struct ErrnoRow {
  int error;
  const char* name;
  HostAnswer open, lookup, lock, transfer, write;
};

// The errno table of the POSIX host. A directory that cannot be listed
// while a name is looked up is the open's failure; a missing one is
// answer 3, path not found.
const ErrnoRow kErrnoTable[] = {
    {ENOENT, "ENOENT", Refused(2, 2), Refused(3, 3), Refused(1, 1), Refused(5, 5), Refused(5, 5)},
    {EACCES, "EACCES", Refused(5, 5), Refused(5, 5), Refused(5, 33), Refused(5, 5), Refused(5, 5)},
    {EMFILE, "EMFILE", Refused(4, 4), Refused(4, 4), Refused(1, 1), Refused(5, 5), Refused(5, 5)},
    {ENOSPC, "ENOSPC", Refused(5, 82), Refused(5, 82), Refused(1, 1), Refused(5, 5), DiskFull()},
    {EIO, "EIO", Critical(Condition::kGeneralFailure), Critical(Condition::kGeneralFailure),
     Critical(Condition::kGeneralFailure), Critical(Condition::kGeneralFailure),
     Critical(Condition::kGeneralFailure)},
    {EROFS, "EROFS", Critical(Condition::kWriteProtected), Critical(Condition::kWriteProtected),
     Critical(Condition::kWriteProtected), Critical(Condition::kWriteProtected),
     Critical(Condition::kWriteProtected)},
    {ENXIO, "ENXIO", Critical(Condition::kUnknownUnit), Critical(Condition::kUnknownUnit),
     Critical(Condition::kUnknownUnit), Critical(Condition::kUnknownUnit),
     Critical(Condition::kUnknownUnit)},
    {EAGAIN, "EAGAIN", Refused(5, 32), Refused(5, 32), Refused(5, 33), Refused(5, 5),
     Refused(5, 5)},
};

const ErrnoRow* RowFor(const std::string& name) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

HostAnswer AnswerFor(const ErrnoRow& row, Request request) {
  switch (request) {
    case Request::kOpen:
      return row.open;
    case Request::kLookup:
      return row.lookup;
    case Request::kLock:
      return row.lock;
    case Request::kTransfer:
      return row.transfer;
    case Request::kWrite:
      return row.write;
  }
  return row.transfer;
}

// Device errors on a disk. The extended error of a critical
// condition is never a sharing or lock violation.
int HardwareError(Condition condition) {
  switch (condition) {
    case Condition::kWriteProtected:
      return 70;
    case Condition::kUnknownUnit:
      return 68;
    case Condition::kGeneralFailure:
      return 57;
  }
  return 57;
}

bool SharingOrLock(const HostAnswer& a) { return a.extended == 32 || a.extended == 33; }

enum class OpenRequest { kReading, kFirstOpen, kCreate, kSecondOpen };

constexpr int kCreateFollows = 0;

// The error for a refused open, for reading or at one of the three
// requests of an open for writing; kCreateFollows when a first open finds
// no file.
int ErrorForOpen(OpenRequest request, const HostAnswer& a) {
  if (a.kind == AnswerKind::kCondition) return HardwareError(a.condition);
  switch (request) {
    case OpenRequest::kReading:
      if (a.answer == 3) return 76;
      if (a.answer == 5) return SharingOrLock(a) ? 70 : 75;
      return 53;
    case OpenRequest::kFirstOpen:
      if (a.answer == 3) return 76;
      if (a.answer == 2) return kCreateFollows;
      if (a.answer == 5) return SharingOrLock(a) ? 70 : 75;
      return 67;
    case OpenRequest::kCreate:
      if (a.answer == 5) return a.extended == 82 || a.extended == -1 ? 67 : 75;
      if (a.answer == 2) return 53;
      return 67;
    case OpenRequest::kSecondOpen:
      if (a.answer == 5) return SharingOrLock(a) ? 70 : 75;
      if (a.answer == 2) return 53;
      return 67;
  }
  return 0;
}

// The error for a failed read, write, cut or close of a disk file.
int ErrorForTransfer(const HostAnswer& a) {
  if (a.kind == AnswerKind::kCondition) return HardwareError(a.condition);
  if (a.kind == AnswerKind::kDiskFull) return 61;
  return SharingOrLock(a) ? 70 : 75;
}

// Call sites of the steps, per file: the status file, the ANSI notice,
// the plain notice.
struct PhaseSites {
  const char* open;
  const char* test_end;
  const char* close;
};
const PhaseSites kSites[] = {
    {"", "", ""},
    {"0020:0010", "0020:0020", "0020:0040"},
    {"0030:0010", "", "0030:0030"},
    {"0040:0010", "", "0040:0030"},
};

// --- What a faulted run must show ----------------------------------------

struct Expectation {
  bool error = false;
  int error_number = 0;
  std::string site;
  int phase = 0;          // 1 status file, 2 ANSI notice, 3 plain notice
  bool at_close = false;  // the failure came at the close, after the open
  std::string decided_by;
};

// Follows a faulted run's trace and tells, from the first injected failure
// that the program may not ignore, which report the run must end with.
// The opens tell which file is at work; the current directory is asked
// for on the way to the next open.
class Walker {
 public:
  std::optional<Expectation> Walk(const Trace& trace) {
    for (const Call& call : trace.calls) {
      if (pending_not_found_ && !IsLookupCall(call) && !IsFoundOpen(call)) {
        pending_not_found_ = false;
        if (request_ != OpenRequest::kFirstOpen) return Fail(53, kSites[phase_].open, false, call);
      }
      if (std::optional<Expectation> decided = Step(call)) return decided;
    }
    if (pending_not_found_ && request_ != OpenRequest::kFirstOpen) {
      return Fail(53, kSites[phase_].open, false, Call{"end of run", "", 0, "", false});
    }
    return std::nullopt;
  }

 private:
  enum class Kind { kDirectory, kCreated, kChannel };

  std::optional<Expectation> Fail(int error, const std::string& site, bool at_close,
                                  const Call& call) const {
    Expectation e;
    e.error = true;
    e.error_number = error;
    e.site = site;
    e.phase = phase_;
    e.at_close = at_close;
    e.decided_by = call.name + "(" + call.arguments.substr(0, 60) + ") " + call.error;
    return e;
  }

  bool IsLookupCall(const Call& call) const {
    if (call.name == "openat") return call.HasFlag("O_DIRECTORY");
    if (call.name == "getdents64") return true;
    if (call.name == "newfstatat" || call.name == "close") {
      if (call.FirstArgumentIs("AT_FDCWD")) return true;
      auto found = fds_.find(call.Descriptor());
      return found != fds_.end() && found->second == Kind::kDirectory;
    }
    return false;
  }

  OpenRequest RequestOf(const Call& call) const {
    if (FileOf(call) <= 1) return OpenRequest::kReading;
    if (call.HasFlag("O_CREAT")) return OpenRequest::kCreate;
    return create_seen_ ? OpenRequest::kSecondOpen : OpenRequest::kFirstOpen;
  }

  bool IsFoundOpen(const Call& call) const {
    return call.name == "openat" && !call.HasFlag("O_DIRECTORY") && FileOf(call) == phase_ &&
           RequestOf(call) == request_;
  }

  std::optional<Expectation> OpenFailure(Request kind, const Call& call) {
    const ErrnoRow* row = RowFor(call.error);
    if (row == nullptr) return Fail(-1, "unknown errno " + call.error, false, call);
    const int error = ErrorForOpen(request_, AnswerFor(*row, kind));
    if (error == kCreateFollows) return std::nullopt;
    return Fail(error, kSites[phase_].open, false, call);
  }

  std::optional<Expectation> TransferFailure(Request kind, const Call& call,
                                             const std::string& site) {
    if (call.error.empty()) return Fail(61, site, true, call);  // a short write
    const ErrnoRow* row = RowFor(call.error);
    if (row == nullptr) return Fail(-1, "unknown errno " + call.error, true, call);
    return Fail(ErrorForTransfer(AnswerFor(*row, kind)), site, true, call);
  }

  std::optional<Expectation> Step(const Call& call) {
    const bool injected = call.injected;
    if (call.name == "getcwd") {
      if (injected) {
        ++phase_;
        return Fail(68, kSites[phase_].open, false, call);
      }
      return std::nullopt;
    }
    if (call.name == "openat") {
      if (call.HasFlag("O_DIRECTORY")) {
        if (injected) return OpenFailure(Request::kLookup, call);
        if (call.result >= 0) fds_[call.result] = Kind::kDirectory;
        return std::nullopt;
      }
      if (FileOf(call) != phase_) {
        phase_ = FileOf(call);
        create_seen_ = false;
        opens_of_request_ = 0;
        request_ = phase_ <= 1 ? OpenRequest::kReading : OpenRequest::kFirstOpen;
      }
      const OpenRequest request = RequestOf(call);
      if (request != request_) opens_of_request_ = 0;
      request_ = request;
      if (request == OpenRequest::kCreate) create_seen_ = true;
      const bool literal = opens_of_request_++ == 0;
      pending_not_found_ = false;
      if (injected) {
        if (call.error == "ENOENT" && literal) {
          // The name is then looked up ignoring case; what the lookup
          // finds decides.
          pending_not_found_ = true;
          return std::nullopt;
        }
        return OpenFailure(Request::kOpen, call);
      }
      if (call.result >= 0) {
        fds_[call.result] = request == OpenRequest::kCreate ? Kind::kCreated : Kind::kChannel;
      }
      return std::nullopt;
    }
    if (call.name == "newfstatat" || call.name == "getdents64") {
      if (!injected) return std::nullopt;
      if (IsLookupCall(call)) return OpenFailure(Request::kLookup, call);
      return OpenFailure(Request::kTransfer, call);
    }
    if (call.name == "fcntl") {
      if (!injected) return std::nullopt;
      return OpenFailure(call.HasFlag("F_OFD_SETLK") ? Request::kLock : Request::kTransfer, call);
    }
    if (call.name == "flock") {
      if (!injected) return std::nullopt;
      return OpenFailure(Request::kLock, call);
    }
    if (call.name == "read") {
      if (!injected) return std::nullopt;
      return TransferFailure(Request::kTransfer, call, kSites[phase_].test_end);
    }
    if (call.name == "ftruncate" || call.name == "fdatasync" || call.name == "fsync" ||
        (call.name == "write" && call.Descriptor() != 1)) {
      if (!injected) return std::nullopt;
      return TransferFailure(Request::kWrite, call, kSites[phase_].close);
    }
    if (call.name == "close") {
      const auto found = fds_.find(call.Descriptor());
      if (found == fds_.end()) return std::nullopt;
      const Kind kind = found->second;
      fds_.erase(found);
      if (!injected || kind != Kind::kChannel) return std::nullopt;
      return TransferFailure(Request::kTransfer, call, kSites[phase_].close);
    }
    // The console (ioctl), the signal settings (rt_sigaction), the report
    // itself (write on standard output): failures there are ignored.
    return std::nullopt;
  }

  int phase_ = 0;
  OpenRequest request_ = OpenRequest::kReading;
  bool create_seen_ = false;
  int opens_of_request_ = 0;
  bool pending_not_found_ = false;
  std::map<long long, Kind> fds_;
};

// --- Scenarios -------------------------------------------------------------

struct Scenario {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // in the working directory
  std::vector<std::string> arguments;
  std::string status_name;  // the status file on disk
  std::string ansi_name;    // the notices on disk, existing or created
  std::string plain_name;
  // The documented outcome of the run without faults.
  std::string clean_output;
  std::string clean_message;  // empty: the notices stay as they were
};

const std::string kOldAnsi = [] {
  std::string text;
  while (text.size() < 600) text += "old ANSI notice, longer than the new one\r\n";
  return text;
}();
const std::string kOldPlain = "old plain\r\n";

std::vector<Scenario> Scenarios() {
  return {
      {"FoundIgnoringCase",
       {{"status.dat", fault::BellOnRecord()}, {"page.ans", kOldAnsi}, {"page.bbs", kOldPlain}},
       {"status.dat", "page"},
       "status.dat",
       "page.ans",
       "page.bbs",
       "",
       fault::kBellOnMessage},
      {"NoticesCreated",
       {{"STATUS.DAT", fault::BellOffRecord()}},
       {"status.dat", "page"},
       "STATUS.DAT",
       "PAGE.ANS",
       "PAGE.BBS",
       "",
       fault::kBellOffMessage},
      {"MissingStatusFile",
       {{"PAGE.ANS", kOldAnsi}, {"PAGE.BBS", kOldPlain}},
       {"status.dat", "page"},
       "status.dat",
       "PAGE.ANS",
       "PAGE.BBS",
       fault::Report(53, "0020:0010"),
       ""},
      {"UsageComplaint",
       {{"status.dat", fault::BellOnRecord()}},
       {"status.dat"},
       "status.dat",
       "PAGE.ANS",
       "PAGE.BBS",
       fault::ConsoleLine(fault::kBothFilesComplaint),
       ""},
  };
}

// --- Running and judging -------------------------------------------------

struct Fault {
  std::string call;
  int index = 0;
  std::string error;  // errno name; empty for a short write
  long long short_count = -1;
  bool persistent = false;

  std::string Injection() const {
    std::string setting = "inject=" + call + ":";
    setting += error.empty() ? "retval=" + std::to_string(short_count) : "error=" + error;
    setting += ":when=" + std::to_string(index) + (persistent ? "+" : "");
    return setting;
  }
  std::string Describe() const {
    return call + " #" + std::to_string(index) + " " +
           (error.empty() ? "short write of " + std::to_string(short_count) : error) +
           (persistent ? " (from then on)" : " (once)");
  }
};

struct RunFiles {
  FileSnapshot status, ansi, plain;
  std::vector<std::string> listing;
  std::string output, error_output, trace;
  fault::Ending ending;
};

// Sets up the scenario's files in a fresh directory and runs the program,
// under strace with the fault (or with none).
RunFiles RunScenario(const Scenario& s, const std::optional<Fault>& f, RunFiles* before) {
  fault::TempDir dir;
  const std::string work = dir.File("node");
  mkdir(work.c_str(), 0755);
  for (const auto& [name, bytes] : s.files) {
    fault::WriteFile(fault::PathIn(work, name), bytes);
    fault::SetOldTimes(fault::PathIn(work, name));
  }
  if (before != nullptr) {
    before->status = fault::Snapshot(fault::PathIn(work, s.status_name));
    before->ansi = fault::Snapshot(fault::PathIn(work, s.ansi_name));
    before->plain = fault::Snapshot(fault::PathIn(work, s.plain_name));
    before->listing = fault::ListDirectory(work);
  }
  fault::Launch launch;
  launch.argv = {GONGWISE_STRACE_PATH, "-f", "-o", dir.File("trace")};
  if (f) {
    launch.argv.emplace_back("-e");
    launch.argv.emplace_back(f->Injection());
  }
  launch.argv.emplace_back("--");
  launch.argv.emplace_back(GONGWISE_PROGRAM_PATH);
  for (const std::string& a : s.arguments) launch.argv.push_back(a);
  launch.working_directory = work;
  launch.standard_output = dir.File("stdout");
  launch.standard_error = dir.File("stderr");

  RunFiles after;
  after.ending = fault::WaitForChild(fault::Start(launch), 10 * 1000);
  after.status = fault::Snapshot(fault::PathIn(work, s.status_name));
  after.ansi = fault::Snapshot(fault::PathIn(work, s.ansi_name));
  after.plain = fault::Snapshot(fault::PathIn(work, s.plain_name));
  after.listing = fault::ListDirectory(work);
  after.output = fault::ReadFile(dir.File("stdout"));
  after.error_output = fault::ReadFile(dir.File("stderr"));
  after.trace = fault::ReadFile(dir.File("trace"));
  return after;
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

// What a notice may hold after a failure: "old" is its text before the
// run (absent when it was missing; then it may also have been created
// empty), and at its own close also empty, a prefix of its new text, or
// the new text.
bool NoticeStateAllowed(const FileSnapshot& before, const FileSnapshot& after,
                        const std::string& new_text, bool at_close) {
  if (fault::SameFile(before, after)) return true;
  if (!before.exists && after.exists && after.bytes.empty()) return true;
  return at_close && after.exists && fault::IsPrefix(after.bytes, new_text);
}

// Every descriptor an open gave is closed again in the trace.
// Directories that the name lookup opened stay open for the whole run, to
// be walked and listed once; only the files' descriptors must be closed.
std::vector<long long> LeftOpen(const Trace& trace) {
  std::set<long long> open;
  for (const Call& call : trace.calls) {
    if (call.name == "openat" && call.result >= 0 && !call.HasFlag("O_DIRECTORY")) {
      open.insert(call.result);
    }
    if (call.name == "close") open.erase(call.Descriptor());
  }
  return {open.begin(), open.end()};
}

std::string Judge(const Scenario& s, const RunFiles& clean, const RunFiles& before,
                  const RunFiles& run) {
  std::vector<std::string> faults;
  if (!run.ending.exited || run.ending.exit_code != 0)
    faults.push_back(fault::Describe(run.ending));
  const Trace trace = ParseTrace(run.trace);
  if (!trace.exited || trace.exit_code != 0)
    faults.emplace_back("the traced program did not exit with 0");
  if (!run.error_output.empty()) faults.push_back("standard error: " + Visible(run.error_output));

  const std::optional<Expectation> expected = Walker().Walk(trace);
  const bool output_faulted = std::any_of(
      trace.calls.begin(), trace.calls.end(),
      [](const Call& c) { return c.injected && c.name == "write" && c.Descriptor() == 1; });
  const std::string text =
      expected ? fault::Report(expected->error_number, expected->site) : clean.output;
  const bool output_ok = output_faulted ? fault::IsSuffix(run.output, text) : run.output == text;
  if (!output_ok) {
    faults.push_back("standard output \"" + Visible(run.output) + "\", expected \"" +
                     Visible(text) + "\"" +
                     (expected ? " decided by " + expected->decided_by : ""));
  }
  if (!fault::SameFile(before.status, run.status)) faults.emplace_back("the status file changed");

  const std::string new_ansi = fault::AnsiNotice(s.clean_message);
  const std::string new_plain = fault::PlainNotice(s.clean_message);
  if (!expected) {
    if (run.ansi.bytes != clean.ansi.bytes || run.ansi.exists != clean.ansi.exists ||
        run.plain.bytes != clean.plain.bytes || run.plain.exists != clean.plain.exists) {
      faults.emplace_back("the notices differ from those of the clean run");
    }
  } else {
    const bool ansi_ok = expected->phase < 2    ? fault::SameFile(before.ansi, run.ansi)
                         : expected->phase == 2 ? NoticeStateAllowed(before.ansi, run.ansi,
                                                                     new_ansi, expected->at_close)
                                                : run.ansi.bytes == new_ansi;
    const bool plain_ok = expected->phase < 3 ? fault::SameFile(before.plain, run.plain)
                                              : NoticeStateAllowed(before.plain, run.plain,
                                                                   new_plain, expected->at_close);
    if (!ansi_ok)
      faults.push_back("ANSI notice holds " + std::to_string(run.ansi.bytes.size()) +
                       " bytes not allowed here");
    if (!plain_ok)
      faults.push_back("plain notice holds " + std::to_string(run.plain.bytes.size()) +
                       " bytes not allowed here");
  }
  std::set<std::string> allowed(clean.listing.begin(), clean.listing.end());
  allowed.insert(before.listing.begin(), before.listing.end());
  for (const std::string& name : run.listing) {
    if (!allowed.contains(name)) faults.push_back("a file " + name + " was created");
  }
  for (const std::string& name : before.listing) {
    if (std::find(run.listing.begin(), run.listing.end(), name) == run.listing.end()) {
      faults.push_back("the file " + name + " is gone");
    }
  }
  for (long long fd : LeftOpen(trace))
    faults.push_back("descriptor " + std::to_string(fd) + " left open");

  std::string joined;
  for (const std::string& f : faults) joined += (joined.empty() ? "" : "; ") + f;
  return joined;
}

// Every fault of the sweep for a clean trace: each call that can fail, each
// index, each errno of the table (and short writes of a write), once and
// from then on.
//
// Two kinds of case are left out because strace cannot stage them. A short
// write from then on takes only the count 0: an injected count is returned
// for every later write too, also for writes asked for fewer bytes, which
// no file system does. And ENOENT is not injected into the open of a
// notice found under another spelling: the file stays on disk, while the
// answer would say it is gone, so the run would rightly create the notice
// under its upper-case name next to the one still there. Nor is ENOENT
// injected into getdents64: the C library takes it as the end of a
// directory removed while it was being listed, so the lookup sees a
// directory that is both gone and still there. Nor is EACCES injected once
// into the open of a directory for reading, or at all into the open of the
// working directory for its listing: a directory that may be searched but
// not read is opened again as a path and keeps its exact spellings, which
// the end-to-end tests of names on a sysop's tree cover.
std::vector<Fault> FaultsFor(const Trace& clean) {
  std::vector<Fault> faults;
  std::map<std::string, int> seen;
  bool after_lookup = false;
  for (const Call& call : clean.calls) {
    if (kNotSwept.contains(call.name)) continue;
    const int index = ++seen[call.name];
    bool found_notice = false;
    if (call.name == "openat") {
      if (call.HasFlag("O_DIRECTORY")) {
        after_lookup = true;
      } else {
        found_notice = after_lookup && FileOf(call) >= 2 && call.result >= 0;
        after_lookup = false;
      }
    }
    const bool readable_directory =
        call.name == "openat" && call.HasFlag("O_DIRECTORY") && !call.HasFlag("O_PATH");
    const bool working_directory_listing =
        readable_directory && call.arguments.find("\".\"") != std::string::npos;
    for (bool persistent : {false, true}) {
      for (const ErrnoRow& row : kErrnoTable) {
        if (row.error == ENOENT && (found_notice || call.name == "getdents64")) continue;
        if (row.error == EACCES &&
            (working_directory_listing || (readable_directory && !persistent))) {
          continue;
        }
        faults.push_back({call.name, index, row.name, -1, persistent});
      }
      if (call.name == "write" && call.result > 0) {
        const std::set<long long> counts =
            persistent ? std::set<long long>{0} : std::set<long long>{0, 1, call.Count() - 1};
        for (long long count : counts) {
          if (count >= 0 && count < call.Count())
            faults.push_back({call.name, index, "", count, persistent});
        }
      }
    }
  }
  return faults;
}

TEST(FaultSweep, EveryFailingCallEndsTheRunAsDocumented) {
  ASSERT_STRNE(GONGWISE_STRACE_PATH, "") << "the fault sweep needs strace";
  const std::vector<Scenario> scenarios = Scenarios();

  struct Case {
    std::size_t scenario;
    Fault fault;
  };
  std::vector<Case> cases;
  std::vector<RunFiles> cleans;
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    const Scenario& s = scenarios[i];
    RunFiles before;
    RunFiles clean = RunScenario(s, std::nullopt, &before);
    // The clean run itself gives the documented texts.
    ASSERT_TRUE(clean.ending.exited && clean.ending.exit_code == 0) << s.name;
    ASSERT_EQ(clean.output, s.clean_output) << s.name;
    ASSERT_EQ(clean.error_output, "") << s.name;
    if (s.clean_message.empty()) {
      ASSERT_TRUE(fault::SameFile(before.ansi, clean.ansi)) << s.name;
      ASSERT_TRUE(fault::SameFile(before.plain, clean.plain)) << s.name;
    } else {
      ASSERT_EQ(clean.ansi.bytes, fault::AnsiNotice(s.clean_message)) << s.name;
      ASSERT_EQ(clean.plain.bytes, fault::PlainNotice(s.clean_message)) << s.name;
    }
    const Trace trace = ParseTrace(clean.trace);
    ASSERT_TRUE(trace.exited) << s.name << ": no trace";
    for (const Fault& f : FaultsFor(trace)) cases.push_back({i, f});
    cleans.push_back(std::move(clean));
  }

  std::vector<std::string> verdicts(cases.size());
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < cases.size();) {
        const Scenario& s = scenarios[cases[i].scenario];
        RunFiles before;
        const RunFiles run = RunScenario(s, cases[i].fault, &before);
        verdicts[i] = Judge(s, cleans[cases[i].scenario], before, run);
      }
    });
  }
  for (std::thread& t : pool) t.join();

  std::size_t passed = 0;
  std::vector<std::string> failures;
  std::map<std::string, std::pair<int, int>> per_scenario;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::pair<int, int>& counts = per_scenario[scenarios[cases[i].scenario].name];
    ++counts.first;
    if (verdicts[i].empty()) {
      ++passed;
      ++counts.second;
    } else {
      failures.push_back(std::string(scenarios[cases[i].scenario].name) + ": " +
                         cases[i].fault.Describe() + ": " + verdicts[i]);
    }
  }
  for (const auto& [name, counts] : per_scenario) {
    std::cout << "fault sweep " << name << ": " << counts.first << " cases run, " << counts.second
              << " passed\n";
  }
  std::cout << "fault sweep: " << cases.size() << " cases run, " << passed << " passed, "
            << failures.size() << " failed\n";
  for (std::size_t i = 0; i < failures.size() && i < 100; ++i)
    std::cout << "  FAILED " << failures[i] << "\n";
  // The whole list, when asked for.
  if (const char* list = std::getenv("GONGWISE_SWEEP_FAILURES")) {
    std::ofstream out(list);
    for (const std::string& failure : failures) out << failure << "\n";
  }
  EXPECT_EQ(passed, cases.size());
}

}  // namespace
