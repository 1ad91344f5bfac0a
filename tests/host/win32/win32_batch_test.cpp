// gongwise.exe called from a batch file, as a sysop's event runs it: the
// command processor hands the program the blanks before a redirection,
// and the notices must still be TXT\PAGE.ANS and TXT\PAGE.BBS.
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

}  // namespace
