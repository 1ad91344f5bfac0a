// Answers of the Linux host that a run must take in its stride or report
// by the translation's own rows, each injected with strace into one
// system call of a real run:
// - a file system that cannot lock: each of the six lock requests (an
//   open-file-description lock and a flock lock per file) answering that
//   the kind is not available; the run goes on and writes both notices;
// - an errno the host's mapping does not name, at each open: the status
//   open's "any other answer" (53) and the notice opens' and the create's
//   (67);
// - a full disk or an I/O error when a notice is put on the disk at its
//   close, and a sync that is not due or that the file system has no use
//   for;
// - a terminal that goes away between the two notices written to CON.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

// The system call that takes the open-file-description locks: on i386 its
// 64-bit form.
#if defined(__i386__)
constexpr const char* kFcntl = "fcntl64";
#else
constexpr const char* kFcntl = "fcntl";
#endif

// The lines of a trace, one system call each.
std::vector<std::string> TraceLines(const std::string& trace) {
  return testing_support::SplitAt(trace, '\n');
}

struct Outcome {
  testing_support::RunResult run;
  std::string trace;
  std::string ansi;
  std::string plain;
};

// One run in a fresh directory holding the status file and, when asked,
// old notices, under strace with the injection given ("" for none).
Outcome RunWithInjection(const std::string& injection, bool notices_exist) {
  testing_support::TempDir dir;
  const std::string work = dir.File("node");
  mkdir(work.c_str(), 0755);
  testing_support::WriteFile(testing_support::PathIn(work, "STATUS.DAT"), expected::BellOnRecord());
  if (notices_exist) {
    testing_support::WriteFile(testing_support::PathIn(work, "PAGE.ANS"), std::string(600, 'A'));
    testing_support::WriteFile(testing_support::PathIn(work, "PAGE.BBS"), std::string(300, 'B'));
  }
  testing_support::RunOptions options;
  options.program = GONGWISE_PROGRAM_PATH;
  options.wrapper = {GONGWISE_STRACE_PATH,
                     "-qq",
                     "-o",
                     dir.File("trace"),
                     "-e",
                     std::string("trace=openat,openat2,") + kFcntl + ",flock,fdatasync,fsync"};
  if (!injection.empty()) {
    options.wrapper.emplace_back("-e");
    options.wrapper.push_back(injection);
  }
  options.wrapper.emplace_back("--");
  options.working_directory = work;
  Outcome outcome;
  outcome.run = testing_support::RunProgram({"status.dat", "page"}, options);
  outcome.trace = testing_support::ReadFile(dir.File("trace"));
  outcome.ansi = testing_support::ReadFile(testing_support::PathIn(work, "PAGE.ANS"));
  outcome.plain = testing_support::ReadFile(testing_support::PathIn(work, "PAGE.BBS"));
  return outcome;
}

// The position (from 1) among the calls of its name of the first call in
// a clean run's trace whose line holds `mark`, or 0.
int IndexOfCall(const std::string& trace, const std::string& name, const std::string& mark) {
  int index = 0;
  for (const std::string& line : TraceLines(trace)) {
    if (line.rfind(name + "(", 0) != 0) continue;
    ++index;
    if (line.find(mark) != std::string::npos) return index;
  }
  return 0;
}

class HostAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(GONGWISE_STRACE_PATH).empty()) GTEST_SKIP() << "these tests need strace";
  }
};

// --- File systems without locks -------------------------------------------------

TEST_F(HostAnswersTest, LockKindsAFileSystemCannotTakeAreLeftOut) {
  const Outcome clean = RunWithInjection("", true);
  ASSERT_EQ(clean.run.standard_output, "");
  std::vector<std::string> lock_calls;
  for (const std::string& line : TraceLines(clean.trace)) {
    if (line.rfind(std::string(kFcntl) + "(", 0) == 0 &&
        line.find("F_OFD_SETLK") != std::string::npos) {
      lock_calls.emplace_back("fcntl");
    } else if (line.rfind("flock(", 0) == 0) {
      lock_calls.emplace_back("flock");
    }
  }
  ASSERT_EQ(lock_calls.size(), 6U) << clean.trace;

  const std::string ansi = expected::AnsiNotice(expected::kBellOnMessage);
  const std::string plain = expected::PlainNotice(expected::kBellOnMessage);
  for (const char* error : {"ENOLCK", "ENOSYS", "EOPNOTSUPP", "EINVAL"}) {
    for (const char* name : {kFcntl, "flock"}) {
      for (int index = 1; index <= 3; ++index) {
        const std::string injection =
            "inject=" + std::string(name) + ":error=" + error + ":when=" + std::to_string(index);
        SCOPED_TRACE(injection);
        const Outcome run = RunWithInjection(injection, true);
        EXPECT_TRUE(run.run.exited && run.run.exit_code == 0) << testing_support::Describe(run.run);
        EXPECT_EQ(run.run.standard_output, "");
        EXPECT_EQ(run.ansi, ansi);
        EXPECT_EQ(run.plain, plain);
      }
    }
    // Neither kind on any file.
    const std::string everywhere =
        std::string("inject=") + kFcntl + ",flock:error=" + error + ":when=1+";
    SCOPED_TRACE(everywhere);
    const Outcome run = RunWithInjection(everywhere, false);
    EXPECT_EQ(run.run.standard_output, "");
    EXPECT_EQ(run.ansi, ansi);
    EXPECT_EQ(run.plain, plain);
  }
}

// A lock that another program holds still stops the run.
TEST_F(HostAnswersTest, ConflictingLockStillStopsTheRun) {
  const Outcome run = RunWithInjection("inject=flock:error=EAGAIN:when=2", true);
  EXPECT_EQ(run.run.standard_output, expected::Report(70, "0030:0010"));
  EXPECT_EQ(run.ansi, std::string(600, 'A'));
}

// --- Answers the mapping does not name ------------------------------------------

struct OpenCase {
  const char* name;
  bool notices_exist;
  const char* mark;  // in the trace line of the open that fails
  int error_number;
  const char* site;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class UnnamedAnswerTest : public HostAnswersTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(UnnamedAnswerTest, TakesTheOpensAnyOtherAnswerRow) {
  const OpenCase& c = GetParam();
  const Outcome clean = RunWithInjection("", c.notices_exist);
  // Paths are opened whole with openat2 where the system has it.
  const std::string call = IndexOfCall(clean.trace, "openat2", c.mark) > 0 ? "openat2" : "openat";
  const int index = IndexOfCall(clean.trace, call, c.mark);
  ASSERT_GT(index, 0) << clean.trace;
  for (const char* error : {"EINVAL", "EOVERFLOW", "EBUSY"}) {
    const std::string injection =
        "inject=" + call + ":error=" + error + ":when=" + std::to_string(index);
    SCOPED_TRACE(injection);
    const Outcome run = RunWithInjection(injection, c.notices_exist);
    EXPECT_TRUE(run.run.exited && run.run.exit_code == 0) << testing_support::Describe(run.run);
    EXPECT_EQ(run.run.standard_output, expected::Report(c.error_number, c.site));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Opens, UnnamedAnswerTest,
    ::testing::Values(OpenCase{"StatusOpen", true, "\"STATUS.DAT\"", 53, "0020:0010"},
                      OpenCase{"AnsiOpen", true, "\"PAGE.ANS\"", 67, "0030:0010"},
                      OpenCase{"PlainOpen", true, "\"PAGE.BBS\"", 67, "0040:0010"},
                      OpenCase{"AnsiCreate", false, "O_CREAT", 67, "0030:0010"}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

// --- A notice put on the disk at its close ---------------------------------------

struct SyncCase {
  const char* name;
  bool notices_exist;
  const char* injection;
  int error_number;  // 0: the run is normal
  const char* site;
  bool injected;  // the run makes the call that the injection fails
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class SyncFailureTest : public HostAnswersTest, public ::testing::WithParamInterface<SyncCase> {};

// The sync of a written notice (and of the directory of a created one) is
// part of its close: a full disk or an I/O error there is the close's
// failure, at the close's address, and the plain notice is left alone. A
// sync that is not due, or that the file system has no use for, is no
// failure (error number 0 in the table): the run is normal.
TEST_P(SyncFailureTest, IsPartOfTheClose) {
  const SyncCase& c = GetParam();
  const Outcome run = RunWithInjection(c.injection, c.notices_exist);
  EXPECT_TRUE(run.run.exited && run.run.exit_code == 0) << testing_support::Describe(run.run);
  EXPECT_EQ(run.trace.find("(INJECTED)") != std::string::npos, c.injected) << run.trace;
  const std::string site(c.site);
  EXPECT_EQ(run.run.standard_output,
            c.error_number == 0 ? "" : expected::Report(c.error_number, c.site));
  if (site.rfind("0030", 0) == 0) {
    EXPECT_EQ(run.ansi, expected::AnsiNotice(expected::kBellOnMessage));
    EXPECT_EQ(run.plain, c.notices_exist ? std::string(300, 'B') : "");
  } else {
    EXPECT_EQ(run.ansi, expected::AnsiNotice(expected::kBellOnMessage));
    EXPECT_EQ(run.plain, expected::PlainNotice(expected::kBellOnMessage));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Closes, SyncFailureTest,
    ::testing::Values(SyncCase{"AnsiDiskFull", true, "inject=fdatasync:error=ENOSPC:when=1", 61,
                               "0030:0030", true},
                      SyncCase{"AnsiQuota", true, "inject=fdatasync:error=EDQUOT:when=1", 61,
                               "0030:0030", true},
                      SyncCase{"AnsiInputOutput", true, "inject=fdatasync:error=EIO:when=1", 57,
                               "0030:0030", true},
                      SyncCase{"PlainDiskFull", true, "inject=fdatasync:error=ENOSPC:when=2", 61,
                               "0040:0030", true},
                      SyncCase{"CreatedAnsiDirectory", false, "inject=fsync:error=EIO:when=1", 57,
                               "0030:0030", true},
                      // No directory sync is due when both notices already exist.
                      SyncCase{"ExistingNoticesDirectories", true, "inject=fsync:error=EIO:when=1+",
                               0, "", false},
                      // A file system that has nothing to sync.
                      SyncCase{"NoticesNothingToSync", true,
                               "inject=fdatasync:error=EINVAL:when=1+", 0, "", true},
                      SyncCase{"CreatedDirectoryNothingToSync", false,
                               "inject=fsync:error=EINVAL:when=1+", 0, "", true}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return info.param.name; });

// --- A terminal that goes away ----------------------------------------------------

// Waits until the program that strace (the process given) runs is held by
// it on entering the write that follows `finished_writes` finished ones.
// strace puts a call's name and arguments in its trace on entering it and
// the answer on leaving it, so the held write is the trace's unfinished
// last line after exactly that many whole lines. That alone tells it from
// the last finished write, whose leaving is a stop in a write too; the
// program is also seen stopped in the write, for its tracer.
bool WaitUntilHeldInWrite(pid_t tracer, const std::string& trace, std::size_t finished_writes) {
  const std::string tracer_proc = "/proc/" + std::to_string(tracer);
  for (int waited = 0; waited < 10000; waited += 10) {
    const std::string lines = testing_support::ReadFile(trace);
    const std::size_t last_end = lines.rfind('\n');
    const std::size_t whole =
        static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    const std::size_t unfinished = last_end == std::string::npos ? 0 : last_end + 1;
    const bool entered = whole == finished_writes && lines.compare(unfinished, 6, "write(") == 0;
    std::istringstream children(
        testing_support::ReadFile(tracer_proc + "/task/" + std::to_string(tracer) + "/children"));
    pid_t program = 0;
    if (entered && (children >> program)) {
      const std::string proc = "/proc/" + std::to_string(program);
      const std::string stat = testing_support::ReadFile(proc + "/stat");
      const std::size_t close_paren = stat.rfind(')');
      std::istringstream call(testing_support::ReadFile(proc + "/syscall"));
      long number = -1;
      if (close_paren != std::string::npos && close_paren + 2 < stat.size() &&
          stat[close_paren + 2] == 't' && (call >> number) && number == SYS_write) {
        return true;
      }
    }
    if (whole > finished_writes) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// CON as the notice base name, on a terminal whose other end closes once
// the ANSI notice has arrived. On a device every byte is a write request
// of its own; strace holds back the plain notice's first until the
// terminal is gone, and the write then fails: at the plain notice's write.
TEST_F(HostAnswersTest, TerminalGoneAfterTheAnsiNoticeFailsThePlainNoticesWrite) {
  testing_support::TempDir dir;
  testing_support::TempDir out_dir;
  testing_support::WriteFile(dir.File("STATUS.DAT"), expected::BellOnRecord());
  const std::string ansi = expected::AnsiNotice(expected::kBellOnMessage);
  testing_support::PtyOptions options;
  options.working_directory = dir.path();
  options.standard_output = out_dir.File("out");
  options.wrapper = {GONGWISE_STRACE_PATH,
                     "-qq",
                     "-o",
                     out_dir.File("trace"),
                     "-e",
                     "trace=write",
                     "-e",
                     "inject=write:delay_enter=2000000:when=" + std::to_string(ansi.size() + 1),
                     "--"};
  testing_support::PtyRun run({"status.dat", "con"}, options);
  ASSERT_TRUE(run.WaitFor(ansi)) << run.output();
  ASSERT_TRUE(WaitUntilHeldInWrite(run.pid(), out_dir.File("trace"), ansi.size()))
      << "the plain notice's write was not held: "
      << testing_support::ReadFile(out_dir.File("trace"));
  run.CloseTerminal();
  const testing_support::RunResult result = run.Finish(20000);
  EXPECT_TRUE(result.exited && result.exit_code == 0) << testing_support::Describe(result);
  EXPECT_EQ(result.standard_output, ansi);
  EXPECT_EQ(testing_support::ReadFile(out_dir.File("out")), expected::Report(57, "0040:0020"));
  EXPECT_EQ(testing_support::ListDirectory(dir.path()), std::vector<std::string>{"STATUS.DAT"});
}

}  // namespace
