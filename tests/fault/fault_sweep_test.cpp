// The fault sweep over the release program. A clean run of each scenario
// is traced; then, for every system call of the run that can fail, for
// every index N of that call and for every errno of a list (and a short
// write), the program runs again with exactly that call failing, and once
// more with every such call from N on failing. Each run must end with exit
// code 0 and either go on as the clean run did or print exactly one fatal
// error report, at an address that docs/call-sites.md lists for that error,
// with the notices in the states a failure there may leave them in; it
// must leave the status file alone and close every file it opened. Which
// error each errno gives is pinned by host/linux/errno_table_test.cpp.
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
  // The bytes of a write as strace shows them (its second argument).
  std::string Bytes() const {
    std::string bytes;
    const std::size_t start = arguments.find('"');
    if (start == std::string::npos) return bytes;
    for (std::size_t i = start + 1; i < arguments.size() && arguments[i] != '"'; ++i) {
      if (arguments[i] != '\\' || i + 1 >= arguments.size()) {
        bytes.push_back(arguments[i]);
        continue;
      }
      const char c = arguments[++i];
      if (c == 'r') {
        bytes.push_back('\r');
      } else if (c == 'n') {
        bytes.push_back('\n');
      } else if (c == 't') {
        bytes.push_back('\t');
      } else if (c == 'x' && i + 2 < arguments.size()) {
        bytes.push_back(static_cast<char>(std::stoi(arguments.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        bytes.push_back(c);
      }
    }
    return bytes;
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
// the program's first step, or are the allocation tests' business
// (set_thread_area is i386's arch_prctl).
const std::set<std::string> kNotSwept = {
    "execve",          "brk",  "arch_prctl", "set_thread_area", "set_tid_address",
    "set_robust_list", "rseq", "prlimit64",  "readlink",        "getrandom",
    "mprotect",        "mmap", "munmap",     "exit_group"};

// --- The faults ------------------------------------------------------------

// The errno values injected into every call: what files, directories,
// locks, disks and devices give, and one that no rule names.
const char* const kInjectedErrors[] = {"ENOENT", "EACCES",    "EMFILE", "ENOSPC",  "EIO",
                                       "EROFS",  "ENXIO",     "EAGAIN", "ENOTDIR", "EDQUOT",
                                       "EPERM",  "ENOMEDIUM", "EINVAL"};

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

const std::string kOldPlain = "old plain\r\n";

std::vector<Scenario> Scenarios() {
  return {
      {"FoundIgnoringCase",
       {{"status.dat", expected::BellOnRecord()},
        {"page.ans", fault::LongOldAnsiNotice()},
        {"page.bbs", kOldPlain}},
       {"status.dat", "page"},
       "status.dat",
       "page.ans",
       "page.bbs",
       "",
       expected::kBellOnMessage},
      {"NoticesCreated",
       {{"STATUS.DAT", expected::BellOffRecord()}},
       {"status.dat", "page"},
       "STATUS.DAT",
       "PAGE.ANS",
       "PAGE.BBS",
       "",
       expected::kBellOffMessage},
      {"MissingStatusFile",
       {{"PAGE.ANS", fault::LongOldAnsiNotice()}, {"PAGE.BBS", kOldPlain}},
       {"status.dat", "page"},
       "status.dat",
       "PAGE.ANS",
       "PAGE.BBS",
       expected::Report(53, "0020:0010"),
       ""},
      {"UsageComplaint",
       {{"status.dat", expected::BellOnRecord()}},
       {"status.dat"},
       "status.dat",
       "PAGE.ANS",
       "PAGE.BBS",
       expected::ConsoleLine(expected::kBothFilesComplaint),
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
  fault::WorkFiles files;
  std::string output, error_output, trace;
  testing_support::Ending ending;
};

// Sets up the scenario's files in a fresh directory and runs the program,
// under strace with the fault (or with none).
RunFiles RunScenario(const Scenario& s, const std::optional<Fault>& f, RunFiles* before) {
  testing_support::TempDir dir;
  const std::string work = dir.File("node");
  mkdir(work.c_str(), 0755);
  for (const auto& [name, bytes] : s.files) {
    testing_support::WriteFile(testing_support::PathIn(work, name), bytes);
    fault::SetOldTimes(testing_support::PathIn(work, name));
  }
  if (before != nullptr) {
    before->files.status = fault::Snapshot(testing_support::PathIn(work, s.status_name));
    before->files.ansi = fault::Snapshot(testing_support::PathIn(work, s.ansi_name));
    before->files.plain = fault::Snapshot(testing_support::PathIn(work, s.plain_name));
    before->files.listing = testing_support::ListDirectory(work);
  }
  std::vector<std::string> arguments = {"-f", "-s", "512", "-o", dir.File("trace")};
  if (f) {
    arguments.emplace_back("-e");
    arguments.emplace_back(f->Injection());
  }
  arguments.emplace_back("--");
  arguments.emplace_back(GONGWISE_PROGRAM_PATH);
  arguments.insert(arguments.end(), s.arguments.begin(), s.arguments.end());
  testing_support::RunOptions launch;
  launch.program = GONGWISE_STRACE_PATH;
  launch.working_directory = work;
  launch.standard_output_file = dir.File("stdout");
  launch.standard_error_file = dir.File("stderr");
  launch.timeout_seconds = 10;

  RunFiles after;
  after.ending = testing_support::RunProgram(arguments, launch);
  after.files.status = fault::Snapshot(testing_support::PathIn(work, s.status_name));
  after.files.ansi = fault::Snapshot(testing_support::PathIn(work, s.ansi_name));
  after.files.plain = fault::Snapshot(testing_support::PathIn(work, s.plain_name));
  after.files.listing = testing_support::ListDirectory(work);
  after.output = testing_support::ReadFile(dir.File("stdout"));
  after.error_output = testing_support::ReadFile(dir.File("stderr"));
  after.trace = testing_support::ReadFile(dir.File("trace"));
  return after;
}

bool IsOpen(const Call& call) { return call.name == "openat" || call.name == "openat2"; }

// Every descriptor an open gave is closed again in the trace, those of
// the directories that the name lookup opened included: a directory is
// held only while a step needs it.
std::vector<long long> LeftOpen(const Trace& trace) {
  std::set<long long> open;
  for (const Call& call : trace.calls) {
    if (IsOpen(call) && call.result >= 0) {
      open.insert(call.result);
    }
    if (call.name == "close") open.erase(call.Descriptor());
  }
  return {open.begin(), open.end()};
}

// A faulted run either shows the failure as the one report at an address
// that docs/call-sites.md lists for that error, with the notices as a
// failure there may leave them, or goes on as the clean run did (a failure
// it may ignore: the console's settings, the report's own write).
std::string Judge(const fault::CallSiteDocument& document, const Scenario& s, const RunFiles& clean,
                  const RunFiles& before, const RunFiles& run) {
  std::vector<std::string> faults;
  if (!run.ending.exited || run.ending.exit_code != 0)
    faults.push_back(testing_support::Describe(run.ending));
  const Trace trace = ParseTrace(run.trace);
  if (!trace.exited || trace.exit_code != 0)
    faults.emplace_back("the traced program did not exit with 0");
  if (!run.error_output.empty())
    faults.push_back("standard error: " + fault::Visible(run.error_output));

  // What the run meant to write on standard output: with a write there
  // failed, the trace shows what it held. What a short write left over is
  // asked for again by the next write, or is lost when none follows.
  std::string output;
  std::string left_over;
  bool output_faulted = false;
  for (const Call& c : trace.calls) {
    if (c.name != "write" || c.Descriptor() != 1) continue;
    const std::string bytes = c.Bytes();
    if (bytes != left_over) output += left_over;
    left_over.clear();
    const bool short_write = c.injected && c.error.empty();
    const std::size_t taken = short_write ? static_cast<std::size_t>(c.result) : bytes.size();
    output += bytes.substr(0, taken);
    left_over = bytes.substr(taken);
    output_faulted = output_faulted || c.injected;
  }
  output += left_over;
  if (!output_faulted) output = run.output;
  if (output_faulted && !fault::IsSuffix(run.output, output)) {
    faults.push_back("standard output \"" + fault::Visible(run.output) +
                     "\" is not what was written");
  }
  fault::JudgeWorkFiles(document, s.clean_message, clean.output, clean.files, before.files, output,
                        run.files, faults);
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
// directory that is both gone and still there.
std::vector<Fault> FaultsFor(const Trace& clean) {
  std::vector<Fault> faults;
  std::map<std::string, int> seen;
  bool after_lookup = false;
  for (const Call& call : clean.calls) {
    if (kNotSwept.contains(call.name)) continue;
    const int index = ++seen[call.name];
    bool found_notice = false;
    if (IsOpen(call)) {
      if (call.HasFlag("O_DIRECTORY")) {
        after_lookup = true;
      } else {
        found_notice = after_lookup && FileOf(call) >= 2 && call.result >= 0;
        after_lookup = false;
      }
    }
    for (bool persistent : {false, true}) {
      for (const std::string error : kInjectedErrors) {
        if (error == "ENOENT" && (found_notice || call.name == "getdents64")) continue;
        faults.push_back({call.name, index, error, -1, persistent});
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
  const fault::CallSiteDocument document = fault::ReadCallSiteDocument();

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
      ASSERT_TRUE(fault::SameFile(before.files.ansi, clean.files.ansi)) << s.name;
      ASSERT_TRUE(fault::SameFile(before.files.plain, clean.files.plain)) << s.name;
    } else {
      ASSERT_EQ(clean.files.ansi.bytes, expected::AnsiNotice(s.clean_message)) << s.name;
      ASSERT_EQ(clean.files.plain.bytes, expected::PlainNotice(s.clean_message)) << s.name;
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
        verdicts[i] = Judge(document, s, cleans[cases[i].scenario], before, run);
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
