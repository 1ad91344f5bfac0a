// What the Win32 implementation files of the host layer share.
#ifndef GONGWISE_PLATFORM_WIN32_WIN32_HOST_H
#define GONGWISE_PLATFORM_WIN32_WIN32_HOST_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The host layer's own services carry these names; the Win32 functions
// are called by their explicit A names.
#undef CreateFile
#undef GetCurrentDirectory

#include "platform/host.h"

namespace host::win32 {

// What kind of request failed, for the mapping of a system error code to
// a reply.
enum class Request {
  kOpen,      // open or create
  kTransfer,  // read, close, status of an open handle
  kWrite,     // a write or the cut of a file
};

// The reply for a failed request, with the extended error it carries: the
// first row of the table that fits.
Reply ReplyForError(DWORD error, Request request, bool character_device);

// Whether a console input event ends the pause prompt's wait: a key-down
// of a key that gives more than a change of the others (Shift, Ctrl, Alt,
// the locks and the Windows keys do not).
bool EndsThePause(const INPUT_RECORD& record);

// Whether a console control event is an interrupt key (Ctrl-C,
// Ctrl-Break), which the run takes without ending; a close, a log-off or
// a shut-down is left to the system.
bool IsInterrupt(DWORD control_event);

// How the run adds its console control handler and removes it again: the
// system's SetConsoleCtrlHandler, which a test may watch in its place.
using ControlHandlerRegistration = BOOL(WINAPI*)(PHANDLER_ROUTINE handler, BOOL add);
extern ControlHandlerRegistration register_control_handler;

// The 32-bit program's GetTickCount64 (xp_tick_count.cpp) with the
// system's function as GetProcAddress found it: that function's count,
// or GetTickCount's where there is none, as on XP.
ULONGLONG TickCountFrom(FARPROC system_tick_count_64);

}  // namespace host::win32

#endif
