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
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using expected::AnsiNotice;
using expected::PlainNotice;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

std::string StatusRecord() { return std::string(114, 'S') + std::string("\x00\x01", 2) + "ss"; }

// The full path of a program on PATH, or "".
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    std::string candidate = rest.substr(0, colon);
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    rest.erase(0, colon + 1);
  }
  return "";
}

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

// A status file and both notices in lower-case directories below the
// working directory: each directory is listed once, nothing above the
// working directory is opened, and the existing notices are rewritten in
// place under their own spelling.
TEST(NamesOnHostTree, EachDirectoryIsListedOnceAndNothingAboveIsLookedUp) {
  const std::string strace = FindOnPath("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is needed to count the listings";
  TempDir dir;
  const std::string work = dir.File("bbs");
  MakeDirectory(work, 0755);
  MakeDirectory(work + "/data", 0755);
  MakeDirectory(work + "/text", 0755);
  WriteFile(work + "/data/status.dat", StatusRecord());
  WriteFile(work + "/text/page.ans", "old ANSI notice, longer than a line or two of it");
  WriteFile(work + "/text/page.bbs", "old plain notice");
  const std::string log = dir.File("trace");

  RunOptions options = Traced(strace, log);
  options.working_directory = work;
  const RunResult run = RunProgram({"data/status.dat", "text/page"}, options);

  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(ReadFile(work + "/text/page.ans"), AnsiNotice(expected::kBellOnMessage));
  EXPECT_EQ(ReadFile(work + "/text/page.bbs"), PlainNotice(expected::kBellOnMessage));
  EXPECT_EQ(ListDirectory(work + "/text"), (std::vector<std::string>{"page.ans", "page.bbs"}));

  const std::string trace = ReadFile(log);
  const std::vector<std::string> listings = Listings(trace);
  EXPECT_EQ(listings.size(), 3U) << trace;  // the working directory, data, text
  for (const std::string& line : Lines(trace)) {
    if (line.find("O_DIRECTORY") == std::string::npos) continue;
    EXPECT_EQ(line.find(", \"/"), std::string::npos)
        << "a directory opened by its whole path: " << line;
  }
}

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

// The run as an unprivileged user: as root, under setpriv as nobody.
struct Unprivileged {
  std::vector<std::string> wrapper;
  std::string why_not;  // set when the case cannot run
  std::string program;  // a copy of the program nobody may run; empty: the program under test
};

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
  how.wrapper = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  const std::string program = testing_support::ProgramPath();
  const std::string bytes = ReadFile(program);
  if (bytes.rfind("\x7f"
                  "ELF",
                  0) == 0 &&
      mkdir(bin.c_str(), 0755) == 0) {
    how.program = bin + "/gongwise";
    WriteFile(how.program, bytes);
    chmod(how.program.c_str(), 0755);
  }
  // The program must be reachable for nobody where it lies.
  RunOptions probe;
  probe.program = how.program;
  probe.working_directory = "/";
  probe.wrapper = how.wrapper;
  const RunResult run = RunProgram({}, probe);
  if (run.standard_output.find("Must specify both files") == std::string::npos) {
    how.why_not = "the program under test cannot be run by nobody from where it lies";
  }
  return how;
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
// limit of four descriptors (the three standard ones and one more), a run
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
  options.wrapper = {prlimit, "--nofile=4", "--"};
  for (const std::string& base : {std::string("text/page"), deep + "/page"}) {
    SCOPED_TRACE(base);
    const RunResult run = RunProgram({"data/status.dat", base}, options);
    ASSERT_TRUE(run.exited) << testing_support::Describe(run);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(ReadFile(dir.File(base.substr(0, base.size() - 4) + "PAGE.BBS")),
              PlainNotice(expected::kBellOnMessage));
  }
}

// --- Links a root run can trust ------------------------------------------------

// Root runs the program in a BBS tree that another account (nobody) owns
// and may write; that account plants links in it (ln -s under setpriv).
// A link is followed only when its owner is root, the run's own user, or
// the owner of what it leads to: a planted link to root's files, a
// dangling one, one in place of a directory and one as the status file
// are refused (75) with nothing written or created through them; the
// account's links to its own files and root's own links are followed.
struct LinkCase {
  const char* name;
  // Link path below the tree (bbs/...), its target (OUT/ stands for a
  // root-only directory outside the tree, BBS/ for the tree), who makes it.
  std::string link;
  std::string target;
  bool planted;  // made by the tree's account; else by root
  std::vector<std::string> arguments;
  std::string report;                // empty: a normal run
  std::vector<std::string> outside;  // what the root-only directory holds afterwards
  std::string notice;                // a notice to read afterwards (below the tree)
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class PlantedLinkTest : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the links' owners matter to a run as root only";
    setpriv_ = FindOnPath("setpriv");
    ln_ = FindOnPath("ln");
    if (setpriv_.empty() || ln_.empty()) GTEST_SKIP() << "needs setpriv (util-linux) and ln";
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    outside_ = dir_.File("root-only");
    MakeDirectory(outside_, 0700);
    WriteFile(outside_ + "/SECRET", "root's own file");
    ASSERT_EQ(chmod((outside_ + "/SECRET").c_str(), 0600), 0);
    bbs_ = dir_.File("bbs");
    for (const char* sub : {"", "/data", "/text", "/mine"}) {
      const std::string path = bbs_ + sub;
      MakeDirectory(path, 0755);
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    MakeDirectory(bbs_ + "/root", 0755);  // root's own, inside the account's tree
    WriteFile(bbs_ + "/data/status.dat", StatusRecord());
    WriteFile(bbs_ + "/mine/page.ans", "the account's own notice");
    for (const char* file : {"/data/status.dat", "/mine/page.ans"}) {
      ASSERT_EQ(chown((bbs_ + file).c_str(), 65534, 65534), 0);
    }
  }

  std::string Expand(const std::string& path) const {
    if (path.rfind("OUT", 0) == 0) return outside_ + path.substr(3);
    if (path.rfind("BBS", 0) == 0) return bbs_ + path.substr(3);
    return path;
  }

  // Makes the link, as the tree's account or as root.
  void MakeLink(const LinkCase& c) {
    RunOptions options;
    options.program = ln_;
    if (c.planted)
      options.wrapper = {setpriv_, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    const RunResult made = RunProgram({"-s", Expand(c.target), bbs_ + "/" + c.link}, options);
    ASSERT_TRUE(made.exited && made.exit_code == 0) << made.standard_error;
    struct stat status = {};
    ASSERT_EQ(lstat((bbs_ + "/" + c.link).c_str(), &status), 0);
    ASSERT_EQ(status.st_uid, c.planted ? 65534U : 0U);
  }

  TempDir dir_;
  std::string setpriv_;
  std::string ln_;
  std::string outside_;
  std::string bbs_;
};

TEST_P(PlantedLinkTest, FollowsOnlyLinksItCanTrust) {
  const LinkCase& c = GetParam();
  if (c.link == "text") {
    ASSERT_EQ(rmdir((bbs_ + "/text").c_str()), 0);
  }
  if (c.link == "data/status.dat") {
    ASSERT_EQ(unlink((bbs_ + "/data/status.dat").c_str()), 0);
  }
  // A reader waits on the root-only pipe: an open for writing through the
  // link, even one refused afterwards, would let it go on.
  pid_t reader = -1;
  if (c.target == "OUT/PIPE") {
    ASSERT_EQ(mkfifo((outside_ + "/PIPE").c_str(), 0600), 0);
    reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      const int pipe = open((outside_ + "/PIPE").c_str(), O_RDONLY);
      _exit(pipe < 0 ? 2 : 0);
    }
    // Until it sleeps in its open, which is all it does.
    for (int tries = 0; tries < 200; ++tries) {
      const std::string stat = ReadFile("/proc/" + std::to_string(reader) + "/stat");
      const std::size_t end = stat.rfind(')');
      if (end != std::string::npos && stat.compare(end, 3, ") S") == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  MakeLink(c);
  if (c.target == "BBS/mine/alias") {
    MakeLink(LinkCase{"", "mine/alias", "OUT/SECRET", true, {}, "", {}, ""});
  }
  RunOptions options;
  options.working_directory = bbs_;
  const RunResult run = RunProgram(c.arguments, options);
  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_output, c.report);
  EXPECT_EQ(ListDirectory(outside_), c.outside);
  EXPECT_EQ(ReadFile(outside_ + "/SECRET"), "root's own file");
  if (!c.notice.empty()) {
    EXPECT_EQ(ReadFile(bbs_ + "/" + c.notice), AnsiNotice(expected::kBellOnMessage));
  }
  if (reader > 0) {
    int status = 0;
    EXPECT_EQ(waitpid(reader, &status, WNOHANG), 0) << "the pipe was opened through the link";
    const int writer = open((outside_ + "/PIPE").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    testing_support::WaitForChild(reader, 5000);
  }
}

const std::string kAccessErrorAtAnsi =
    "\r\nPath/File access error in module GONGWISE at address 0030:0010\r\n";
const std::vector<std::string> kSecretOnly = {"SECRET"};

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLinkTest,
    ::testing::Values(LinkCase{"PlantedLinkToARootOnlyFile",
                               "text/PAGE.ANS",
                               "OUT/SECRET",
                               true,
                               {"data/status.dat", "text/page"},
                               kAccessErrorAtAnsi,
                               kSecretOnly,
                               ""},
                      LinkCase{"PlantedLowerCaseLinkToARootOnlyFile",
                               "text/page.ans",
                               "OUT/SECRET",
                               true,
                               {"data/status.dat", "text/page"},
                               kAccessErrorAtAnsi,
                               kSecretOnly,
                               ""},
                      LinkCase{"PlantedDanglingLink",
                               "text/PAGE.ANS",
                               "OUT/NOLOGIN",
                               true,
                               {"data/status.dat", "text/page"},
                               kAccessErrorAtAnsi,
                               kSecretOnly,
                               ""},
                      LinkCase{"PlantedLinkInPlaceOfADirectory",
                               "text",
                               "OUT",
                               true,
                               {"data/status.dat", "text/page"},
                               kAccessErrorAtAnsi,
                               kSecretOnly,
                               ""},
                      LinkCase{
                          "PlantedLinkAsTheStatusFile",
                          "data/status.dat",
                          "OUT/SECRET",
                          true,
                          {"data/status.dat", "text/page"},
                          "\r\nPath/File access error in module GONGWISE at address 0020:0010\r\n",
                          kSecretOnly,
                          ""},
                      // Never opened for writing: a pipe with no reader
                      // would hold the run.
                      LinkCase{"PlantedLinkToARootOnlyPipe",
                               "text/PAGE.ANS",
                               "OUT/PIPE",
                               true,
                               {"data/status.dat", "text/page"},
                               kAccessErrorAtAnsi,
                               std::vector<std::string>{"PIPE", "SECRET"},
                               ""},
                      LinkCase{"PlantedLinkToTheAccountsLinkToARootOnlyFile",
                               "text/PAGE.ANS",
                               "BBS/mine/alias",
                               true,
                               {"data/status.dat", "text/page"},
                               kAccessErrorAtAnsi,
                               kSecretOnly,
                               ""},
                      LinkCase{"AccountsLinkToItsOwnNotice",
                               "text/PAGE.ANS",
                               "BBS/mine/page.ans",
                               true,
                               {"data/status.dat", "text/page"},
                               "",
                               kSecretOnly,
                               "mine/page.ans"},
                      LinkCase{"AccountsRelativeLinkToItsOwnDirectory",
                               "text/PAGE.ANS",
                               "../mine/page.ans",
                               true,
                               {"data/status.dat", "text/page"},
                               "",
                               kSecretOnly,
                               "mine/page.ans"},
                      // The account may rename root's link within its
                      // own directories, so it could have put it there.
                      LinkCase{"RootsLinkInTheAccountsDirectory",
                               "text",
                               "OUT",
                               false,
                               {"data/status.dat", "text/page"},
                               kAccessErrorAtAnsi,
                               kSecretOnly,
                               ""},
                      LinkCase{"RootsLinkInRootsOwnDirectory",
                               "root/text",
                               "OUT",
                               false,
                               {"data/status.dat", "root/text/page"},
                               "",
                               std::vector<std::string>{"PAGE.ANS", "PAGE.BBS", "SECRET"},
                               ""}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

}  // namespace
