// gongwise.exe started by other Windows programs. From a batch file, as a
// sysop's event runs it: the command processor hands the program the
// blanks before a redirection, and the notices must still be TXT\PAGE.ANS
// and TXT\PAGE.BBS. On a console of its own, waiting at the pause prompt:
// Ctrl-Break sent to its process group, and input events that are no key,
// leave it waiting for the key.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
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

// A run that has reported a missing status file and waits at the pause
// prompt, on a console of its own (without a window: there is no screen),
// in a process group of its own. The test joins that console to read its
// screen, put events into its input and send it Ctrl-Break.
class ConsolePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDirectory();
    ASSERT_FALSE(dir_.empty());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string command = "\"";
    command += ProgramPath();
    command += "\" MISSING.DAT PAGE";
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
    ASSERT_TRUE(attached) << "the run's console cannot be joined";
    input_ = ::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    screen_ = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input_, INVALID_HANDLE_VALUE);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE);
    for (int tries = 0; tries < 600; ++tries) {
      if (ScreenText(screen_).find(kPausePrompt) != std::string::npos) break;
      if (WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    ASSERT_NE(ScreenText(screen_).find(kPausePrompt), std::string::npos) << ScreenText(screen_);
    // The prompt drops what was typed before it asks; the wait begins then.
    Sleep(500);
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
    if (!dir_.empty()) RemoveDirectoryA(dir_.c_str());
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

  std::string dir_;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process_ = {};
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

}  // namespace
