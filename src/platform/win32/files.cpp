// File handles on a Windows host.
//
// The resolved path goes to the system as it stands, but for the blanks at
// the end of a name part or an extension, which are padding (as in a DOS
// directory entry; platform/name_padding.h): the system looks it up ignoring case, and its own
// device names (NUL, CON, COMn, LPTn) open its character devices. The sharing mode is the system's
// own: a file opened for reading lets others read and write it, a file opened for writing lets
// others only read it, so a second writer meets a sharing violation. The handles handed to the
// run-time are small numbers, as the disk operating system's were.
#include <new>
#include <string>

#include "platform/name_padding.h"
#include "platform/win32/win32_host.h"

namespace {

using host::Reply;
using host::win32::Request;

// The first handle number after the five standard handles.
constexpr host::Handle kFirstHandle = 5;
constexpr int kHandleSlots = 8;

struct HandleState {
  HANDLE system_handle = INVALID_HANDLE_VALUE;
  DWORD type = FILE_TYPE_UNKNOWN;
};

HandleState handles[kHandleSlots];

HandleState* FindHandle(host::Handle handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kHandleSlots) return nullptr;
  HandleState& state = handles[handle - kFirstHandle];
  return state.system_handle == INVALID_HANDLE_VALUE ? nullptr : &state;
}

bool IsCharacterDevice(const HandleState* state) {
  return state != nullptr && state->type == FILE_TYPE_CHAR;
}

Reply Done(std::uint16_t value) { return host::DoneReply(value); }

Reply UnknownHandle() {
  return host::win32::ReplyForError(ERROR_INVALID_HANDLE, Request::kTransfer, false);
}

// A path on a drive that does not exist is a path not found, as the
// system answers for it; some file systems (wine's) say file not found.
bool DriveExists(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return true;
  const char root[] = {path[0], ':', '\\', '\0'};
  return GetDriveTypeA(root) != DRIVE_NO_ROOT_DIR;
}

// The read-only attribute refuses every writer. The system refuses the
// open itself; a file system that lets a privileged user write anyway
// (wine run as root on a POSIX file system) is held to the same rule.
bool IsReadOnly(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information = {};
  return GetFileInformationByHandle(handle, &information) != 0 &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

Reply OpenPath(std::string_view path, host::AccessCode access, DWORD disposition) {
  const bool reading = access == host::AccessCode::kReadOnly;
  std::string name;
  if (!name_padding::DropPadding(path, name)) return host::BadNameReply();
  const HANDLE opened = CreateFileA(name.c_str(), reading ? GENERIC_READ : GENERIC_WRITE,
                                    reading ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ,
                                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND && !DriveExists(path)) error = ERROR_PATH_NOT_FOUND;
    return host::win32::ReplyForError(error, Request::kOpen, false);
  }
  const DWORD type = GetFileType(opened);
  if (!reading && type == FILE_TYPE_DISK && IsReadOnly(opened)) {
    ::CloseHandle(opened);
    return host::win32::ReplyForError(ERROR_ACCESS_DENIED, Request::kOpen, false);
  }
  for (int slot = 0; slot < kHandleSlots; ++slot) {
    HandleState& state = handles[slot];
    if (state.system_handle == INVALID_HANDLE_VALUE) {
      state.system_handle = opened;
      state.type = type;
      return Done(static_cast<std::uint16_t>(kFirstHandle + slot));
    }
  }
  ::CloseHandle(opened);
  return host::win32::ReplyForError(ERROR_TOO_MANY_OPEN_FILES, Request::kOpen, false);
}

}  // namespace

namespace host {

// The system's spelling of a path takes memory; without it the request
// ends with a reply that says so.
Reply OpenFile(std::string_view path, AccessCode access) {
  try {
    return OpenPath(path, access, OPEN_EXISTING);
  } catch (const std::bad_alloc&) {
    return NoMemoryReply();
  }
}

Reply CreateFile(std::string_view path) {
  // Opens a file that another node created since the open found none
  // rather than emptying it; the create only follows such an open.
  try {
    return OpenPath(path, AccessCode::kWriteOnly, OPEN_ALWAYS);
  } catch (const std::bad_alloc&) {
    return NoMemoryReply();
  }
}

Reply ReadHandle(Handle handle, unsigned char* buffer, std::uint16_t count) {
  const HandleState* state = FindHandle(handle);
  if (state == nullptr) return UnknownHandle();
  DWORD got = 0;
  if (!ReadFile(state->system_handle, buffer, count, &got, nullptr)) {
    const DWORD error = GetLastError();
    // The writer of a pipe is gone: the end of the data, as on a file.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return Done(0);
    return win32::ReplyForError(error, win32::Request::kTransfer, IsCharacterDevice(state));
  }
  return Done(static_cast<std::uint16_t>(got));
}

Reply WriteHandle(Handle handle, const unsigned char* bytes, std::uint16_t count) {
  const HandleState* state = FindHandle(handle);
  if (state == nullptr) return UnknownHandle();
  if (count == 0) {
    if (state->type != FILE_TYPE_DISK) return Done(0);
    if (!SetEndOfFile(state->system_handle)) {
      return win32::ReplyForError(GetLastError(), win32::Request::kWrite, false);
    }
    return Done(0);
  }
  DWORD written = 0;
  if (!WriteFile(state->system_handle, bytes, count, &written, nullptr)) {
    Reply reply =
        win32::ReplyForError(GetLastError(), win32::Request::kWrite, IsCharacterDevice(state));
    if (reply.kind == ReplyKind::kDiskFull) reply.value = static_cast<std::uint16_t>(written);
    return reply;
  }
  return Done(static_cast<std::uint16_t>(written));
}

Reply CloseHandle(Handle handle) {
  HandleState* state = FindHandle(handle);
  if (state == nullptr) return UnknownHandle();
  const HANDLE system_handle = state->system_handle;
  const bool character_device = IsCharacterDevice(state);
  *state = HandleState{};
  if (!::CloseHandle(system_handle)) {
    return win32::ReplyForError(GetLastError(), win32::Request::kTransfer, character_device);
  }
  return Done(0);
}

Reply GetDeviceInformation(Handle handle) {
  const HandleState* state = FindHandle(handle);
  if (state == nullptr) return UnknownHandle();
  return Done(IsCharacterDevice(state) ? kDeviceIsCharacter : 0);
}

// The system hands a character device every byte as it stands already:
// the console's processing of line ends and tabs is the screen's, the
// interrupt key is shielded for the whole run, and a port has no cooked
// mode. Nothing is left to switch.
Reply SetBinaryMode(Handle handle) {
  if (FindHandle(handle) == nullptr) return UnknownHandle();
  return Done(0);
}

}  // namespace host
