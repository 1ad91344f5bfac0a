// File handles on a POSIX host.
//
// Opens never hang (O_NONBLOCK, cleared afterwards on FIFOs and devices),
// never take a controlling terminal and never leak into children. A
// regular file opened for reading takes a shared lock, one opened for
// writing an exclusive lock, of both kinds another program may hold (an
// open-file-description record lock and a flock lock), without waiting; a
// conflict is a lock violation. A file system that cannot take one of the
// kinds (no lock service, no support) is used without that kind. The locks
// go with the close.
//
// A regular file that was written is put on the disk before its close
// (fdatasync), and the directory of a file created in the run right after
// it: the close reports a full disk or an I/O error, not a later sync.
//
// Blanks at the end of a name part or an extension are padding and are
// dropped before the name is looked up (platform/name_padding.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/name_padding.h"
#include "platform/posix/posix_host.h"

namespace {

using host::Reply;
using host::posix::Request;

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr mode_t kCreateMode = 0666;
constexpr mode_t kAllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// What the host layer keeps of each open handle.
struct HandleState {
  off_t offset = 0;  // the file position; the channel only ever writes forward
  host::posix::Directory* directory = nullptr;  // where a file was found
  int descriptor = -1;
  mode_t mode = 0;
  host::AccessCode access = host::AccessCode::kReadOnly;
  bool written = false;
  bool terminal_raw = false;
};

HandleState handles[8];

HandleState* FindHandle(host::Handle handle) {
  for (HandleState& state : handles) {
    if (state.descriptor >= 0 && state.descriptor == handle) return &state;
  }
  return nullptr;
}

bool IsCharacterDevice(host::Handle handle) {
  const HandleState* state = FindHandle(handle);
  return state != nullptr && S_ISCHR(state->mode);
}

Reply Done(std::uint16_t value) { return host::DoneReply(value); }

void RestoreTerminal(HandleState& state) {
  if (state.terminal_raw) host::posix::GiveBackTerminalSettings(state.descriptor, TCSADRAIN);
  state.terminal_raw = false;
}

// The answers of a file system that cannot take a lock of one kind at all,
// as opposed to a lock that another program holds.
bool LockKindUnsupported(int error) {
  // ENOTSUP is the same number as EOPNOTSUPP on this system.
  return error == ENOLCK || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// Puts the file's data on the disk. 0, or the errno of the failure.
int PutOnDisk(const HandleState& state) {
  if (!S_ISREG(state.mode) || !state.written) return 0;
  if (fdatasync(state.descriptor) != 0 && !host::posix::SyncUnsupported(errno)) return errno;
  return 0;
}

Reply FailOpened(int descriptor, Reply reply) {
  close(descriptor);
  return reply;
}

Reply FailOpenedWithErrno(int descriptor, Request request, bool character_device) {
  const int error = errno;
  return FailOpened(descriptor, host::posix::ReplyForErrno(error, request, character_device));
}

// After the open system call: what the handle is, the read-only attribute,
// blocking mode, the sharing lock (not for the handle of a create, which is
// closed at once: the open after it takes the lock).
Reply FinishOpen(int descriptor, host::AccessCode access, bool share_lock,
                 host::posix::Directory* directory) {
  struct stat status = {};
  if (fstat(descriptor, &status) != 0)
    return FailOpenedWithErrno(descriptor, Request::kTransfer, false);
  const bool character_device = S_ISCHR(status.st_mode);
  if (S_ISDIR(status.st_mode)) {
    return FailOpened(descriptor, host::posix::ReplyForErrno(host::posix::kDirectoryAsFile,
                                                             Request::kOpen, false));
  }
  if (S_ISREG(status.st_mode)) {
    if (access == host::AccessCode::kWriteOnly && (status.st_mode & kAllWriteBits) == 0) {
      return FailOpened(descriptor, host::posix::ReplyForErrno(host::posix::kReadOnlyFile,
                                                               Request::kOpen, false));
    }
    if (share_lock) {
      struct flock region = {};
      region.l_type = access == host::AccessCode::kReadOnly ? F_RDLCK : F_WRLCK;
      region.l_whence = SEEK_SET;
      if (fcntl(descriptor, F_OFD_SETLK, &region) != 0 && !LockKindUnsupported(errno)) {
        return FailOpenedWithErrno(descriptor, Request::kLock, false);
      }
      const int kind = access == host::AccessCode::kReadOnly ? LOCK_SH : LOCK_EX;
      if (flock(descriptor, kind | LOCK_NB) != 0 && !LockKindUnsupported(errno)) {
        return FailOpenedWithErrno(descriptor, Request::kLock, false);
      }
    }
  } else if (fcntl(descriptor, F_SETFL, 0) != 0) {
    return FailOpenedWithErrno(descriptor, Request::kTransfer, character_device);
  }
  for (HandleState& state : handles) {
    if (state.descriptor < 0) {
      state = HandleState{};
      state.descriptor = descriptor;
      state.mode = status.st_mode;
      state.access = access;
      state.directory = S_ISREG(status.st_mode) ? directory : nullptr;
      return Done(static_cast<std::uint16_t>(descriptor));
    }
  }
  return FailOpened(descriptor,
                    host::posix::ReplyForErrno(host::posix::kNoFreeHandle, Request::kOpen, false));
}

int AccessFlags(host::AccessCode access) {
  return access == host::AccessCode::kReadOnly ? O_RDONLY : O_WRONLY;
}

// Opens a resolved path. The directories on the way must exist, also for a
// device name: NUL and CON count only on a path that exists.
Reply OpenPath(std::string_view dos_path, int flags, host::AccessCode access, bool share_lock) {
  using host::posix::UnitName;
  if (!host::posix::IsOnDriveC(dos_path)) {
    return host::posix::ReplyForErrno(host::posix::kNoSuchDrive, Request::kOpen, false);
  }
  std::string path;
  if (!name_padding::DropPadding(dos_path, path)) return host::BadNameReply();
  host::posix::Location location;
  host::posix::FindLocation(path, location);
  int descriptor = -1;
  host::posix::Directory* directory = nullptr;
  const UnitName unit = host::posix::FindUnitName(location.name);
  int lookup_error = 0;
  if (unit != UnitName::kNone && !host::posix::FindDirectory(location, lookup_error)) {
    return host::posix::ReplyForErrno(lookup_error, Request::kDirectory, false);
  }
  switch (unit) {
    case UnitName::kMissing:
      return host::posix::ReplyForErrno(host::posix::kMissingUnit, Request::kOpen, true);
    case UnitName::kNull:
    case UnitName::kTerminal: {
      const char* device = unit == UnitName::kTerminal ? "/dev/tty" : "/dev/null";
      descriptor = open(device, AccessFlags(access) | kOpenFlags);
      if (descriptor < 0) return host::posix::ReplyForErrno(errno, Request::kOpen, true);
      break;
    }
    case UnitName::kNone: {
      Request failed = Request::kOpen;
      bool created = false;
      descriptor =
          host::posix::OpenAtLocation(location, flags | kOpenFlags, kCreateMode, failed, created);
      if (descriptor < 0) return host::posix::ReplyForErrno(errno, failed, false);
      directory = location.directory;
      if (created) host::posix::NoteEntryCreated(*directory, location.name);
      break;
    }
  }
  return FinishOpen(descriptor, access, share_lock, directory);
}

}  // namespace

namespace host {

// The host spelling of a path takes memory; without it the request ends
// with a reply that says so.
Reply OpenFile(std::string_view path, AccessCode access) {
  try {
    return OpenPath(path, AccessFlags(access), access, true);
  } catch (const std::bad_alloc&) {
    return NoMemoryReply();
  }
}

Reply CreateFile(std::string_view path) {
  // Without O_TRUNC: the create only follows an open that found no file,
  // and a file another node created in the meantime must not be emptied.
  try {
    return OpenPath(path, O_WRONLY | O_CREAT, AccessCode::kWriteOnly, false);
  } catch (const std::bad_alloc&) {
    return NoMemoryReply();
  }
}

Reply ReadHandle(Handle handle, unsigned char* buffer, std::uint16_t count) {
  const ssize_t got = read(handle, buffer, count);
  if (got < 0)
    return posix::ReplyForErrno(errno, posix::Request::kTransfer, IsCharacterDevice(handle));
  return Done(static_cast<std::uint16_t>(got));
}

Reply WriteHandle(Handle handle, const unsigned char* bytes, std::uint16_t count) {
  HandleState* state = FindHandle(handle);
  const bool character_device = state != nullptr && S_ISCHR(state->mode);
  if (count == 0) {
    if (state == nullptr || !S_ISREG(state->mode)) return Done(0);
    if (ftruncate(handle, state->offset) != 0) {
      return posix::ReplyForErrno(errno, posix::Request::kWrite, false);
    }
    state->written = true;
    return Done(0);
  }
  const ssize_t written = write(handle, bytes, count);
  if (written < 0) return posix::ReplyForErrno(errno, posix::Request::kWrite, character_device);
  if (state != nullptr) {
    state->offset += written;
    state->written = true;
  }
  return Done(static_cast<std::uint16_t>(written));
}

Reply CloseHandle(Handle handle) {
  HandleState* state = FindHandle(handle);
  bool character_device = false;
  int sync_error = 0;
  host::posix::Directory* created_in = nullptr;
  if (state != nullptr) {
    character_device = S_ISCHR(state->mode);
    RestoreTerminal(*state);
    sync_error = PutOnDisk(*state);
    if (S_ISREG(state->mode) && state->written) created_in = state->directory;
    state->descriptor = -1;
  }
  // The handle is closed also when the sync failed, so that nothing stays
  // open behind the report. The entry of a file created in the run is put
  // on the disk after the file's close, so that no directory is held open
  // beside the file.
  const int close_error = close(handle) != 0 ? errno : 0;
  if (sync_error == 0 && created_in != nullptr) {
    sync_error = host::posix::SyncDirectoryIfCreated(*created_in);
  }
  if (sync_error != 0) return posix::ReplyForErrno(sync_error, posix::Request::kWrite, false);
  if (close_error != 0) {
    return posix::ReplyForErrno(close_error, posix::Request::kTransfer, character_device);
  }
  return Done(0);
}

Reply GetDeviceInformation(Handle handle) {
  return Done(IsCharacterDevice(handle) ? kDeviceIsCharacter : 0);
}

Reply SetBinaryMode(Handle handle) {
  HandleState* state = FindHandle(handle);
  if (state == nullptr || !isatty(handle)) return Done(0);
  struct termios saved = {};
  if (tcgetattr(handle, &saved) != 0) {
    return posix::ReplyForErrno(errno, posix::Request::kTransfer, true);
  }
  struct termios settings = saved;
  // Binary mode: bytes written go out as they are; bytes read arrive one
  // key at a time, neither echoed nor edited nor turned into signals.
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (state->access == AccessCode::kReadOnly) {
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
  }
  posix::KeepTerminalSettings(handle, saved, settings);
  state->terminal_raw = true;
  if (tcsetattr(handle, TCSADRAIN, &settings) != 0) {
    return posix::ReplyForErrno(errno, posix::Request::kTransfer, true);
  }
  return Done(0);
}

}  // namespace host
