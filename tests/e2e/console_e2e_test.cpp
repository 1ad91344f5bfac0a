// The real program's console: the fatal error report on redirected output,
// the pause prompt on a real pseudo-terminal, the interrupt key, output
// that cannot be written, and the devices CON and NUL as notice base name.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using expected::AnsiNotice;
using expected::kBellOnMessage;
using expected::PlainNotice;
using testing_support::AsShownByTerminal;
using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::SameTerminalSettings;
using testing_support::TempDir;

// Error 53 at the open of the status file.
const std::string kMissingStatusReport = expected::Report(53, "0020:0010");
const std::string kPrompt = expected::kPausePrompt;
const std::string kLineEnd = expected::kLineEnd;

const std::vector<std::string> kMissingStatus = {"missing.dat", "page"};

const std::string kStatusBellOn = expected::BellOnRecord();

void ExpectCleanExit(const RunResult& result) {
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0);
}

// --- The report on redirected output -------------------------------------

struct RedirectedReportCase {
  const char* name;
  bool to_file;  // else a pipe
};

void PrintTo(const RedirectedReportCase& c, std::ostream* os) { *os << c.name; }

class RedirectedReportTest : public ::testing::TestWithParam<RedirectedReportCase> {};

TEST_P(RedirectedReportTest, WritesExactlyTheReport) {
  TempDir dir;
  TempDir out_dir;
  RunOptions options;
  options.working_directory = dir.path();
  if (GetParam().to_file) options.standard_output_file = out_dir.File("out");
  const RunResult result = RunProgram(kMissingStatus, options);
  ExpectCleanExit(result);
  const std::string written =
      GetParam().to_file ? testing_support::ReadFile(out_dir.File("out")) : result.standard_output;
  EXPECT_EQ(written, kMissingStatusReport);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_TRUE(testing_support::ListDirectory(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Report, RedirectedReportTest,
                         ::testing::Values(RedirectedReportCase{"File", true},
                                           RedirectedReportCase{"Pipe", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The pause prompt on a terminal --------------------------------------

// Ends the wait with the key and checks the end of the run: exit code 0,
// the prompt's line ended, the terminal as it was.
void PressAndFinish(PtyRun& run, const std::string& key, const std::string& shown_before) {
  run.Type(key);
  const RunResult result = run.Finish();
  ExpectCleanExit(result);
  EXPECT_EQ(result.standard_output,
            shown_before + AsShownByTerminal(kMissingStatusReport + kPrompt + kLineEnd));
  EXPECT_TRUE(SameTerminalSettings(run.CurrentSettings(), run.settings_before()));
}

class TerminalPausePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing_support::WhyNoTerminalConsole(); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
  PtyOptions Options() const {
    PtyOptions options;
    options.working_directory = dir_.path();
    return options;
  }

  TempDir dir_;
};

TEST_F(TerminalPausePromptTest, KeysTypedBeforeThePromptAreDiscarded) {
  // A whole line and a part of one, echoed by the terminal as typed.
  PtyOptions options = Options();
  options.typed_ahead = "yes\rno";
  options.typed_ahead_echo = "yes\r\nno";
  PtyRun run(kMissingStatus, options);
  // Were a key still waiting, the read would take it at once and the
  // program would never be seen waiting.
  ASSERT_TRUE(run.WaitUntilWaitingForKey()) << run.output();
  PressAndFinish(run, " ", options.typed_ahead_echo);
}

TEST_F(TerminalPausePromptTest, InterruptSignalDoesNotStopTheWait) {
  PtyRun run(kMissingStatus, Options());
  ASSERT_TRUE(run.WaitUntilWaitingForKey()) << run.output();
  ASSERT_EQ(kill(run.pid(), SIGINT), 0);
  // Neither killed nor woken: still waiting for its key.
  ASSERT_TRUE(run.WaitUntilWaitingForKey()) << run.output();
  PressAndFinish(run, "k", "");
}

TEST_F(TerminalPausePromptTest, NoPromptWhenStandardInputIsRedirected) {
  PtyOptions options = Options();
  options.standard_input = "/dev/null";
  PtyRun run(kMissingStatus, options);
  const RunResult result = run.Finish();
  ExpectCleanExit(result);
  EXPECT_EQ(result.standard_output, AsShownByTerminal(kMissingStatusReport));
  EXPECT_TRUE(SameTerminalSettings(run.CurrentSettings(), run.settings_before()));
}

TEST_F(TerminalPausePromptTest, NoPromptWhenStandardOutputIsRedirected) {
  TempDir out_dir;
  PtyOptions options = Options();
  options.standard_output = out_dir.File("out");
  PtyRun run(kMissingStatus, options);
  const RunResult result = run.Finish();
  ExpectCleanExit(result);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(testing_support::ReadFile(out_dir.File("out")), kMissingStatusReport);
  EXPECT_TRUE(SameTerminalSettings(run.CurrentSettings(), run.settings_before()));
}

// Any key ends the wait, the terminal's special characters included:
// none of them is taken by the terminal, and none is echoed.
struct KeyCase {
  const char* name;
  std::string key;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class PromptKeyTest : public TerminalPausePromptTest,
                      public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PromptKeyTest, EndsTheWait) {
  PtyRun run(kMissingStatus, Options());
  ASSERT_TRUE(run.WaitUntilWaitingForKey()) << run.output();
  EXPECT_EQ(run.output(), AsShownByTerminal(kMissingStatusReport + kPrompt));
  PressAndFinish(run, GetParam().key, "");
}

INSTANTIATE_TEST_SUITE_P(Keys, PromptKeyTest,
                         ::testing::Values(KeyCase{"Letter", "k"}, KeyCase{"Enter", "\r"},
                                           KeyCase{"ControlC", "\x03"},
                                           KeyCase{"ControlBackslash", "\x1c"},
                                           KeyCase{"ControlZ", "\x1a"}, KeyCase{"ControlD", "\x04"},
                                           KeyCase{"ControlS", "\x13"},
                                           KeyCase{"ControlQ", "\x11"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Output that cannot be written ---------------------------------------

struct UnwritableOutputCase {
  const char* name;
  std::vector<std::string> arguments;
  bool closed_pipe;  // else /dev/full
};

void PrintTo(const UnwritableOutputCase& c, std::ostream* os) { *os << c.name; }

class UnwritableOutputTest : public ::testing::TestWithParam<UnwritableOutputCase> {};

TEST_P(UnwritableOutputTest, StillEndsWithExitCodeZero) {
  TempDir dir;
  RunOptions options;
  options.working_directory = dir.path();
  if (GetParam().closed_pipe) {
    options.close_standard_output_pipe = true;
  } else {
    options.standard_output_file = "/dev/full";
  }
  const RunResult result = RunProgram(GetParam().arguments, options);
  ExpectCleanExit(result);
  EXPECT_EQ(result.standard_error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Output, UnwritableOutputTest,
    ::testing::Values(UnwritableOutputCase{"ComplaintToClosedPipe", {"status.dat"}, true},
                      UnwritableOutputCase{"ReportToClosedPipe", kMissingStatus, true},
                      UnwritableOutputCase{"ComplaintToFullDevice", {"status.dat"}, false},
                      UnwritableOutputCase{"ReportToFullDevice", kMissingStatus, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- CON and NUL as the notice base name ---------------------------------

struct DeviceNoticeCase {
  const char* name;
  std::string base;
  bool output_redirected;  // standard output a file, the terminal only through CON
  bool shows_notices;      // CON: both notices on the terminal; NUL: nothing
};

void PrintTo(const DeviceNoticeCase& c, std::ostream* os) { *os << c.name; }

class DeviceNoticeTest : public ::testing::TestWithParam<DeviceNoticeCase> {};

TEST_P(DeviceNoticeTest, WritesToTheDeviceOnly) {
  const DeviceNoticeCase& c = GetParam();
  // CON shows the notices on the program's console.
  if (const std::string why = testing_support::WhyNoTerminalConsole();
      c.shows_notices && !why.empty()) {
    GTEST_SKIP() << why;
  }
  TempDir dir;
  TempDir out_dir;
  testing_support::WriteFile(dir.File("status.dat"), kStatusBellOn);
  PtyOptions options;
  options.working_directory = dir.path();
  if (c.output_redirected) options.standard_output = out_dir.File("out");
  PtyRun run({"status.dat", c.base}, options);
  // Output processing is on, so 0D 0A arrive unchanged only when the
  // program switches it off while it writes the notices.
  ASSERT_NE(run.settings_before().c_oflag & OPOST, 0U);
  ASSERT_NE(run.settings_before().c_oflag & ONLCR, 0U);

  const RunResult result = run.Finish();
  ExpectCleanExit(result);
  const std::string expected =
      c.shows_notices ? AnsiNotice(kBellOnMessage) + PlainNotice(kBellOnMessage) : "";
  EXPECT_EQ(result.standard_output, expected);
  EXPECT_TRUE(SameTerminalSettings(run.CurrentSettings(), run.settings_before()));
  if (c.output_redirected) {
    EXPECT_EQ(testing_support::ReadFile(out_dir.File("out")), "");
  }
  EXPECT_EQ(testing_support::ListDirectory(dir.path()), std::vector<std::string>{"status.dat"});
  EXPECT_EQ(testing_support::ReadFile(dir.File("status.dat")), kStatusBellOn);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceNoticeTest,
    ::testing::Values(DeviceNoticeCase{"Con", "con", false, true},
                      DeviceNoticeCase{"ConWithOutputRedirected", "CON", true, true},
                      DeviceNoticeCase{"Nul", "nul", false, false},
                      DeviceNoticeCase{"NulWithOutputRedirected", "NUL", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
