// The two ends of a run on the fake host: the fatal error report piece by
// piece with the message look-up and the call site, the pause prompt only
// when both standard handles are the console, the close-down actions before
// the settings are given back, and exit code 0 on every way out.
#include "runtime/termination.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "fake_host.h"
#include "notice/run_sequence.h"
#include "runtime/file_channel.h"

namespace {

constexpr CallSite kSite{0x0A1B, 0x00C2};
// The text form of kSite: 0x0A1B and 0x00C2 each padded to four upper-case digits. The two
// constants must change together, since the tests below pass kSite in and look for kAddress in the
// output.
constexpr const char* kAddress = "0A1B:00C2";
const std::string kPrompt = expected::kPausePrompt;

// --- The report and the message table -------------------------------------

class ReportMessageTest : public ::testing::TestWithParam<int> {};

// Every error number of the message table, and some without a message.
TEST_P(ReportMessageTest, PrintsTheMessageAndTheCallSite) {
  fake::Reset();
  // The lambda captures nothing: GetParam is a static member of the fixture's base and kSite is a
  // constant at namespace scope.
  EXPECT_EQ(fake::RunToEnd([] { ReportFatalError(GetParam(), kSite); }), 0);
  EXPECT_EQ(fake::Host().standard_output, expected::Report(GetParam(), kAddress));
}

INSTANTIATE_TEST_SUITE_P(Numbers, ReportMessageTest,
                         ::testing::Values(5, 7, 14, 24, 25, 27, 52, 53, 55, 57, 61, 62, 64, 67, 68,
                                           70, 71, 72, 75, 76, 1, 6, 54, 255),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in a parameter
                           // name, so the number gets a letter in front: 53 becomes E53. The names
                           // must also differ, so no number may stand twice in the list.
                           std::string name = "E";
                           name += std::to_string(info.param);
                           return name;
                         });

struct AddressCase {
  const char* name;
  CallSite site;
  const char* address;
};

// GoogleTest finds this by argument-dependent look-up and prints the case's name in a failure
// instead of its raw bytes. It has to stay in the namespace of AddressCase to be found.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class CallSiteTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(CallSiteTest, FourUpperCaseDigitsEach) {
  fake::Reset();
  // The number is fixed at 61, so the message stays the same and the cases differ only in the
  // address.
  EXPECT_EQ(fake::RunToEnd([] { ReportFatalError(61, GetParam().site); }), 0);
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText("Disk full", GetParam().address));
}

// Zeros at the front and at the end are both covered: {0x00AB, 0x0C0D} must give 00AB:0C0D, which
// a conversion without padding would shorten to AB:C0D.
INSTANTIATE_TEST_SUITE_P(
    Sites, CallSiteTest,
    ::testing::Values(AddressCase{"Zeros", {0x0000, 0x0000}, "0000:0000"},
                      AddressCase{"LeadingZeros", {0x00AB, 0x0C0D}, "00AB:0C0D"},
                      AddressCase{"SingleDigits", {0x000F, 0x0001}, "000F:0001"},
                      AddressCase{"AllDigitValues", {0x1234, 0xABCD}, "1234:ABCD"},
                      AddressCase{"TrailingZeros", {0xA000, 0x0E00}, "A000:0E00"},
                      AddressCase{"Highest", {0xFFFF, 0xFFFF}, "FFFF:FFFF"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The pause prompt ------------------------------------------------------

struct ConsoleCase {
  const char* name;
  bool input_is_console;
  bool output_is_console;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class PausePromptTest : public ::testing::TestWithParam<ConsoleCase> {};

// The four cases are the four combinations of the two flags, so a prompt that depended on one
// handle alone would fail in OutputOnly or InputOnly.
TEST_P(PausePromptTest, OnlyWhenBothHandlesAreTheConsole) {
  const ConsoleCase& c = GetParam();
  fake::Reset();
  fake::Host().input_is_console = c.input_is_console;
  fake::Host().output_is_console = c.output_is_console;
  bool input_flag = false;
  bool output_flag = false;
  EXPECT_EQ(fake::RunToEnd([&] {
              // The flags are read inside the run and before the report, because nothing after
              // ReportFatalError is reached. They leave the lambda through the captured
              // references.
              input_flag = StandardInputIsConsole();
              output_flag = StandardOutputIsConsole();
              ReportFatalError(53, kSite);
            }),
            0);
  EXPECT_EQ(input_flag, c.input_is_console);
  EXPECT_EQ(output_flag, c.output_is_console);
  const std::string report = expected::ReportText("File not found", kAddress);
  const fake::FakeHost& h = fake::Host();
  if (c.input_is_console && c.output_is_console) {
    EXPECT_EQ(h.standard_output, report + kPrompt + "\r\n");
    EXPECT_EQ(h.typed_ahead_discards, 1);
    EXPECT_EQ(h.keys_read, 1);
    // The prompt stands before keys typed ahead are discarded; the key is
    // read after that, and the line end follows the key.
    ASSERT_EQ(h.requests.size(), 2U);
    EXPECT_EQ(h.requests[0].service, "discard");
    // The same output length in both requests shows that nothing was printed between the discard
    // and the key. The length leaves out the final line end, which therefore came later.
    EXPECT_EQ(h.requests[0].output_length, report.size() + kPrompt.size());
    EXPECT_EQ(h.requests[1].service, "key");
    EXPECT_EQ(h.requests[1].output_length, report.size() + kPrompt.size());
  } else {
    EXPECT_EQ(h.standard_output, report);
    EXPECT_EQ(h.typed_ahead_discards, 0);
    EXPECT_EQ(h.keys_read, 0);
    EXPECT_TRUE(h.requests.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, PausePromptTest,
                         ::testing::Values(ConsoleCase{"Both", true, true},
                                           ConsoleCase{"OutputOnly", false, true},
                                           ConsoleCase{"InputOnly", true, false},
                                           ConsoleCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Every way out ---------------------------------------------------------

struct Snapshot {
  std::string action;
  bool break_checking_off;
  bool device_errors_taken;
  std::string output;
  int keys_read;
};

// The close-down actions take no arguments and return nothing, so they leave what they saw here
// for the test to check after the run.
std::vector<Snapshot> snapshots;

// Copies the host's state at the moment the action runs. Looking at the host after the run would
// show the settings already given back and the prompt already printed.
void Take(const char* action) {
  const fake::FakeHost& h = fake::Host();
  snapshots.push_back(
      {action, h.break_checking_off, h.device_errors_taken, h.standard_output, h.keys_read});
}
void FirstAction() { Take("first"); }
void SecondAction() { Take("second"); }

// Picks the call that ends the run in the switch of WayOutTest.
enum class Way { kEndRun, kReport, kUsageComplaint, kFailedOpen };

struct WayCase {
  const char* name;
  Way way;
  std::string output;  // what the run prints before its close-down
};

void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class WayOutTest : public ::testing::TestWithParam<WayCase> {};

// Both console flags are set, so a report ends with the pause prompt; the
// normal end and a usage complaint never prompt.
TEST_P(WayOutTest, ClosesDownThenGivesBack) {
  const WayCase& c = GetParam();
  fake::Reset();
  // The vector outlives a single case, so without this a second case in the same process would
  // find four snapshots instead of two.
  snapshots.clear();
  fake::Host().input_is_console = true;
  fake::Host().output_is_console = true;
  bool taken_over = false;
  const int exit_code = fake::RunToEnd([&] {
    RegisterCloseDownAction(FirstAction);
    RegisterCloseDownAction(SecondAction);
    // Noted during the run, since both settings are expected to be off again once it has ended.
    taken_over = fake::Host().break_checking_off && fake::Host().device_errors_taken;
    EXPECT_EQ(fake::Host().standard_output, "");  // StartRun prints nothing
    // The cases need no break: each call ends the run, so control never reaches the next label.
    switch (c.way) {
      case Way::kEndRun:
        EndRun();
      case Way::kReport:
        ReportFatalError(70, kSite);
      case Way::kUsageComplaint:
        // Only one file name is given, which is expected to bring kBothFilesComplaint.
        RunSequence("status.dat");
      case Way::kFailedOpen:
        // The test sets up no file of this name, so the open fails and is reported as File not
        // found with the address of kSite.
        OpenForReading("MISSING", kSite);
    }
  });
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(taken_over);
  // An assertion that stops the test, because the next lines index both elements.
  ASSERT_EQ(snapshots.size(), 2U);
  EXPECT_EQ(snapshots[0].action, "first");
  EXPECT_EQ(snapshots[1].action, "second");
  // Each action must see the settings still taken and the message already printed, but no prompt
  // and no key read. For a report this fixes the order: message, first action, second action,
  // prompt, key.
  for (const Snapshot& s : snapshots) {
    EXPECT_TRUE(s.break_checking_off) << s.action;
    EXPECT_TRUE(s.device_errors_taken) << s.action;
    EXPECT_EQ(s.output, c.output) << s.action;
    EXPECT_EQ(s.keys_read, 0) << s.action;
  }
  const fake::FakeHost& h = fake::Host();
  EXPECT_FALSE(h.break_checking_off);
  EXPECT_FALSE(h.device_errors_taken);
  // A failed open goes through the fatal error report too, so these two ways expect one key read
  // and the prompt after the message.
  const bool reported = c.way == Way::kReport || c.way == Way::kFailedOpen;
  EXPECT_EQ(h.keys_read, reported ? 1 : 0);
  EXPECT_EQ(h.standard_output, reported ? c.output + kPrompt + "\r\n" : c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WayOutTest,
    ::testing::Values(WayCase{"NormalEnd", Way::kEndRun, ""},
                      WayCase{"FatalErrorReport", Way::kReport,
                              expected::ReportText("Permission denied", kAddress)},
                      WayCase{"UsageComplaint", Way::kUsageComplaint,
                              expected::ConsoleLine(expected::kBothFilesComplaint)},
                      WayCase{"FailedOpen", Way::kFailedOpen,
                              expected::ReportText("File not found", kAddress)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Console text ----------------------------------------------------------

TEST(WriteConsoleLineTest, BytesUnchangedThenLineEnd) {
  fake::Reset();
  // The explicit length 6 covers a, tab, Z and the bytes 1B, 80 and FF; with 600 letters after
  // them the text is 606 bytes. Control bytes, bytes above 7F and a long line must all come out
  // unaltered.
  const std::string text = std::string("a\tZ\x1B\x80\xFF", 6) + std::string(600, 'x');
  EXPECT_EQ(fake::RunToEnd([&] {
              WriteConsoleLine(text);
              WriteConsoleLine("");
            }),
            0);
  // The first line end closes the text and the second is the whole of the empty line, so 610 bytes
  // are expected.
  EXPECT_EQ(fake::Host().standard_output, text + "\r\n\r\n");
}

}  // namespace
