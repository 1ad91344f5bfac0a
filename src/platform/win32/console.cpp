// The console on a Windows host: a standard handle is the console when the
// system gives it a console mode; the interrupt keys (Ctrl-C, Ctrl-Break)
// reach a handler that keeps them from ending the run; device errors come
// back as error codes instead of the system's message box.
#include "platform/win32/win32_host.h"

namespace {

bool handler_installed = false;
UINT saved_error_mode = 0;
bool error_mode_saved = false;

BOOL WINAPI IgnoreInterrupt(DWORD event) { return host::win32::IsInterrupt(event) ? TRUE : FALSE; }

HANDLE StandardInput() { return GetStdHandle(STD_INPUT_HANDLE); }

bool ConsoleMode(HANDLE handle, DWORD& mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Keys that change other keys and give no character of their own.
bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

void ReadConsoleKey(HANDLE input, DWORD saved_mode) {
  // Without processed input Ctrl-C is a key like any other.
  SetConsoleMode(input, saved_mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
  for (;;) {
    INPUT_RECORD record = {};
    DWORD got = 0;
    if (!ReadConsoleInputA(input, &record, 1, &got) || got == 0) break;
    if (host::win32::EndsThePause(record)) break;
  }
  SetConsoleMode(input, saved_mode);
}

}  // namespace

namespace host {

win32::ControlHandlerRegistration win32::register_control_handler = SetConsoleCtrlHandler;

bool win32::IsInterrupt(DWORD control_event) {
  return control_event == CTRL_C_EVENT || control_event == CTRL_BREAK_EVENT;
}

bool win32::EndsThePause(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
         !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode);
}

bool IsConsole(StandardHandle handle) {
  DWORD mode = 0;
  return ConsoleMode(
      GetStdHandle(handle == StandardHandle::kInput ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE), mode);
}

void WriteStandardOutput(std::string_view bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(bytes.size());
    if (!WriteFile(output, bytes.data(), count, &written, nullptr) || written == 0) {
      return;  // ignored: console text never fails the run
    }
    bytes.remove_prefix(written);
  }
}

void SwitchBreakCheckingOff() {
  handler_installed = win32::register_control_handler(IgnoreInterrupt, TRUE) != 0;
}

void RestoreBreakChecking() {
  if (handler_installed) win32::register_control_handler(IgnoreInterrupt, FALSE);
  handler_installed = false;
}

void TakeOverDeviceErrors() {
  constexpr UINT kNoQuestions = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
  saved_error_mode = SetErrorMode(kNoQuestions);
  SetErrorMode(saved_error_mode | kNoQuestions);
  error_mode_saved = true;
}

void GiveBackDeviceErrors() {
  if (error_mode_saved) SetErrorMode(saved_error_mode);
  error_mode_saved = false;
}

void DiscardTypedAhead() {
  const HANDLE input = StandardInput();
  DWORD mode = 0;
  if (ConsoleMode(input, mode)) FlushConsoleInputBuffer(input);
}

void ReadKeyWithoutEcho() {
  const HANDLE input = StandardInput();
  DWORD mode = 0;
  if (ConsoleMode(input, mode)) {
    ReadConsoleKey(input, mode);
    return;
  }
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  unsigned char key = 0;
  DWORD got = 0;
  (void)ReadFile(input, &key, 1, &got, nullptr);  // end of input or an error ends the wait too
}

}  // namespace host
