// The real program's command line, one table: the arguments are joined
// with single blanks into the command tail, normalised and split at the
// first blank. Each case runs in a fresh directory that holds two status
// files, and checks standard output byte for byte, the exit code, an empty
// standard error and every file of the directory afterwards. The command
// lines every host runs alike (no names, one name, a missing status file)
// are rows of the behaviour table (table/behaviour_table_test.cpp).
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using expected::AnsiNotice;
using expected::kBellOffMessage;
using expected::kBellOnMessage;
using expected::PlainNotice;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::TempDir;

const std::string kFirst = expected::ConsoleLine(expected::kBothFilesComplaint);
const std::string kSecond = expected::ConsoleLine(expected::kExtensionComplaint);
using expected::ReportText;

// Bytes 115 and 116 are 00 01: the page bell is on.
const std::string kStatusName = "status.dat";
const std::string kStatusBellOn = expected::BellOnRecord();
// A name with code-page-437 letters (82 e-acute, E9 Theta), bell off.
const std::string kHighStatusName = "\x82t\xe9.dat";
const std::string kStatusBellOff = expected::BellOffRecord();

// A pair of notices the run leaves: the base name as it reaches the file
// system, and the message they carry.
struct Notices {
  std::string base;
  std::string message;
};

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string output;                    // standard output, byte for byte
  std::vector<Notices> notices;          // empty: no file is created
  const char* not_on_windows = nullptr;  // why the Windows program cannot take it
};

constexpr char kNoHighBytesOnWindows[] =
    "Windows takes a command line as Unicode text, so bytes 80 to FF of an argument list do "
    "not reach the program, nor name a file, as the same bytes";

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

using Directory = std::map<std::string, std::string>;

Directory ReadDirectory(const TempDir& dir) {
  Directory files;
  for (const std::string& name : testing_support::ListDirectory(dir.path())) {
    files[name] = testing_support::ReadFile(dir.File(name));
  }
  return files;
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
 protected:
  void SetUp() override {
    before_[kStatusName] = kStatusBellOn;
    before_[kHighStatusName] = kStatusBellOff;
    for (const auto& [name, bytes] : before_) testing_support::WriteFile(dir_.File(name), bytes);
  }

  TempDir dir_;
  Directory before_;
};

TEST_P(CommandLineTest, RunsAsTheTailSays) {
  const CommandLineCase& c = GetParam();
  if (c.not_on_windows != nullptr && testing_support::ProgramIsForWindows()) {
    GTEST_SKIP() << c.not_on_windows;
  }
  RunOptions options;
  options.working_directory = dir_.path();
  const auto result = RunProgram(c.arguments, options);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, c.output);
  EXPECT_EQ(result.standard_error, "");

  Directory expected = before_;
  for (const Notices& notices : c.notices) {
    expected[notices.base + ".ANS"] = AnsiNotice(notices.message);
    expected[notices.base + ".BBS"] = PlainNotice(notices.message);
  }
  EXPECT_EQ(ReadDirectory(dir_), expected);
}

const std::vector<Notices> kPageOn = {{"PAGE", kBellOnMessage}};

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CommandLineTest,
    ::testing::Values(
        // The first complaint: no blank in the normalised line.
        CommandLineCase{"EmptyArgument", {""}, kFirst, {}},
        CommandLineCase{"BlanksOnly", {" ", "", " "}, kFirst, {}},
        CommandLineCase{"OneNameWithDotGetsTheFirstComplaint", {"page.ans"}, kFirst, {}},
        CommandLineCase{"TabDoesNotSeparate", {"status.dat\tpage"}, kFirst, {}},
        CommandLineCase{"TabDoesNotSeparateBeforeADot", {"status.dat\tpage.ans"}, kFirst, {}},
        // Were the leading blanks kept, the first blank would split off an
        // empty status name and the dot would bring the second complaint.
        CommandLineCase{"LeadingBlanksAreDropped", {"   status.dat"}, kFirst, {}},
        CommandLineCase{"CarriageReturnEndsTheLine", {"status.dat\r", "page"}, kFirst, {}},
        // The second complaint: a dot anywhere in the notice base name.
        CommandLineCase{"Extension", {"status.dat", "page.ans"}, kSecond, {}},
        CommandLineCase{"DotInADirectory", {"status.dat", "txt.d/page"}, kSecond, {}},
        CommandLineCase{"CurrentDirectory", {"status.dat", "./page"}, kSecond, {}},
        CommandLineCase{"ParentDirectory", {"status.dat", "..\\page"}, kSecond, {}},
        CommandLineCase{"DotAfterTwoBlanks", {"status.dat", "", "x.y"}, kSecond, {}},
        CommandLineCase{"DotInTheThirdWord", {"a", "b", "c.d"}, kSecond, {}},
        CommandLineCase{"DotAfterTheTrailingBlank", {"status.dat", "page", ".x"}, kSecond, {}},
        // Both tests pass: the run reads the status file and writes the
        // notices under the names exactly as split.
        CommandLineCase{"TwoNames", {"status.dat", "page"}, "", kPageOn},
        CommandLineCase{"TwoNamesInOneArgument", {"status.dat page"}, "", kPageOn},
        CommandLineCase{"MixedCase", {"StAtUs.DaT", "pAgE"}, "", kPageOn},
        CommandLineCase{
            "LeadingBlanksBeforeTwoNames", {"", " ", "status.dat", "page"}, "", kPageOn},
        CommandLineCase{"CarriageReturnHidesTheRest", {"status.dat page\r.ans"}, "", kPageOn},
        CommandLineCase{"TwoBlanks", {"status.dat", "", "page"}, "", {{" PAGE", kBellOnMessage}}},
        // Blanks at the end of a name part are padding, as in a DOS
        // directory entry: the notices are PAGE.ANS and PAGE.BBS.
        CommandLineCase{"TrailingBlank", {"status.dat", "page "}, "", kPageOn},
        CommandLineCase{"TrailingEmptyArgument", {"status.dat", "page", ""}, "", kPageOn},
        CommandLineCase{"TrailingBlanks", {"status.dat", "page", "", ""}, "", kPageOn},
        CommandLineCase{
            "InnerBlankKept", {"status.dat", "my", "pg", ""}, "", {{"MY PG", kBellOnMessage}}},
        CommandLineCase{
            "ThreeWords", {"status.dat", "my", "page"}, "", {{"MY PAGE", kBellOnMessage}}},
        CommandLineCase{"HighBytesInTheStatusName",
                        {kHighStatusName, "page"},
                        "",
                        {{"PAGE", kBellOffMessage}},
                        kNoHighBytesOnWindows},
        CommandLineCase{"HighBytesInTheNoticeName",
                        {"status.dat", "p\x8e\x99\xe9x"},
                        "",
                        {{"P\x8e\x99\xe9X", kBellOnMessage}},
                        kNoHighBytesOnWindows},
        // Both tests pass and a later step refuses the name.
        CommandLineCase{"TabBeforeTheFirstName",
                        {"\tstatus.dat", "page"},
                        ReportText("Bad file name", "0020:0010"),
                        {}},
        CommandLineCase{
            "OneNameAndABlank", {"status.dat", ""}, ReportText("Bad file name", "0030:0010"), {}},
        // A notice base name of blanks only is padding only: as an empty one.
        CommandLineCase{"OneNameAndTwoBlanks",
                        {"status.dat", "", ""},
                        ReportText("Bad file name", "0030:0010"),
                        {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
