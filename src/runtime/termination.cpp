/*
 * Holds the state of a run and takes it to its end. StartRun resets that state and takes over the
 * host settings; EndRun and ReportFatalError both run the registered close-down actions and then
 * leave through GiveBackAndExit, which undoes the settings. The stage in run_state tells a first
 * failure from one raised while a report is already under way.
 */
#include "runtime/termination.h"

#include <cstddef>

#include "platform/host.h"
#include "runtime/error_messages.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kModuleName = "GONGWISE";
constexpr std::string_view kPausePrompt = "Hit any key to return to system";
constexpr int kIdleOuterSteps = 200;
constexpr int kIdleInnerSteps = 1000;
constexpr std::size_t kMaxCloseDownActions = 4;

enum class Stage { kRunning, kEnding, kReporting };

struct RunState {
  bool input_is_console = false;
  bool output_is_console = false;
  int current_error_number = 0;
  Stage stage = Stage::kRunning;
  CloseDownAction actions[kMaxCloseDownActions] = {};
  std::size_t action_count = 0;
};

RunState run_state;

// Collects console text in a fixed buffer so that a line reaches standard
// output in one write and nothing is allocated on the way out.
struct ConsoleText {
  char bytes[256];
  std::size_t length = 0;

  void Append(std::string_view text) {
    for (char c : text) {
      // Text beyond 256 bytes goes out in several writes. The rest stays in the buffer until the
      // caller calls Flush.
      if (length == sizeof bytes) Flush();
      bytes[length++] = c;
    }
  }
  void AppendHex4(std::uint16_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    // Highest digit first: 0x0090 gives 0, 0, 9, 0, so leading zeros are kept.
    for (int shift = 12; shift >= 0; shift -= 4) {
      const char digit[1] = {kDigits[(value >> shift) & 0xF]};
      Append(std::string_view(digit, 1));
    }
  }
  void Flush() {
    host::WriteStandardOutput(std::string_view(bytes, length));
    length = 0;
  }
};

void RunCloseDownActions() {
  for (std::size_t i = 0; i < run_state.action_count; ++i) run_state.actions[i]();
}

void IdleBriefly() {
  // Volatile, so that the compiler must carry out all 200 times 1000 steps and cannot drop the
  // loop.
  volatile int steps = 0;
  for (int outer = 0; outer < kIdleOuterSteps; ++outer) {
    for (int inner = 0; inner < kIdleInnerSteps; ++inner) steps = steps + 1;
  }
}

void ShowPausePrompt() {
  ConsoleText prompt;
  prompt.Append(kLineEnd);
  prompt.Append(kPausePrompt);
  prompt.Flush();
  IdleBriefly();
  // Comes after the idle time, so that keys pressed before or during it do not answer the prompt.
  host::DiscardTypedAhead();
  host::ReadKeyWithoutEcho();
  WriteConsoleLine("");
}

[[noreturn]] void GiveBackAndExit() {
  host::RestoreBreakChecking();
  host::GiveBackDeviceErrors();
  host::EndProcess(0);
}

[[noreturn]] void FinishReport() {
  if (run_state.input_is_console && run_state.output_is_console) ShowPausePrompt();
  GiveBackAndExit();
}

}  // namespace

void StartRun() {
  // Clears the registered actions too, so actions have to be registered after this call.
  run_state = RunState{};
  host::TakeOverDeviceErrors();
  run_state.output_is_console = host::IsConsole(host::StandardHandle::kOutput);
  run_state.input_is_console = host::IsConsole(host::StandardHandle::kInput);
  host::SwitchBreakCheckingOff();
}

void RegisterCloseDownAction(CloseDownAction action) {
  if (run_state.action_count < kMaxCloseDownActions) {
    run_state.actions[run_state.action_count++] = action;
  }
}

void WriteConsoleLine(std::string_view text) {
  ConsoleText line;
  line.Append(text);
  line.Append(kLineEnd);
  line.Flush();
}

void EndRun() {
  run_state.current_error_number = 0;
  // Not kReporting: a failure in an action here still gets its full report. That report runs the
  // actions again from the first, so an action must bear a second call, as CloseChannel does once
  // the channel is released.
  run_state.stage = Stage::kEnding;
  RunCloseDownActions();
  GiveBackAndExit();
}

void ReportFatalError(int error_number, CallSite site) {
  // A failure inside the close-down of a report (a close that fails) has
  // already released what it held; the first report stands and the end
  // goes on from where the close-down would have finished.
  if (run_state.stage == Stage::kReporting) FinishReport();
  // Set before the actions run, because one of them may fail and call this function again; that
  // call must find the stage and go straight to FinishReport.
  run_state.stage = Stage::kReporting;
  run_state.current_error_number = error_number;

  ConsoleText report;
  report.Append(kLineEnd);
  report.Append(LookUpErrorMessage(error_number));
  report.Append(" in ");
  report.Append("module ");
  report.Append(kModuleName);
  report.Append(" at address ");
  report.AppendHex4(site.block);
  report.Append(":");
  report.AppendHex4(site.offset);
  report.Append(kLineEnd);
  report.Flush();

  RunCloseDownActions();
  FinishReport();
}

bool StandardInputIsConsole() { return run_state.input_is_console; }
bool StandardOutputIsConsole() { return run_state.output_is_console; }
