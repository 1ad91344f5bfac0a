// gongwise.exe started by other Windows programs. From a batch file, as a
// sysop's event runs it: the command processor hands the program the
// blanks before a redirection, and the notices must still be TXT\PAGE.ANS
// and TXT\PAGE.BBS. On a console of its own, waiting at the pause prompt:
// Ctrl-Break sent to its process group, and input events that are no key,
// leave it waiting for the key; the caller's console mode given back. The
// version resource as Windows reads it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "host/win32/input_records.h"

namespace {

// The program of this build, as the Windows side names it: a path of the
// Unix side (the build under wine) is reached through wine's drive Z:.
std::string ProgramPath() {
  std::string path = GONGWISE_EXE_PATH;
  if (!path.empty() && path.front() == '/') path = "Z:" + path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string TempDirectory() {
  char base[MAX_PATH];
  char name[MAX_PATH];
  if (GetTempPathA(MAX_PATH, base) == 0 || GetTempFileNameA(base, "gb", 0, name) == 0) return "";
  DeleteFileA(name);
  if (!CreateDirectoryA(name, nullptr)) return "";
  return name;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ::CloseHandle(file);
}

std::string ReadBytes(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(file);
  return bytes;
}

// The names in a directory, sorted.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the batch file with the command processor in its directory; the
// exit code of the processor, or -1 when it did not end in time.
int RunBatch(const std::string& directory, const std::string& batch) {
  std::string command = "cmd.exe /c " + batch;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.c_str(), &startup, &process)) {
    return -2;
  }
  int code = -1;
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    code = static_cast<int>(exit_code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

struct BatchCase {
  const char* name;
  const char* line;  // the batch line after the program's name
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class BatchLineTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchLineTest, WritesTheNoticesWithoutThePaddingBlanks) {
  const std::string dir = TempDirectory();
  ASSERT_FALSE(dir.empty());
  const std::string txt = dir + "\\TXT";
  ASSERT_TRUE(CreateDirectoryA(txt.c_str(), nullptr));
  ASSERT_TRUE(CopyFileA(ProgramPath().c_str(), (dir + "\\gongwise.exe").c_str(), FALSE))
      << ProgramPath();
  WriteBytes(dir + "\\STATUS.DAT", expected::BellOnRecord());
  WriteBytes(dir + "\\PAGE.BAT",
             std::string("@echo off\r\ngongwise.exe ") + GetParam().line + "\r\n");

  EXPECT_EQ(RunBatch(dir, "PAGE.BAT"), 0);

  EXPECT_EQ(Names(txt), (std::vector<std::string>{"PAGE.ANS", "PAGE.BBS"}));
  EXPECT_EQ(ReadBytes(txt + "\\PAGE.ANS"), expected::AnsiNotice(expected::kBellOnMessage));
  EXPECT_EQ(ReadBytes(txt + "\\PAGE.BBS"), expected::PlainNotice(expected::kBellOnMessage));
  EXPECT_EQ(ReadBytes(dir + "\\LOG.TXT"), "");

  for (const std::string& name : Names(txt)) DeleteFileA((txt + "\\" + name).c_str());
  RemoveDirectoryA(txt.c_str());
  for (const std::string& name : Names(dir)) DeleteFileA((dir + "\\" + name).c_str());
  RemoveDirectoryA(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BatchLineTest,
    ::testing::Values(BatchCase{"OneBlankBeforeTheRedirection", "STATUS.DAT TXT\\PAGE >> LOG.TXT"},
                      BatchCase{"LowerCaseAndThreeBlanks", "status.dat txt\\page   >> log.txt"}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// --- At the pause prompt, on a console --------------------------------------

constexpr char kPausePrompt[] = "Hit any key to return to system";

// The characters on the console's screen, row after row.
std::string ScreenText(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (!GetConsoleScreenBufferInfo(screen, &info)) return "";
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  std::string text(cells, ' ');
  DWORD got = 0;
  if (!ReadConsoleOutputCharacterA(screen, text.data(), cells, COORD{0, 0}, &got)) return "";
  text.resize(got);
  return text;
}

// A process started on a console of its own (without a window: there is
// no screen), in a process group of its own, whose console the test joins
// to read its screen and its input mode, put events into its input and
// send it Ctrl-Break. The directory the process runs in, with its files,
// is removed at the end.
class JoinedConsoleTest : public ::testing::Test {
 protected:
  void StartJoined(std::string command) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, dir_.c_str(),
                               &startup, &process_))
        << command;
    FreeConsole();
    bool attached = false;
    for (int tries = 0; tries < 600 && !attached; ++tries) {
      attached = AttachConsole(process_.dwProcessId) != 0;
      if (!attached && WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    ASSERT_TRUE(attached) << "the console of " << command << " cannot be joined";
    input_ = ::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    screen_ = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input_, INVALID_HANDLE_VALUE);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE);
  }

  // Whether the pause prompt comes to the screen while the process runs.
  bool ShowsThePrompt() const {
    for (int tries = 0; tries < 600; ++tries) {
      if (ScreenText(screen_).find(kPausePrompt) != std::string::npos) return true;
      if (WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    return ScreenText(screen_).find(kPausePrompt) != std::string::npos;
  }

  void TearDown() override {
    if (process_.hProcess != nullptr) {
      TerminateProcess(process_.hProcess, 1);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    FreeConsole();
    if (dir_.empty()) return;
    for (const std::string& name : Names(dir_)) DeleteFileA((dir_ + "\\" + name).c_str());
    RemoveDirectoryA(dir_.c_str());
  }

  std::string dir_;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process_ = {};
};

// A run that has reported a missing status file and waits at the pause
// prompt.
class ConsolePromptTest : public JoinedConsoleTest {
 protected:
  void SetUp() override {
    dir_ = TempDirectory();
    ASSERT_FALSE(dir_.empty());
    std::string command = "\"";
    command += ProgramPath();
    command += "\" MISSING.DAT PAGE";
    ASSERT_NO_FATAL_FAILURE(StartJoined(command));
    ASSERT_TRUE(ShowsThePrompt()) << ScreenText(screen_);
    // The prompt drops what was typed before it asks; the wait begins then.
    Sleep(500);
  }

  bool StillWaits() const { return WaitForSingleObject(process_.hProcess, 1500) == WAIT_TIMEOUT; }

  void Put(const INPUT_RECORD& record) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputA(input_, &record, 1, &written));
    ASSERT_EQ(written, 1U);
  }

  // A key ends the wait, and the run ends with status 0.
  void ExpectAKeyEndsTheRun() {
    Put(input_records::KeyEvent('X', 'x', true));
    Put(input_records::KeyEvent('X', 'x', false));
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exit_code = 1;
    GetExitCodeProcess(process_.hProcess, &exit_code);
    EXPECT_EQ(exit_code, 0U);
  }
};

TEST_F(ConsolePromptTest, CtrlBreakToTheRunsGroupDoesNotEndIt) {
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process_.dwProcessId)) {
    // Wine sends no control event to a console without a window.
    const DWORD error = GetLastError();
    GTEST_SKIP() << "the system sends no Ctrl-Break to this console (error " << error
                 << "); Win32InterruptTest holds what the run's handler takes";
  }
  EXPECT_TRUE(StillWaits()) << "Ctrl-Break ended the run";
  ExpectAKeyEndsTheRun();
}

TEST_F(ConsolePromptTest, FocusAndMouseEventsDoNotEndIt) {
  Put(input_records::FocusGained());
  Put(input_records::MouseClick());
  EXPECT_TRUE(StillWaits()) << "an event that is no key ended the wait";
  ExpectAKeyEndsTheRun();
}

// --- The caller's console mode ------------------------------------------------

// A command processor on a console of its own, which runs gongwise.exe on
// a missing status file, so that the run waits at the pause prompt, once
// GO.TXT stands in its directory.
class CallersConsoleTest : public JoinedConsoleTest {
 protected:
  void SetUp() override {
    dir_ = TempDirectory();
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(CopyFileA(ProgramPath().c_str(), (dir_ + "\\gongwise.exe").c_str(), FALSE));
    WriteBytes(dir_ + "\\RUN.BAT",
               "@echo off\r\n:wait\r\nif not exist GO.TXT goto wait\r\n"
               "gongwise.exe MISSING.DAT PAGE\r\n");
    ASSERT_NO_FATAL_FAILURE(StartJoined("cmd.exe /c RUN.BAT"));
  }

  DWORD InputMode() const {
    DWORD mode = 0;
    return GetConsoleMode(input_, &mode) ? mode : 0;
  }

  // Starts the run and waits until it shows the pause prompt.
  bool RunToThePrompt() {
    WriteBytes(dir_ + "\\GO.TXT", "");
    return ShowsThePrompt();
  }
};

// The console's input mode as its caller set it, before, during and after
// a run that waits at the pause prompt: without processed input while it
// waits (Ctrl-C is then a key like any other), the caller's whole again
// afterwards. A key record passes processed input too, so only the mode
// tells.
TEST_F(CallersConsoleTest, ThePromptWaitsWithoutProcessedInputAndGivesTheModeBack) {
  constexpr DWORD kCallersMode =
      ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT;
  ASSERT_TRUE(SetConsoleMode(input_, kCallersMode));
  ASSERT_EQ(InputMode(), kCallersMode) << "the console takes no mode of the test's";
  ASSERT_TRUE(RunToThePrompt()) << ScreenText(screen_);
  // The prompt drops what was typed before it asks; the wait begins then.
  Sleep(500);
  EXPECT_EQ(InputMode(), kCallersMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT))
      << "the mode while the prompt waits";
  const INPUT_RECORD keys[] = {input_records::KeyEvent('X', 'x', true),
                               input_records::KeyEvent('X', 'x', false)};
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputA(input_, keys, 2, &written));
  ASSERT_EQ(WaitForSingleObject(process_.hProcess, 30000), WAIT_OBJECT_0)
      << "a key did not end the run";
  EXPECT_EQ(InputMode(), kCallersMode) << "the mode after the run";
}

// --- The version resource, as Windows reads it -----------------------------------

// Explorer and PowerShell look up the version resource's strings through
// its translation: the block that \VarFileInfo\Translation names must be
// there and hold the release's version. A translation that names no block
// shows no strings at all.
TEST(VersionResourceTest, TheTranslationNamesTheBlockOfTheVersion) {
  const std::string path = ProgramPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_NE(size, 0U) << path << " has no version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  struct Translation {
    WORD language;
    WORD code_page;
  };
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_GE(length, sizeof(Translation));
  const auto* translations = static_cast<const Translation*>(value);
  for (UINT at = 0; at < length / sizeof(Translation); ++at) {
    char block[32];
    static_cast<void>(std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\",
                                    translations[at].language, translations[at].code_page));
    for (const char* field : {"ProductVersion", "FileVersion"}) {
      const std::string name = block + std::string(field);
      void* text = nullptr;
      UINT characters = 0;
      ASSERT_TRUE(VerQueryValueA(info.data(), name.c_str(), &text, &characters)) << name;
      EXPECT_EQ(std::string(static_cast<const char*>(text)), GONGWISE_VERSION) << name;
    }
  }
}

}  // namespace
