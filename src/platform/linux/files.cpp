// File handles on Linux.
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
// How a resolved path becomes a descriptor, links and all: names.cpp and
// links.cpp.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/linux/linux_host.h"

namespace {

using host::Reply;
using host::linux_host::Request;

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr mode_t kCreateMode = 0666;
constexpr mode_t kAllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// What the host layer keeps of each open handle.
struct HandleState {
  off_t offset = 0;  // the file position; the channel only ever writes forward
  host::linux_host::Directory* directory = nullptr;  // where a file was found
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
  if (state.terminal_raw) host::linux_host::GiveBackTerminalSettings(state.descriptor, TCSADRAIN);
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
  if (fdatasync(state.descriptor) != 0 && !host::linux_host::SyncUnsupported(errno)) return errno;
  return 0;
}

Reply FailOpened(int descriptor, Reply reply) {
  close(descriptor);
  return reply;
}

Reply FailOpenedWithErrno(int descriptor, Request request, bool character_device) {
  const int error = errno;
  return FailOpened(descriptor, host::linux_host::ReplyForErrno(error, request, character_device));
}

// After the open system call: what the handle is, the read-only attribute,
// blocking mode, the sharing lock (not for the handle of a create, which is
// closed at once: the open after it takes the lock).
Reply FinishOpen(int descriptor, const struct stat& status, host::AccessCode access,
                 bool share_lock, host::linux_host::Directory* directory) {
  const bool character_device = S_ISCHR(status.st_mode);
  if (S_ISDIR(status.st_mode)) {
    return FailOpened(descriptor, host::linux_host::ReplyForErrno(
                                      host::linux_host::kDirectoryAsFile, Request::kOpen, false));
  }
  if (S_ISREG(status.st_mode)) {
    if (access == host::AccessCode::kWriteOnly && (status.st_mode & kAllWriteBits) == 0) {
      return FailOpened(descriptor, host::linux_host::ReplyForErrno(host::linux_host::kReadOnlyFile,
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
  return FailOpened(descriptor, host::linux_host::ReplyForErrno(host::linux_host::kNoFreeHandle,
                                                                Request::kOpen, false));
}

int AccessFlags(host::AccessCode access) {
  return access == host::AccessCode::kReadOnly ? O_RDONLY : O_WRONLY;
}

// Opens a resolved path and makes a handle of it.
Reply OpenPath(std::string_view dos_path, int flags, host::AccessCode access, bool share_lock) {
  const host::linux_host::Opened opened =
      host::linux_host::OpenResolved(dos_path, flags | kOpenFlags, kCreateMode);
  if (opened.descriptor < 0) return opened.refusal;
  return FinishOpen(opened.descriptor, opened.status, access, share_lock, opened.directory);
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
    return linux_host::ReplyForErrno(errno, linux_host::Request::kTransfer,
                                     IsCharacterDevice(handle));
  return Done(static_cast<std::uint16_t>(got));
}

Reply WriteHandle(Handle handle, const unsigned char* bytes, std::uint16_t count) {
  HandleState* state = FindHandle(handle);
  const bool character_device = state != nullptr && S_ISCHR(state->mode);
  if (count == 0) {
    if (state == nullptr || !S_ISREG(state->mode)) return Done(0);
    if (ftruncate(handle, state->offset) != 0) {
      return linux_host::ReplyForErrno(errno, linux_host::Request::kWrite, false);
    }
    state->written = true;
    return Done(0);
  }
  const ssize_t written = write(handle, bytes, count);
  if (written < 0)
    return linux_host::ReplyForErrno(errno, linux_host::Request::kWrite, character_device);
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
  host::linux_host::Directory* created_in = nullptr;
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
    sync_error = host::linux_host::SyncDirectoryIfCreated(*created_in);
  }
  if (sync_error != 0)
    return linux_host::ReplyForErrno(sync_error, linux_host::Request::kWrite, false);
  if (close_error != 0) {
    return linux_host::ReplyForErrno(close_error, linux_host::Request::kTransfer, character_device);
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
    return linux_host::ReplyForErrno(errno, linux_host::Request::kTransfer, true);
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
  linux_host::KeepTerminalSettings(handle, saved, settings);
  state->terminal_raw = true;
  if (tcsetattr(handle, TCSADRAIN, &settings) != 0) {
    return linux_host::ReplyForErrno(errno, linux_host::Request::kTransfer, true);
  }
  return Done(0);
}

}  // namespace host
