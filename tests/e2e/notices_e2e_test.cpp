// The real program writing the two notices: their exact bytes for both
// messages, replacing old notices, where they land, and the failures of
// their opens with what each leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "expected_output.h"
#include "same_bytes.h"
#include "test_support.h"

namespace {

using testing_support::FileExists;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kOnMessage = expected::kBellOnMessage;
const std::string kOffMessage = expected::kBellOffMessage;

// The example status records, the page bell on and off.
const std::string& StatusRecord(bool bell_on) {
  return bell_on ? expected::BellOnRecord() : expected::BellOffRecord();
}

using expected::AnsiNotice;
using expected::PlainNotice;
using expected::ReportText;
using testing_support::SameBytes;

// Names in the arguments are relative to the test's own directory, because the program starts with
// that directory as its working directory. STATUS, NOTICE and sub/page therefore need no path, and
// parallel tests don't meet.
RunResult RunIn(const TempDir& dir, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.working_directory = dir.path();
  return RunProgram(arguments, options);
}

// The exit code is 0 even when an open fails, so the printed text is what tells success from
// failure: a successful run passes "" here, a failing one the full report. The checks are EXPECT,
// not ASSERT, so a caller still goes on to compare the files after a mismatch.
void ExpectCleanEnd(const RunResult& result, const std::string& output) {
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, output);
  EXPECT_EQ(result.standard_error, "");
}

// ---------------------------------------------------------------------------
// The bytes of both notices.

struct MessageCase {
  const char* name;
  bool bell_on;
  std::string message;
  // The two sizes are literal numbers, not taken from AnsiNotice and PlainNotice. A change in
  // those helpers that alters the length shows up against them, even if the program changed in the
  // same way.
  std::size_t ansi_size;
  std::size_t plain_size;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it, a failing case would be printed as the raw bytes of the struct.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class NoticeBytesTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(NoticeBytesTest, BothFilesHoldExactlyTheFormat) {
  const MessageCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("STATUS"), StatusRecord(c.bell_on));

  // The first argument names the status record, the second the base name, to which the program
  // adds .ANS and .BBS. A successful run prints nothing.
  ExpectCleanEnd(RunIn(dir, {"STATUS", "NOTICE"}), "");

  const std::string ansi = ReadFile(dir.File("NOTICE.ANS"));
  const std::string plain = ReadFile(dir.File("NOTICE.BBS"));
  EXPECT_EQ(ansi.size(), c.ansi_size);
  EXPECT_EQ(plain.size(), c.plain_size);
  EXPECT_TRUE(SameBytes(ansi, AnsiNotice(c.message)));
  EXPECT_TRUE(SameBytes(plain, PlainNotice(c.message)));
  // Comparing the whole listing also catches a stray or temporary file. The expected names stand
  // in byte order, the order in which the other tests sort theirs.
  EXPECT_EQ(ListDirectory(dir.path()),
            (std::vector<std::string>{"NOTICE.ANS", "NOTICE.BBS", "STATUS"}));
}

// The lambda turns the name field into the last part of the test name, as in
// Messages/NoticeBytesTest.BothFilesHoldExactlyTheFormat/BellOn. The names must be unique within
// the suite and hold only characters GoogleTest accepts. The sizes must be updated together with
// any change to the messages or the format.
INSTANTIATE_TEST_SUITE_P(Messages, NoticeBytesTest,
                         ::testing::Values(MessageCase{"BellOn", true, kOnMessage, 423, 128},
                                           MessageCase{"BellOff", false, kOffMessage, 438, 133}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Old notices are replaced whole, under the name they already have.

struct ReplaceCase {
  const char* name;
  std::string ansi_name;  // the existing files, as spelt on disk
  std::string plain_name;
  std::string old_bytes;
};

// Gives the length of the old contents instead of the bytes, which keeps the case called Longer
// readable: it prints as "Longer (PAGE.ANS, 1001 old bytes)".
void PrintTo(const ReplaceCase& c, std::ostream* out) {
  *out << c.name << " (" << c.ansi_name << ", " << c.old_bytes.size() << " old bytes)";
}

class ReplaceNoticeTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceNoticeTest, LeavesOnlyTheNewText) {
  const ReplaceCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("status"), StatusRecord(true));
  WriteFile(dir.File(c.ansi_name), c.old_bytes);
  WriteFile(dir.File(c.plain_name), c.old_bytes);

  // The base name is always the lower-case "page", whatever the spelling on disk, so the program
  // has to find the old files without regard to case.
  ExpectCleanEnd(RunIn(dir, {"status", "page"}), "");

  EXPECT_TRUE(SameBytes(ReadFile(dir.File(c.ansi_name)), AnsiNotice(kOnMessage)));
  EXPECT_TRUE(SameBytes(ReadFile(dir.File(c.plain_name)), PlainNotice(kOnMessage)));
  // Had the program made PAGE.ANS beside an existing page.ans, the listing would hold an extra
  // name and fail here. Sorting is needed because the spelling, and with it the byte order,
  // changes from case to case: capitals come before small letters.
  std::vector<std::string> expected_names{c.ansi_name, c.plain_name, "status"};
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(ListDirectory(dir.path()), expected_names);
}

// Old contents of 1001 and 600 bytes exceed both new notices, 423 and 128 bytes, so a file
// overwritten without being cut would keep an old tail. The short contents cover a file that has
// to grow.
INSTANTIATE_TEST_SUITE_P(
    OldNotices, ReplaceNoticeTest,
    ::testing::Values(ReplaceCase{"Longer", "PAGE.ANS", "PAGE.BBS",
                                  std::string(1000, '#') + "\x1a"},
                      ReplaceCase{"Shorter", "PAGE.ANS", "PAGE.BBS", "old\r\n"},
                      ReplaceCase{"LowerCaseNames", "page.ans", "page.bbs", std::string(600, 'x')},
                      ReplaceCase{"MixedCaseNames", "Page.Ans", "pAGE.bBS", "old"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Where the notices land.

// A directory directly in /tmp with a short name of lower-case letters and
// digits, so that every component of its absolute path passes the
// eight-plus-three rules.
class ShortTempDir {
 public:
  // Builds names such as gw042917: two letters and six digits, exactly the eight characters
  // allowed without an extension. If no directory can be made it throws, so an existing object
  // always has a directory of its own.
  ShortTempDir() {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> digit(0, 9);
    for (int attempt = 0; attempt < 1000; ++attempt) {
      std::string name = "gw";
      for (int i = 0; i < 6; ++i) name.push_back(static_cast<char>('0' + digit(random)));
      // mkdir tests for the name and claims it in one step. A separate check for existence would
      // let another process take the name in between.
      if (mkdir(("/tmp/" + name).c_str(), 0700) == 0) {
        path_ = "/tmp/" + name;
        return;
      }
      // Only a name already in use is worth another try. Other errors, such as a missing
      // permission, would come back for each new name.
      if (errno != EEXIST) break;
    }
    throw std::runtime_error("cannot make a directory in /tmp");
  }
  // Removes the plain files first, since rmdir succeeds only on an empty directory. It does not
  // descend, so a subdirectory made inside would stay behind along with its parent. Errors from
  // unlink and rmdir are ignored.
  ~ShortTempDir() {
    for (const std::string& name : ListDirectory(path_)) unlink((path_ + "/" + name).c_str());
    rmdir(path_.c_str());
  }
  // The object owns its directory, and a copy would delete it while the other object still used
  // it.
  ShortTempDir(const ShortTempDir&) = delete;
  ShortTempDir& operator=(const ShortTempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct PlacementCase {
  const char* name;
  std::string base_name;     // relative to the working directory, or below the short directory
  // When set, the notices are expected in the short directory, whatever subdirectory says.
  bool absolute;             // the base name is the short directory's path, then base_name
  std::string subdirectory;  // made in the working directory before the run
  std::string ansi_name;
  std::string plain_name;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
  *out << c.name << " (" << c.base_name << ")";
}

class NoticePlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(NoticePlacementTest, WritesBothUnderUpperCaseNames) {
  const PlacementCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("STATUS"), StatusRecord(false));
  // The directory where the notices must appear: the working directory unless a subdirectory or
  // the short directory replaces it below.
  std::string target = dir.path();
  if (!c.subdirectory.empty()) {
    target = dir.File(c.subdirectory);
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  }
  std::string base_name = c.base_name;
  // Declared outside the if so that the directory outlives the run and the checks of its contents.
  // It is made only for the absolute case and removed when the test ends.
  std::unique_ptr<ShortTempDir> short_dir;
  if (c.absolute) {
    short_dir = std::make_unique<ShortTempDir>();
    target = short_dir->path();
    base_name = short_dir->path() + "/" + c.base_name;
  }

  ExpectCleanEnd(RunIn(dir, {"STATUS", base_name}), "");

  EXPECT_TRUE(SameBytes(ReadFile(target + "/" + c.ansi_name), AnsiNotice(kOffMessage)));
  EXPECT_TRUE(SameBytes(ReadFile(target + "/" + c.plain_name), PlainNotice(kOffMessage)));
  // The two notices and nothing else, in the right directory.
  std::vector<std::string> in_target{c.ansi_name, c.plain_name};
  // Already in sorted order when "sub" is added, because the capital S comes before the small one.
  // A subdirectory whose name sorts before STATUS would need a sort here.
  std::vector<std::string> in_working{"STATUS"};
  if (!c.subdirectory.empty()) in_working.push_back(c.subdirectory);
  // With one directory for everything, the two lists are merged, giving for example ABCDEFGH.ANS,
  // ABCDEFGH.BBS, STATUS. Otherwise the working directory is checked separately, to show that no
  // notice landed there too.
  if (target == dir.path()) {
    in_target.insert(in_target.end(), in_working.begin(), in_working.end());
    std::sort(in_target.begin(), in_target.end());
  } else {
    EXPECT_EQ(ListDirectory(dir.path()), in_working);
  }
  EXPECT_EQ(ListDirectory(target), in_target);
}

// Eight characters is the longest base name that works; NineCharacters below covers the first one
// that fails. The slash and the backslash must both lead into sub, whose own name stays in small
// letters while the new files get capitals.
INSTANTIATE_TEST_SUITE_P(
    BaseNames, NoticePlacementTest,
    ::testing::Values(
        PlacementCase{"EightCharacters", "abcdefgh", false, "", "ABCDEFGH.ANS", "ABCDEFGH.BBS"},
        PlacementCase{"RelativeDirectory", "sub/page", false, "sub", "PAGE.ANS", "PAGE.BBS"},
        PlacementCase{"RelativeBackslash", "sub\\page", false, "sub", "PAGE.ANS", "PAGE.BBS"},
        PlacementCase{"Absolute", "page", true, "", "PAGE.ANS", "PAGE.BBS"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A failing open of a notice: the report, and what the files hold after it.

const std::string kOldAnsi = "old ANSI notice\r\n";
// Differs from kOldAnsi, so old contents that ended up in the wrong file would be noticed.
const std::string kOldPlain = "old plain notice\r\n";

// What a notice file must hold after the run: no file at all, the old bytes untouched, or the
// complete new text.
enum class Afterwards { kMissing, kOld, kNew };

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  bool ansi_exists;  // PAGE.ANS holds kOldAnsi before the run
  // Has an effect only together with ansi_exists, as plain_read_only has only with plain_exists:
  // RunFailure sets the mode just for files it makes.
  bool ansi_read_only;
  bool plain_exists;  // PAGE.BBS holds kOldPlain before the run
  bool plain_read_only;
  std::string output;
  // The expected states of PAGE.ANS and PAGE.BBS in the working directory, even when the arguments
  // name another base or directory.
  Afterwards ansi;
  Afterwards plain;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The mode is changed after the write, since the file could not normally be opened for writing
// afterwards. A failed ASSERT leaves only this helper, not the calling test.
void MakeOld(const TempDir& dir, const std::string& name, const std::string& bytes,
             bool read_only) {
  WriteFile(dir.File(name), bytes);
  if (read_only) {
    ASSERT_EQ(chmod(dir.File(name).c_str(), 0444), 0);
  }
}

void ExpectAfterwards(const TempDir& dir, const std::string& name, Afterwards state,
                      const std::string& old_bytes, const std::string& new_bytes) {
  switch (state) {
    case Afterwards::kMissing:
      EXPECT_FALSE(FileExists(dir.File(name))) << name;
      break;
    case Afterwards::kOld:
      EXPECT_EQ(ReadFile(dir.File(name)), old_bytes) << name;
      break;
    case Afterwards::kNew:
      EXPECT_TRUE(SameBytes(ReadFile(dir.File(name)), new_bytes)) << name;
      break;
  }
}

// Runs a failure case in a fresh directory and gives the report.
std::string RunFailure(const FailureCase& c) {
  TempDir dir;
  WriteFile(dir.File("STATUS"), StatusRecord(true));
  if (c.ansi_exists) MakeOld(dir, "PAGE.ANS", kOldAnsi, c.ansi_read_only);
  if (c.plain_exists) MakeOld(dir, "PAGE.BBS", kOldPlain, c.plain_read_only);
  // Taken before the run, so it holds STATUS and whichever old notices the case asked for.
  const std::vector<std::string> before = ListDirectory(dir.path());

  const RunResult result = RunIn(dir, c.arguments);

  ExpectCleanEnd(result, c.output);
  ExpectAfterwards(dir, "PAGE.ANS", c.ansi, kOldAnsi, AnsiNotice(kOnMessage));
  ExpectAfterwards(dir, "PAGE.BBS", c.plain, kOldPlain, PlainNotice(kOnMessage));
  std::vector<std::string> expected = before;
  // A new PAGE.ANS is the one file a case here may add. A future case that creates PAGE.BBS anew
  // would need the same line for it. With PAGE.BBS and STATUS present before, the sort moves
  // PAGE.ANS to the front.
  if (c.ansi == Afterwards::kNew && !c.ansi_exists) expected.emplace_back("PAGE.ANS");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDirectory(dir.path()), expected) << "no other file is created";
  return result.standard_output;
}

// The four flags are ansi_exists, ansi_read_only, plain_exists and plain_read_only. The plain
// notice is writable here and still keeps its old text, so the program must stop at the failed
// ANSI open and not go on to the second file.
const FailureCase kReadOnlyAnsi{"ReadOnlyAnsiNotice",
                                {"STATUS", "page"},
                                true,
                                true,
                                true,
                                false,
                                ReportText("Path/File access error", "0030:0010"),
                                Afterwards::kOld,
                                Afterwards::kOld};
// The ANSI notice is written in full before the plain one fails, and it stays: nothing is rolled
// back. The second part of the report differs from the ANSI case, which tells the two opens apart.
const FailureCase kReadOnlyPlain{"ReadOnlyPlainNotice",
                                 {"STATUS", "page"},
                                 false,
                                 false,
                                 true,
                                 true,
                                 ReportText("Path/File access error", "0040:0010"),
                                 Afterwards::kNew,
                                 Afterwards::kOld};

class NoticeFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NoticeFailureTest, ReportsAndLeavesTheFilesAsTheyStand) { RunFailure(GetParam()); }

// In MissingDirectoryOldNotices the old files lie in the working directory, so a program that fell
// back to it would overwrite them. For NineCharacters the listing check in RunFailure matters
// most: a name cut to eight characters would leave ABCDEFGH.ANS, which the checks of PAGE.ANS and
// PAGE.BBS cannot see.
INSTANTIATE_TEST_SUITE_P(
    Opens, NoticeFailureTest,
    ::testing::Values(kReadOnlyAnsi, kReadOnlyPlain,
                      FailureCase{"MissingDirectory",
                                  {"STATUS", "nodir/page"},
                                  false,
                                  false,
                                  false,
                                  false,
                                  ReportText("Path not found", "0030:0010"),
                                  Afterwards::kMissing,
                                  Afterwards::kMissing},
                      FailureCase{"MissingDirectoryOldNotices",
                                  {"STATUS", "nodir/page"},
                                  true,
                                  false,
                                  true,
                                  false,
                                  ReportText("Path not found", "0030:0010"),
                                  Afterwards::kOld,
                                  Afterwards::kOld},
                      FailureCase{"NineCharacters",
                                  {"STATUS", "abcdefghi"},
                                  false,
                                  false,
                                  false,
                                  false,
                                  ReportText("Bad file name", "0030:0010"),
                                  Afterwards::kMissing,
                                  Afterwards::kMissing},
                      // The tail "STATUS ": the names become ".ans" and ".bbs".
                      FailureCase{"EmptyBaseName",
                                  {"STATUS", ""},
                                  true,
                                  false,
                                  true,
                                  false,
                                  ReportText("Bad file name", "0030:0010"),
                                  Afterwards::kOld,
                                  Afterwards::kOld},
                      FailureCase{"TrailingSeparator",
                                  {"STATUS", "page/"},
                                  false,
                                  false,
                                  false,
                                  false,
                                  ReportText("Bad file name", "0030:0010"),
                                  Afterwards::kMissing,
                                  Afterwards::kMissing}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
