// Runs a program with a command line made of its name and the arguments
// joined by single blanks, the way a caller on Windows writes a command
// tail by hand. The end-to-end tests run gongwise.exe under wine through
// it, so that an argument list stands for the same command tail on
// Windows as on Linux (wine alone would quote arguments that hold blanks).
//
//   win32_tail_runner PROGRAM [ARGUMENT...]
//
// The standard handles are handed on and the exit code is the program's;
// 127 when the program cannot be started.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace {

constexpr int kCannotStart = 127;

using DosFileName = WCHAR*(CDECL*)(const char*);

// A path of the Unix side (as the tests name files under wine) becomes
// the Windows name wine gives it; any other path stays as it is.
std::wstring WindowsPath(const wchar_t* path) {
  if (path[0] != L'/') return path;
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const FARPROC entry =
      kernel != nullptr ? GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr;
  if (entry == nullptr) return path;
  const auto convert = reinterpret_cast<DosFileName>(reinterpret_cast<void (*)()>(entry));
  const int size = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  std::string unix_path(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, unix_path.data(), size, nullptr, nullptr);
  WCHAR* converted = convert(unix_path.c_str());
  if (converted == nullptr) return path;
  std::wstring result(converted);
  HeapFree(GetProcessHeap(), 0, converted);
  return result;
}

HANDLE Inheritable(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) return kCannotStart;
  const std::wstring program = WindowsPath(arguments[1]);
  std::wstring line = L"\"" + program + L"\"";
  for (int i = 2; i < count; ++i) {
    line += L' ';
    line += arguments[i];
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = Inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return kCannotStart;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = kCannotStart;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exit_code);
}
