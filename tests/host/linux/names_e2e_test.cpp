// The real program on a sysop's tree: lower-case directories below the
// working directory, directories above it that may be searched but not
// listed, a notice directory that may be written but not listed, and the
// number of directory listings a run costs (counted with strace).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using expected::AnsiNotice;
using expected::PlainNotice;
using testing_support::FindOnPath;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::RunAsUnprivilegedUser;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::Unprivileged;
using testing_support::WriteFile;

std::string StatusRecord() { return std::string(114, 'S') + std::string("\x00\x01", 2) + "ss"; }

void MakeDirectory(const std::string& path, mode_t mode) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

std::vector<std::string> Lines(const std::string& text) {
  return testing_support::SplitAt(text, '\n');
}

// The lines of an strace log that end a directory listing: the getdents64
// that finds no further entry.
std::vector<std::string> Listings(const std::string& log) {
  std::vector<std::string> ends;
  for (const std::string& line : Lines(log)) {
    if (line.find("getdents64(") != std::string::npos && line.ends_with("= 0")) {
      ends.push_back(line);
    }
  }
  return ends;
}

// Runs under strace: the leak checker of a sanitizer build cannot work
// while the process is traced, so it is off for these runs.
RunOptions Traced(const std::string& strace, const std::string& log) {
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  RunOptions options;
  options.wrapper = {strace, "-f", "-qq", "-e", "trace=openat,open,getdents64", "-o", log};
  return options;
}

// A status file and both notices in directories below the working
// directory, spelt in lower case or in mixed case: a lower-case tree needs
// no listing at all, a mixed-case one lists each directory once; nothing
// above the working directory is opened, and the existing notices are
// rewritten in place under their own spelling.
struct TreeSpelling {
  const char* name;
  const char* data;    // the status file's directory
  const char* status;  // and its name
  const char* text;    // the notices' directory
  const char* ansi;    // the notices' names
  const char* plain;
  std::size_t listings;
};

void PrintTo(const TreeSpelling& c, std::ostream* os) { *os << c.name; }

class TreeSpellingTest : public ::testing::TestWithParam<TreeSpelling> {};

TEST_P(TreeSpellingTest, ListsEachDirectoryAtMostOnceAndNothingAbove) {
  const TreeSpelling& c = GetParam();
  const std::string strace = FindOnPath("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is needed to count the listings";
  TempDir dir;
  const std::string work = dir.File("bbs");
  MakeDirectory(work, 0755);
  MakeDirectory(work + "/" + c.data, 0755);
  MakeDirectory(work + "/" + c.text, 0755);
  WriteFile(work + "/" + c.data + "/" + c.status, StatusRecord());
  const std::string ansi = work + "/" + c.text + "/" + c.ansi;
  const std::string plain = work + "/" + c.text + "/" + c.plain;
  WriteFile(ansi, "old ANSI notice, longer than a line or two of it");
  WriteFile(plain, "old plain notice");
  const std::string log = dir.File("trace");

  RunOptions options = Traced(strace, log);
  options.working_directory = work;
  const RunResult run = RunProgram({"data/status.dat", "text/page"}, options);

  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(ReadFile(ansi), AnsiNotice(expected::kBellOnMessage));
  EXPECT_EQ(ReadFile(plain), PlainNotice(expected::kBellOnMessage));
  EXPECT_EQ(ListDirectory(work + "/" + c.text), (std::vector<std::string>{c.ansi, c.plain}));

  const std::string trace = ReadFile(log);
  EXPECT_EQ(Listings(trace).size(), c.listings) << trace;
  for (const std::string& line : Lines(trace)) {
    if (line.find("O_DIRECTORY") == std::string::npos) continue;
    EXPECT_EQ(line.find(", \"/"), std::string::npos)
        << "a directory opened by its whole path: " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, TreeSpellingTest,
    ::testing::Values(
        // Tried as typed, then all in lower case: found at the second try.
        TreeSpelling{"LowerCase", "data", "status.dat", "text", "page.ans", "page.bbs", 0},
        // Each directory on the way listed once: the working directory, Data, Text.
        TreeSpelling{"MixedCase", "Data", "Status.dat", "Text", "Page.ans", "Page.bbs", 3}),
    [](const ::testing::TestParamInfo<TreeSpelling>& info) { return info.param.name; });

// Names spelt as they stand on the host need no listing at all.
TEST(NamesOnHostTree, ExactSpellingsNeedNoListing) {
  const std::string strace = FindOnPath("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is needed to count the listings";
  TempDir dir;
  MakeDirectory(dir.File("DATA"), 0755);
  WriteFile(dir.File("DATA/STATUS.DAT"), StatusRecord());
  WriteFile(dir.File("PAGE.ANS"), "old");
  WriteFile(dir.File("PAGE.BBS"), "old");
  const std::string log = dir.File("trace");
  RunOptions options = Traced(strace, log);
  options.working_directory = dir.path();
  const RunResult run = RunProgram({"data\\status.dat", "page"}, options);
  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(ReadFile(dir.File("PAGE.BBS")), PlainNotice(expected::kBellOnMessage));
  EXPECT_EQ(Listings(ReadFile(log)).size(), 0U) << ReadFile(log);
}

// A notice directory of more names than a run keeps: it is read again for
// each name looked up in it, so both lower-case notices are found and
// rewritten, and no upper-case one is created beside them.
TEST(NamesOnHostTree, BigDirectoryIsReadAgainForEachName) {
  TempDir dir;
  MakeDirectory(dir.File("text"), 0755);
  constexpr int kOtherNames = 9000;  // more than the 8192 names a run keeps
  for (int i = 0; i < kOtherNames; ++i) {
    const std::string name = dir.File("text/n" + std::to_string(i) + ".txt");
    const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << name;
    close(file);
  }
  WriteFile(dir.File("status.dat"), StatusRecord());
  WriteFile(dir.File("text/page.ans"), "old ANSI notice");
  WriteFile(dir.File("text/page.bbs"), "old plain notice");
  RunOptions options;
  options.working_directory = dir.path();

  const RunResult run = RunProgram({"status.dat", "text\\page"}, options);

  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(ReadFile(dir.File("text/page.ans")), AnsiNotice(expected::kBellOnMessage));
  EXPECT_EQ(ReadFile(dir.File("text/page.bbs")), PlainNotice(expected::kBellOnMessage));
  EXPECT_EQ(ListDirectory(dir.File("text")).size(), kOtherNames + 2U);
}

// The cases below run as an unprivileged user, in a temporary directory
// that user may enter.
class UnlistableTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    as_ = RunAsUnprivilegedUser(dir_.File("bin"));
    if (!as_.why_not.empty()) GTEST_SKIP() << as_.why_not;
  }
  RunResult Run(const std::string& work, const std::vector<std::string>& arguments) const {
    RunOptions options;
    options.program = as_.program;
    options.working_directory = work;
    options.wrapper = as_.wrapper;
    return RunProgram(arguments, options);
  }
  TempDir dir_;
  Unprivileged as_;
};

// Above the working directory a directory that may be searched but not
// listed (0711, as home and hosting directories often are); below it a
// notice directory that may be written but not listed (0733). Both notices
// are new, so they are created in upper case; the status file is spelt as
// it stands.
TEST_F(UnlistableTree, UnlistableDirectoriesKeepTheirExactSpellings) {
  const std::string top = dir_.File("home");
  MakeDirectory(top, 0755);
  const std::string work = top + "/bbs";
  MakeDirectory(work, 0755);
  MakeDirectory(work + "/data", 0755);
  WriteFile(work + "/data/STATUS.DAT", StatusRecord());
  ASSERT_EQ(chmod((work + "/data/STATUS.DAT").c_str(), 0644), 0);
  MakeDirectory(work + "/TEXT", 0733);
  ASSERT_EQ(chmod(top.c_str(), 0711), 0);

  const RunResult run = Run(work, {"data/status.dat", "TEXT/page"});

  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_output, "");
  ASSERT_EQ(chmod((work + "/TEXT").c_str(), 0755), 0);
  ASSERT_EQ(chmod(top.c_str(), 0755), 0);
  EXPECT_EQ(ListDirectory(work + "/TEXT"), (std::vector<std::string>{"PAGE.ANS", "PAGE.BBS"}));
  EXPECT_EQ(ReadFile(work + "/TEXT/PAGE.ANS"), AnsiNotice(expected::kBellOnMessage));
  EXPECT_EQ(ReadFile(work + "/TEXT/PAGE.BBS"), PlainNotice(expected::kBellOnMessage));
}

// The working directory itself may be written and searched but not listed
// (0733; 0333 for its owner when the tests run unprivileged): the status
// file is found by its exact spelling, and the new notices are created.
TEST_F(UnlistableTree, UnlistableWorkingDirectoryKeepsExactSpellings) {
  const std::string work = dir_.File("bbs");
  MakeDirectory(work, 0755);
  WriteFile(work + "/STATUS.DAT", StatusRecord());
  ASSERT_EQ(chmod((work + "/STATUS.DAT").c_str(), 0644), 0);
  ASSERT_EQ(chmod(work.c_str(), as_.wrapper.empty() ? 0333 : 0733), 0);

  const RunResult run = Run(work, {"status.dat", "page"});
  ASSERT_EQ(chmod(work.c_str(), 0755), 0);

  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(ListDirectory(work), (std::vector<std::string>{"PAGE.ANS", "PAGE.BBS", "STATUS.DAT"}));
  EXPECT_EQ(ReadFile(work + "/PAGE.BBS"), PlainNotice(expected::kBellOnMessage));
}

// A search-only directory (0111) that holds the name in both spellings:
// the typed (upper-case) spelling is taken, the lower-case one only when
// it is missing. (The directory is spelt as typed: a path is tried as
// typed first, then all in lower case.)
TEST_F(UnlistableTree, SearchOnlyDirectoryTakesTheTypedSpellingFirst) {
  const std::string work = dir_.File("bbs");
  MakeDirectory(work, 0755);
  MakeDirectory(work + "/DATA", 0755);
  MakeDirectory(work + "/text", 0777);
  WriteFile(work + "/DATA/STATUS.DAT", expected::BellOnRecord());
  WriteFile(work + "/DATA/status.dat", expected::BellOffRecord());
  for (const char* file : {"/DATA/STATUS.DAT", "/DATA/status.dat"}) {
    ASSERT_EQ(chmod((work + file).c_str(), 0644), 0);
  }
  ASSERT_EQ(chmod((work + "/DATA").c_str(), 0111), 0);

  const RunResult both = Run(work, {"data/status.dat", "text/page"});
  ASSERT_EQ(chmod((work + "/DATA").c_str(), 0755), 0);
  ASSERT_EQ(unlink((work + "/DATA/STATUS.DAT").c_str()), 0);
  ASSERT_EQ(chmod((work + "/DATA").c_str(), 0111), 0);
  const std::string typed_notice = ReadFile(work + "/text/PAGE.BBS");
  const RunResult lower_only = Run(work, {"data/status.dat", "text/page"});
  ASSERT_EQ(chmod((work + "/DATA").c_str(), 0755), 0);

  ASSERT_TRUE(both.exited) << testing_support::Describe(both);
  EXPECT_EQ(both.standard_output, "");
  EXPECT_EQ(typed_notice, PlainNotice(expected::kBellOnMessage));
  EXPECT_EQ(lower_only.standard_output, "");
  EXPECT_EQ(ReadFile(work + "/text/PAGE.BBS"), PlainNotice(expected::kBellOffMessage));
}

// In a directory that may be searched but not listed, other than the
// working directory, a name is found by its typed spelling or by its
// all-lower-case spelling, and by no other: lower-case data/ and text/
// are found, a mixed-case Logs/ is not (path not found).
TEST_F(UnlistableTree, SearchOnlyDirectoryFindsTheLowerCaseSpelling) {
  const std::string work = dir_.File("node");
  MakeDirectory(work, 0755);
  const std::string bbs = work + "/bbs";
  MakeDirectory(bbs, 0755);
  MakeDirectory(bbs + "/data", 0755);
  MakeDirectory(bbs + "/text", 0777);
  MakeDirectory(bbs + "/Logs", 0777);
  WriteFile(bbs + "/data/status.dat", StatusRecord());
  ASSERT_EQ(chmod((bbs + "/data/status.dat").c_str(), 0644), 0);
  ASSERT_EQ(chmod(bbs.c_str(), 0711), 0);

  const RunResult found = Run(work, {"bbs/data/status.dat", "bbs/text/page"});
  const RunResult hidden = Run(work, {"bbs/data/status.dat", "bbs/logs/page"});
  ASSERT_EQ(chmod(bbs.c_str(), 0755), 0);

  ASSERT_TRUE(found.exited) << testing_support::Describe(found);
  EXPECT_EQ(found.standard_output, "");
  EXPECT_EQ(ListDirectory(bbs + "/text"), (std::vector<std::string>{"PAGE.ANS", "PAGE.BBS"}));
  EXPECT_EQ(ReadFile(bbs + "/text/PAGE.BBS"), PlainNotice(expected::kBellOnMessage));
  EXPECT_EQ(hidden.standard_output,
            "\r\nPath not found in module GONGWISE at address 0030:0010\r\n");
  EXPECT_EQ(ListDirectory(bbs + "/Logs"), std::vector<std::string>{});
}

// A device name counts only on a path that exists: on a missing directory,
// or on a path through a file, NUL and CON are a path not found, as the
// status file's name and as the notice base name; on an existing
// directory they are the devices.
struct DevicePathCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string report;  // empty: a run without a report
};

void PrintTo(const DevicePathCase& c, std::ostream* os) { *os << c.name; }

class DeviceOnPathTest : public ::testing::TestWithParam<DevicePathCase> {};

TEST_P(DeviceOnPathTest, DeviceOnlyWhereThePathExists) {
  const DevicePathCase& c = GetParam();
  TempDir dir;
  MakeDirectory(dir.File("text"), 0755);
  WriteFile(dir.File("STATUS.DAT"), StatusRecord());
  WriteFile(dir.File("FLAG"), "a file without an extension");
  RunOptions options;
  options.working_directory = dir.path();
  const RunResult run = RunProgram(c.arguments, options);
  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_output, c.report);
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"FLAG", "STATUS.DAT", "text"}));
  EXPECT_EQ(ListDirectory(dir.File("text")), std::vector<std::string>{});
}

const std::string kPathNotFoundAtStatus =
    "\r\nPath not found in module GONGWISE at address 0020:0010\r\n";
const std::string kPathNotFoundAtAnsi =
    "\r\nPath not found in module GONGWISE at address 0030:0010\r\n";

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceOnPathTest,
    ::testing::Values(
        DevicePathCase{
            "NulStatusInMissingDirectory", {"nodir\\nul", "text\\page"}, kPathNotFoundAtStatus},
        DevicePathCase{
            "ConStatusInMissingDirectory", {"nodir\\con", "text\\page"}, kPathNotFoundAtStatus},
        DevicePathCase{
            "NulStatusThroughAFile", {"status.dat\\nul", "text\\page"}, kPathNotFoundAtStatus},
        DevicePathCase{
            "NulNoticeInMissingDirectory", {"status.dat", "nodir\\nul"}, kPathNotFoundAtAnsi},
        DevicePathCase{
            "ConNoticeInMissingDirectory", {"status.dat", "nodir/con"}, kPathNotFoundAtAnsi},
        DevicePathCase{"NulNoticeThroughAFile", {"status.dat", "flag\\nul"}, kPathNotFoundAtAnsi},
        DevicePathCase{"NulNoticeInExistingDirectory", {"status.dat", "text\\nul"}, ""},
        DevicePathCase{"NulStatusInExistingDirectory", {"text\\nul", "text\\nul"}, ""}),
    [](const ::testing::TestParamInfo<DevicePathCase>& info) { return info.param.name; });

// Directory descriptors are held only while a step needs them: under a
// limit of six descriptors (the three standard ones, then a notice's
// directory, the look at the notice and the notice itself), a run
// with lower-case directories to look up, notices to create and a deep
// notice directory ends normally, as a run that opened whole paths did.
TEST(NamesOnHostTree, RunsUnderASmallDescriptorLimit) {
  const std::string prlimit = FindOnPath("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "prlimit (util-linux) is needed to set the limit";
  TempDir dir;
  MakeDirectory(dir.File("data"), 0755);
  WriteFile(dir.File("data/status.dat"), StatusRecord());
  std::string deep = "text";
  MakeDirectory(dir.File(deep), 0755);
  for (const char* level : {"/a", "/b", "/c", "/d", "/e", "/f"}) {
    deep += level;
    MakeDirectory(dir.File(deep), 0755);
  }
  RunOptions options;
  options.working_directory = dir.path();
  options.wrapper = {prlimit, "--nofile=6", "--"};
  for (const std::string& base : {std::string("text/page"), deep + "/page"}) {
    SCOPED_TRACE(base);
    const RunResult run = RunProgram({"data/status.dat", base}, options);
    ASSERT_TRUE(run.exited) << testing_support::Describe(run);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(ReadFile(dir.File(base.substr(0, base.size() - 4) + "PAGE.BBS")),
              PlainNotice(expected::kBellOnMessage));
  }
}

}  // namespace
