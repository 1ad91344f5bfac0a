// The pause prompt on the DOS hosts, with keys typed (make check-dos
// only), and the limits every emulator a test starts runs under.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "table/table_hosts.h"

namespace table {
namespace {

using testing_support::PathIn;
using testing_support::ReadFile;
using testing_support::TempDir;

using expected::AnsiNotice;

const std::string kOn = expected::kBellOnMessage;

// An X server of the test's own, on the first display number from 50 on
// that no other server holds. Anyone may connect (-ac): DOSBox may run as
// another user.
class XServer {
 public:
  XServer() {
    for (int number = 50 + static_cast<int>(getpid() % 100); number < 400; ++number) {
      testing_support::RunOptions options;
      options.program = GONGWISE_XVFB;
      options.standard_output_file = "/dev/null";
      options.standard_error_file = "/dev/null";
      const std::string name = ":" + std::to_string(number);
      pid_ = testing_support::StartProgram(
          {name, "-ac", "-nolisten", "tcp", "-screen", "0", "800x600x24"}, options);
      if (WaitUntilServing(number)) {
        display_ = name;
        return;
      }
      Stop();
    }
  }
  ~XServer() { Stop(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }  // empty: no server

 private:
  // True once the server's lock file names it and it takes connections
  // on its socket (a socket file may be left from an earlier server);
  // false when it ended (the display was taken) or took too long.
  bool WaitUntilServing(int number) const {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int tries = 0; tries < 200; ++tries) {
      siginfo_t info = {};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_) {
        return false;
      }
      if (std::strtol(ReadFile(lock).c_str(), nullptr, 10) == static_cast<long>(pid_) &&
          TakesConnections(socket_path)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  static bool TakesConnections(const std::string& socket_path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof address.sun_path) return false;
    socket_path.copy(address.sun_path, socket_path.size());
    const int socket_descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_descriptor < 0) return false;
    const bool connected = connect(socket_descriptor, reinterpret_cast<const sockaddr*>(&address),
                                   sizeof address) == 0;
    close(socket_descriptor);
    return connected;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    testing_support::WaitForChild(pid_, 5000);  // kills it when it takes longer
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string display_;
};

// The pause prompt with both standard handles on the console: DOSBox in a
// window, the keys typed into it by xdotool; FreeDOS with the keys sent
// through qemu's monitor. The plain notice is read-only, so the run writes
// the ANSI notice, fails at the plain one and shows the report and the
// prompt.
struct KeyCase {
  const char* name;
  std::string typed_ahead;  // typed before the program starts, one key a character
  std::string key;          // the key that ends the prompt, as xdotool names it
  std::string qemu_key;     // and as qemu's sendkey does
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

std::vector<KeyCase> KeyCases() {
  return {
      // An extended key comes as 00 and its code: both are taken.
      {"ExtendedKeyEndsThePrompt", "", "F1", "f1"},
      // Break checking is off: Ctrl-C is a key like any other.
      {"CtrlCEndsThePrompt", "", "ctrl+c", "ctrl-c"},
      {"KeysTypedAheadAreDropped", "abc", "x", "x"},
  };
}

// Waits until the file holds the bytes, or the time is up.
bool WaitForFile(const std::string& path, const std::string& bytes, int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (testing_support::FileExists(path) && ReadFile(path) == bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// xdotool on the display: finds DOSBox's window (waiting for it), gives
// it the keyboard, then types into it through the X server's test
// extension, as a keyboard would (keys sent to a window named in the
// command come as synthetic events, which SDL may ignore).
std::string Xdotool(const std::string& display, const std::vector<std::string>& command) {
  testing_support::RunOptions options;
  options.program = GONGWISE_XDOTOOL;
  options.environment = {"DISPLAY=" + display};
  options.timeout_seconds = kTimeoutSeconds;
  std::string trouble = TroubleOf(
      "xdotool", testing_support::RunProgram({"search", "--sync", "--onlyvisible", "--name",
                                              "^DOSBox", "windowfocus", "--sync", "%1"},
                                             options));
  if (!trouble.empty()) return trouble;
  return TroubleOf("xdotool", testing_support::RunProgram(command, options));
}

// True when DOSBox ended within two seconds because it could not open
// the display; it has then been waited for.
bool EndsForWantOfTheDisplay(EmulatorRun& run, const TempDir& dir) {
  for (int tries = 0; tries < 40 && run.Running(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (run.Running()) return false;
  const std::string log = ReadFile(dir.File("dosbox.log")) + ReadFile(dir.File("dosbox.err"));
  if (log.find("Couldn't open X11 display") == std::string::npos) return false;
  run.Finish(0);
  return true;
}

class DosKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DosKeyTest, InADosboxWindow) {
  if (std::string(GONGWISE_XVFB).empty() || std::string(GONGWISE_XDOTOOL).empty()) {
    GTEST_SKIP() << "Xvfb and xdotool are needed to type keys into DOSBox";
  }
  const KeyCase& key_case = GetParam();
  const TableRow c = PromptRow();
  const XServer server;
  ASSERT_NE(server.display(), "") << "Xvfb did not start";
  TempDir dir;
  EmulatorRun run;
  // Now and then DOSBox finds a new server not ready for it although the
  // server takes connections, and ends at once ("Couldn't open X11
  // display"); it is started again then, at most twice.
  for (int attempt = 0;; ++attempt) {
    StartDosbox(c, dir, server.display(), key_case.typed_ahead.size(), run);
    ASSERT_EQ(run.trouble, "");
    if (attempt == 2 || !EndsForWantOfTheDisplay(run, dir)) break;
    std::cout << "started again, " << key_case.name << ": DOSBox could not open the display\n";
  }
  const std::string results = dir.File("e");
  if (!key_case.typed_ahead.empty()) {
    ASSERT_TRUE(WaitForFile(PathIn(results, "READY.TXT"), "ready\r\n", kTimeoutSeconds))
        << "the batch did not come to the keys typed ahead: " << ReadFile(dir.File("dosbox.log"))
        << ReadFile(dir.File("dosbox.err"));
    ASSERT_EQ(Xdotool(server.display(), {"type", "--delay", "100", key_case.typed_ahead}), "");
  }
  // The ANSI notice is whole once the run is on its way to the prompt;
  // a while later the program still waits there.
  ASSERT_TRUE(WaitForFile(PathIn(dir.File("c"), "PAGE.ANS"), AnsiNotice(kOn), kTimeoutSeconds))
      << "the program did not write the ANSI notice; DOSBox " << (run.Running() ? "runs" : "ended")
      << ": " << ReadFile(dir.File("dosbox.log")) << ReadFile(dir.File("dosbox.err"));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const bool ended = !run.Running();
  EXPECT_FALSE(ended) << "DOSBox ended before a key was pressed";
  EXPECT_FALSE(testing_support::FileExists(PathIn(results, "ZERO.TXT")))
      << "the program ended before a key was pressed";
  if (!ended) {
    ASSERT_EQ(Xdotool(server.display(), {"key", key_case.key}), "");
  }
  ExpectDosOutcome(c, {}, CollectDosOutcome(c, dir, run.Finish(kTimeoutSeconds)));
}

// Waits until the file on an image of the FreeDOS machine holds the
// bytes, or the time is up.
bool WaitForDiskFile(const TempDir& dir, const std::string& drive, const std::string& path,
                     const std::string& bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (qemu::ReadDiskFile(dir.path(), drive, path) == bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The keys through qemu's monitor, on the kernel given.
void TypeThroughQemusMonitor(Kernel kernel, const KeyCase& key_case) {
  const TableRow c = PromptRow();
  TempDir dir;
  EmulatorRun run;
  StartQemu(kernel, c, dir, key_case.typed_ahead.size(), kKeysRunLimitSeconds, run);
  ASSERT_EQ(run.trouble, "");
  if (!key_case.typed_ahead.empty()) {
    ASSERT_TRUE(WaitForDiskFile(dir, "a", "READY.TXT", "ready\r\n"))
        << "the batch did not come to the keys typed ahead: " << ReadFile(dir.File("qemu.err"));
    for (const char key : key_case.typed_ahead) {
      ASSERT_EQ(qemu::SendKey(dir.path(), std::string(1, key)), "");
    }
  }
  ASSERT_TRUE(WaitForDiskFile(dir, "c", "PAGE.ANS", AnsiNotice(kOn)))
      << "the program did not write the ANSI notice; qemu " << (run.Running() ? "runs" : "ended")
      << ": " << ReadFile(dir.File("qemu.err"));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const bool ended = !run.Running();
  EXPECT_FALSE(ended) << "qemu ended before a key was pressed";
  EXPECT_EQ(qemu::ReadDiskFile(dir.path(), "a", "ZERO.TXT"), "")
      << "the program ended before a key was pressed";
  if (!ended) {
    ASSERT_EQ(qemu::SendKey(dir.path(), key_case.qemu_key), "");
  }
  ExpectDosOutcome(c, {}, CollectQemuOutcome(c, dir, run.Finish(kTimeoutSeconds)));
}

TEST_P(DosKeyTest, OnFreeDosThroughQemusMonitor) {
  const std::string missing = KernelMissing(Kernel::kFreeDos);
  if (!missing.empty()) GTEST_SKIP() << missing;
  TypeThroughQemusMonitor(Kernel::kFreeDos, GetParam());
}

TEST_P(DosKeyTest, OnMsDosThroughQemusMonitor) {
  const std::string missing = KernelMissing(Kernel::kMsDos);
  if (!missing.empty()) GTEST_SKIP() << missing;
  TypeThroughQemusMonitor(Kernel::kMsDos, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Keys, DosKeyTest, ::testing::ValuesIn(KeyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits every emulator runs under are the child's own: its address
// space is bounded, and it is killed when its time is up although no test
// waits for it.
TEST(EmulatorLimits, HoldInTheChild) {
  if (std::string(GONGWISE_TIMEOUT).empty()) GTEST_SKIP() << "no emulator runs here";
  testing_support::RunOptions options;
  options.program = "/bin/sh";
  qemu::LimitEmulator(1, options);
  const auto started = std::chrono::steady_clock::now();
  const testing_support::RunResult run =
      testing_support::RunProgram({"-c", "ulimit -v; exec sleep 30"}, options);
  EXPECT_EQ(run.standard_output, std::to_string(qemu::kEmulatorMemory / 1024) + "\n");
  EXPECT_FALSE(run.timed_out) << "the test's own wait ended it, not the emulator's limit";
  EXPECT_FALSE(run.exited && run.exit_code == 0) << testing_support::Describe(run);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace table
