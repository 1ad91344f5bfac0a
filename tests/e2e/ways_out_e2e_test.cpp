// The real program on a pseudo-terminal, ended in the ways a terminal
// session ends it: SIGTERM and SIGHUP at the pause prompt, the quit key
// and SIGQUIT, SIGTERM while a write to CON is held by Ctrl-S, and CON
// read as the status file in binary mode, SIGTERM and SIGHUP there; and
// stopped and continued as a job, in the foreground and in the background.
// After each the terminal holds the settings it had before the run; a run
// ended in the background leaves it as the shell set it. Also: the prompt
// on a terminal that is not the controlling one, a caller that ignores
// SIGHUP, and SIGTERM just after CON's settings changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using expected::AnsiNotice;
using expected::PlainNotice;
using testing_support::Describe;
using testing_support::FindOnPath;
using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::SameTerminalSettings;
using testing_support::TempDir;
using testing_support::WriteFile;

std::string StatusRecord() { return std::string(114, 'S') + std::string("\x00\x01", 2) + "ss"; }

// The process's state letter in /proc (S: asleep), or 0 when it is gone.
char StateOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return 0;
  return stat[close_paren + 2];
}

// Waits until the program has slept for a while: blocked in a read of the
// terminal or in a write that Ctrl-S holds.
bool WaitUntilAsleep(const PtyRun& run, int timeout_ms = 10000) {
  int asleep_looks = 0;
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    const char state = StateOf(run.pid());
    if (state == 0 || state == 'Z') return false;
    asleep_looks = state == 'S' ? asleep_looks + 1 : 0;
    if (asleep_looks >= 10) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Waits until the terminal of that master side is out of canonical mode.
bool WaitUntilNotCanonical(int master, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 2) {
    termios now = {};
    if (tcgetattr(master, &now) == 0 && (now.c_lflag & ICANON) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void ExpectSettingsAsBefore(const PtyRun& run) {
  EXPECT_TRUE(SameTerminalSettings(run.settings_before(), run.CurrentSettings()))
      << "the terminal was left with other settings";
}

// A missing status file on a terminal: the report, then the prompt waits.
class PromptSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing_support::WhyNoTerminalConsole(); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
  void StartAtPrompt() {
    run_ = std::make_unique<PtyRun>(std::vector<std::string>{"missing.dat", "page"}, dir_.path());
    ASSERT_TRUE(run_->WaitUntilWaitingForKey()) << run_->output();
    ASSERT_NE(run_->output().find("Hit any key to return to system"), std::string::npos);
  }
  // The run still waits at the prompt: a key ends it, with the terminal given back.
  void ExpectAKeyToEndTheWait(const char* why) {
    ASSERT_TRUE(WaitUntilAsleep(*run_)) << why;
    run_->Type("x");
    const RunResult result = run_->Finish();
    EXPECT_TRUE(result.exited) << Describe(result);
    EXPECT_EQ(result.exit_code, 0);
    ExpectSettingsAsBefore(*run_);
  }
  TempDir dir_;
  std::unique_ptr<PtyRun> run_;
};

TEST_F(PromptSignalTest, TerminateGivesTheTerminalBackAndEndsBySignal) {
  StartAtPrompt();
  ASSERT_EQ(kill(run_->pid(), SIGTERM), 0);
  const RunResult result = run_->Finish();
  EXPECT_FALSE(result.exited) << Describe(result);
  EXPECT_EQ(result.signal, SIGTERM);
  ExpectSettingsAsBefore(*run_);
}

TEST_F(PromptSignalTest, HangUpIsTheEndOfInput) {
  StartAtPrompt();
  ASSERT_EQ(kill(run_->pid(), SIGHUP), 0);
  const RunResult result = run_->Finish();
  EXPECT_TRUE(result.exited) << Describe(result);
  EXPECT_EQ(result.exit_code, 0);
  ExpectSettingsAsBefore(*run_);
}

TEST_F(PromptSignalTest, QuitSignalIsShieldedLikeTheInterrupt) {
  StartAtPrompt();
  ASSERT_EQ(kill(run_->pid(), SIGQUIT), 0);
  ASSERT_EQ(kill(run_->pid(), SIGINT), 0);
  ExpectAKeyToEndTheWait("the run ended on the signal");
}

// Standard input a terminal of its own that is not the controlling one (a
// second pseudo-terminal): the prompt's settings on it are given back at
// SIGTERM, though no foreground process group can be asked of it.
TEST_F(PromptSignalTest, TerminateGivesBackATerminalThatIsNotTheControllingOne) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  char name[64] = {};
  ASSERT_EQ(ttyname_r(slave, name, sizeof name), 0);
  termios before = {};
  ASSERT_EQ(tcgetattr(master, &before), 0);
  PtyOptions options;
  options.working_directory = dir_.path();
  options.standard_input = name;
  run_ = std::make_unique<PtyRun>(std::vector<std::string>{"missing.dat", "page"}, options);
  ASSERT_TRUE(WaitUntilNotCanonical(master)) << "the prompt never took the terminal";
  ASSERT_TRUE(WaitUntilAsleep(*run_));

  ASSERT_EQ(kill(run_->pid(), SIGTERM), 0);
  const RunResult result = run_->Finish();

  EXPECT_EQ(result.signal, SIGTERM) << Describe(result);
  termios after = {};
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_TRUE(SameTerminalSettings(before, after)) << "the terminal was left with other settings";
  ExpectSettingsAsBefore(*run_);
  close(slave);
  close(master);
}

// A caller that ignores SIGHUP (nohup) keeps it ignored: the prompt goes on
// waiting, and a key ends it.
TEST_F(PromptSignalTest, IgnoredHangUpLeavesThePromptWaiting) {
  PtyOptions options;
  options.working_directory = dir_.path();
  options.wrapper = {"/bin/sh", "-c", "trap '' HUP && exec \"$0\" \"$@\""};
  run_ = std::make_unique<PtyRun>(std::vector<std::string>{"missing.dat", "page"}, options);
  ASSERT_TRUE(run_->WaitUntilWaitingForKey()) << run_->output();

  ASSERT_EQ(kill(run_->pid(), SIGHUP), 0);

  ExpectAKeyToEndTheWait("the hang-up ended the wait");
}

// The notices written to CON while Ctrl-S holds the terminal's output.
class HeldWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing_support::WhyNoTerminalConsole(); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
  void StartHeld() {
    WriteFile(dir_.File("STATUS.DAT"), StatusRecord());
    PtyOptions options;
    options.working_directory = dir_.path();
    options.typed_ahead = std::string(1, '\x13');  // Ctrl-S: the terminal holds all output
    run_ = std::make_unique<PtyRun>(std::vector<std::string>{"status.dat", "con"}, options);
    ASSERT_TRUE(WaitUntilAsleep(*run_)) << "the program did not wait on its write";
  }
  TempDir dir_;
  std::unique_ptr<PtyRun> run_;
};

// The quit key sends SIGQUIT to the run, and the terminal lets the held
// output go on (as it does for every signal key).
TEST_F(HeldWriteTest, QuitKeyDoesNotEndTheRun) {
  StartHeld();
  run_->Type("\x1c");  // Ctrl-\, the quit key
  run_->Type("\x11");  // Ctrl-Q, should the output still be held
  const RunResult result = run_->Finish();
  EXPECT_TRUE(result.exited) << Describe(result);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(run_->output().find("Press ENTER to continue.@OK@"), std::string::npos);
  ExpectSettingsAsBefore(*run_);
}

TEST_F(HeldWriteTest, TerminateGivesTheTerminalBack) {
  StartHeld();
  ASSERT_EQ(kill(run_->pid(), SIGTERM), 0);
  run_->Type("\x11");
  const RunResult result = run_->Finish();
  EXPECT_FALSE(result.exited) << Describe(result);
  EXPECT_EQ(result.signal, SIGTERM);
  ExpectSettingsAsBefore(*run_);
}

// CON as the status file is read in binary mode: each key as it is typed,
// not echoed, not edited (a backspace or a NUL is a byte like any other).
TEST(ConsoleStatusTest, ReadRawAndTerminalGivenBack) {
  if (const std::string why = testing_support::WhyNoTerminalConsole(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  TempDir dir;
  PtyRun run({"con", "page"}, dir.path());
  ASSERT_TRUE(WaitUntilAsleep(run)) << run.output();
  const termios during = run.CurrentSettings();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0U);
  // The record's 118 bytes, and one key more: the test for the end of the
  // data after the 118th character reads one.
  std::string record(113, 'S');
  record.push_back('\x7f');
  record.append(std::string("\x00\x01ssS", 5));
  run.Type(record);
  const RunResult result = run.Finish();
  EXPECT_TRUE(result.exited) << Describe(result);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(run.output().find('S'), std::string::npos) << "the keys were echoed";
  EXPECT_EQ(ReadFile(dir.File("PAGE.ANS")), AnsiNotice(expected::kBellOnMessage));
  EXPECT_EQ(ReadFile(dir.File("PAGE.BBS")), PlainNotice(expected::kBellOnMessage));
  ExpectSettingsAsBefore(run);
}

// SIGTERM and SIGHUP while CON is read end the run by the signal, with the
// terminal given back: the hang-up ends only the pause prompt's wait.
class EndWhileReadingTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (const std::string why = testing_support::WhyNoTerminalConsole(); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
};

TEST_P(EndWhileReadingTest, GivesTheTerminalBack) {
  TempDir dir;
  PtyRun run({"con", "page"}, dir.path());
  ASSERT_TRUE(WaitUntilAsleep(run)) << run.output();
  ASSERT_EQ(kill(run.pid(), GetParam()), 0);
  const RunResult result = run.Finish();
  EXPECT_EQ(result.signal, GetParam()) << Describe(result);
  ExpectSettingsAsBefore(run);
  EXPECT_EQ(testing_support::ListDirectory(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(ConsoleStatus, EndWhileReadingTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGTERM ? "Terminate" : "HangUp";
                         });

// A SIGTERM that comes just as CON's settings change, in the call that
// changes them (strace holds the run at that call's return), finds them
// kept already: the caller's come back.
TEST(ConsoleStatusTest, TerminateAtTheSettingsChangeGivesThemBack) {
  if (const std::string why = testing_support::WhyNoTerminalConsole(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string strace = FindOnPath("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is needed to hold the run in its settings change";
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  TempDir dir;
  PtyOptions options;
  options.working_directory = dir.path();
  // Each ioctl of the run returns after 300 ms.
  options.wrapper = {strace, "-qq",         "-o", dir.File("trace"),
                     "-e",   "trace=ioctl", "-e", "inject=ioctl:delay_exit=300000"};
  PtyRun run({"con", "page"}, options);
  ASSERT_TRUE(WaitUntilNotCanonical(run.master(), 20000)) << "CON's settings never changed";
  // The program, strace's child, is still in the call that changed them.
  const std::string children = ReadFile("/proc/" + std::to_string(run.pid()) + "/task/" +
                                        std::to_string(run.pid()) + "/children");
  const pid_t program = static_cast<pid_t>(std::strtol(children.c_str(), nullptr, 10));
  ASSERT_GT(program, 0) << children;

  ASSERT_EQ(kill(program, SIGTERM), 0);
  const RunResult result = run.Finish(20000);

  EXPECT_EQ(result.signal, SIGTERM) << Describe(result);
  ExpectSettingsAsBefore(run);
}

// --- Stop and continue ----------------------------------------------------

// Waits until the process is stopped (T in /proc).
bool WaitUntilStopped(const PtyRun& run, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    const char state = StateOf(run.pid());
    if (state == 'T') return true;
    if (state == 0 || state == 'Z') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits until the terminal holds the settings and the program sleeps.
bool WaitUntilSettingsAre(const PtyRun& run, const termios& settings, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    if (SameTerminalSettings(run.CurrentSettings(), settings) && StateOf(run.pid()) == 'S') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct StopCase {
  const char* name;
  int signal;
  bool at_prompt;  // else while CON is read as the status file
  int stops = 1;   // stopped and continued that many times in a row
  // Each time continued first in the background (`bg`): the shell keeps
  // the terminal, and the run's next read of it stops it again (SIGTTIN);
  // then brought to the foreground (`fg`) and continued once more.
  bool continued_in_background = false;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopTest : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    if (const std::string why = testing_support::WhyNoTerminalConsole(); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
};

// The run as a job of a shell, stopped where it has the terminal in its
// own settings. While it is stopped, the shell has the terminal, in the
// caller's settings (which the shell also sets itself, as after SIGSTOP,
// which no program sees); SIGCONT gives the run its settings again, and
// the wait goes on to its normal end.
TEST_P(StopTest, GivesTheTerminalBackUntilContinued) {
  const StopCase& c = GetParam();
  TempDir dir;
  PtyOptions options;
  options.working_directory = dir.path();
  options.as_job = true;
  PtyRun run(c.at_prompt ? std::vector<std::string>{"missing.dat", "page"}
                         : std::vector<std::string>{"con", "page"},
             options);
  if (c.at_prompt) {
    ASSERT_TRUE(run.WaitUntilWaitingForKey()) << run.output();
  } else {
    ASSERT_TRUE(WaitUntilAsleep(run)) << run.output();
  }
  const termios during = run.CurrentSettings();
  ASSERT_FALSE(SameTerminalSettings(during, run.settings_before()));

  for (int stop = 1; stop <= c.stops; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    ASSERT_EQ(kill(run.pid(), c.signal), 0);
    ASSERT_TRUE(WaitUntilStopped(run)) << "the run did not stop";
    if (c.signal != SIGSTOP) {
      EXPECT_TRUE(SameTerminalSettings(run.CurrentSettings(), run.settings_before()))
          << "stopped with the terminal in the run's settings";
    }
    ASSERT_EQ(tcsetattr(run.master(), TCSANOW, &run.settings_before()), 0);
    if (c.continued_in_background) {
      ASSERT_TRUE(run.GiveForegroundToShell());
      ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
      ASSERT_TRUE(WaitUntilStopped(run)) << "the run went on reading in the background";
      EXPECT_TRUE(SameTerminalSettings(run.CurrentSettings(), run.settings_before()))
          << "the run took its settings while in the background";
      ASSERT_TRUE(run.GiveForegroundToJob());
    }
    ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
    EXPECT_TRUE(WaitUntilSettingsAre(run, during)) << "continued without the run's settings";
  }

  std::string record(114, 'S');
  record.append(std::string("\x00\x01ssS", 5));
  run.Type(c.at_prompt ? "k" : record);
  const RunResult result = run.Finish();
  EXPECT_TRUE(result.exited) << Describe(result);
  EXPECT_EQ(result.exit_code, 0);
  if (c.at_prompt) {
    EXPECT_EQ(result.standard_output,
              testing_support::AsShownByTerminal(expected::Report(53, "0020:0010") +
                                                 expected::kPausePrompt + expected::kLineEnd));
  } else {
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(ReadFile(dir.File("PAGE.ANS")), AnsiNotice(expected::kBellOnMessage));
    EXPECT_EQ(ReadFile(dir.File("PAGE.BBS")), PlainNotice(expected::kBellOnMessage));
  }
  ExpectSettingsAsBefore(run);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopTest,
    ::testing::Values(
        StopCase{"PromptTerminalStop", SIGTSTP, true},
        StopCase{"PromptBackgroundRead", SIGTTIN, true},
        StopCase{"PromptBackgroundWrite", SIGTTOU, true},
        StopCase{"PromptStopSignal", SIGSTOP, true},
        StopCase{"ConReadTerminalStop", SIGTSTP, false},
        StopCase{"ConReadBackgroundRead", SIGTTIN, false},
        StopCase{"ConReadBackgroundWrite", SIGTTOU, false},
        StopCase{"ConReadStopSignal", SIGSTOP, false},
        StopCase{
            .name = "PromptTerminalStopTwice", .signal = SIGTSTP, .at_prompt = true, .stops = 2},
        StopCase{
            .name = "ConReadTerminalStopTwice", .signal = SIGTSTP, .at_prompt = false, .stops = 2},
        StopCase{.name = "PromptContinuedInBackground",
                 .signal = SIGTSTP,
                 .at_prompt = true,
                 .continued_in_background = true},
        StopCase{.name = "ConReadContinuedInBackground",
                 .signal = SIGTSTP,
                 .at_prompt = false,
                 .continued_in_background = true}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// SIGTERM at the pause prompt while the run is in the background: the
// shell has the terminal and has set its own settings, and the run ends by
// the signal without touching them (only the foreground may set them).
struct BackgroundEndCase {
  const char* name;
  // Stopped (SIGTSTP) and continued in the background first, where its read
  // of the terminal stops it again; else the shell takes the terminal
  // while the prompt waits.
  bool stopped_first = false;
};

void PrintTo(const BackgroundEndCase& c, std::ostream* os) { *os << c.name; }

class BackgroundEndTest : public ::testing::TestWithParam<BackgroundEndCase> {
 protected:
  void SetUp() override {
    if (const std::string why = testing_support::WhyNoTerminalConsole(); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
};

TEST_P(BackgroundEndTest, TerminateLeavesTheShellsSettings) {
  const BackgroundEndCase& c = GetParam();
  TempDir dir;
  PtyOptions options;
  options.working_directory = dir.path();
  options.as_job = true;
  PtyRun run({"missing.dat", "page"}, options);
  ASSERT_TRUE(run.WaitUntilWaitingForKey()) << run.output();
  ASSERT_FALSE(SameTerminalSettings(run.CurrentSettings(), run.settings_before()));
  if (c.stopped_first) {
    ASSERT_EQ(kill(run.pid(), SIGTSTP), 0);
    ASSERT_TRUE(WaitUntilStopped(run)) << "the run did not stop";
  }
  ASSERT_TRUE(run.GiveForegroundToShell());
  // The shell's own settings: neither the caller's nor the run's.
  termios shell = run.settings_before();
  shell.c_cc[VERASE] = shell.c_cc[VERASE] == '\b' ? '\x7f' : '\b';
  shell.c_lflag ^= ECHOCTL;
  ASSERT_EQ(tcsetattr(run.master(), TCSANOW, &shell), 0);
  if (c.stopped_first) {
    ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
    ASSERT_TRUE(WaitUntilStopped(run)) << "the run went on reading in the background";
  }
  ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
  // A stopped job sees the signal once continued, as a shell's kill does.
  if (c.stopped_first) {
    ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
  }
  const RunResult result = run.Finish();
  EXPECT_FALSE(result.exited) << Describe(result);
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_TRUE(SameTerminalSettings(run.CurrentSettings(), shell))
      << "the run changed the terminal's settings from the background";
}

INSTANTIATE_TEST_SUITE_P(Background, BackgroundEndTest,
                         ::testing::Values(BackgroundEndCase{.name = "WhileThePromptWaits"},
                                           BackgroundEndCase{.name = "AfterStopAndBackground",
                                                             .stopped_first = true}),
                         [](const ::testing::TestParamInfo<BackgroundEndCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
