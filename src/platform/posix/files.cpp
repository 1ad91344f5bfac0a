// File handles on a POSIX host.
//
// Opens never hang (O_NONBLOCK, cleared afterwards on FIFOs and devices),
// never take a controlling terminal and never leak into children. A
// regular file opened for reading takes a shared lock, one opened for
// writing an exclusive lock, of both kinds another program may hold (an
// open-file-description record lock and a flock lock), without waiting; a
// conflict is a lock violation. The locks go with the close.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/posix/posix_host.h"

namespace {

using host::Reply;
using host::posix::Request;

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr mode_t kCreateMode = 0666;
constexpr mode_t kAllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr int kExtendedAccessDenied = 5;

// What the host layer keeps of each open handle.
struct HandleState {
  int descriptor = -1;
  mode_t mode = 0;
  off_t offset = 0;  // the file position; the channel only ever writes forward
  bool terminal_raw = false;
  struct termios saved_terminal = {};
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
  if (state.terminal_raw) tcsetattr(state.descriptor, TCSADRAIN, &state.saved_terminal);
  state.terminal_raw = false;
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
Reply FinishOpen(int descriptor, host::AccessCode access, bool share_lock) {
  struct stat status = {};
  if (fstat(descriptor, &status) != 0)
    return FailOpenedWithErrno(descriptor, Request::kTransfer, false);
  const bool character_device = S_ISCHR(status.st_mode);
  if (S_ISDIR(status.st_mode)) {
    return FailOpened(descriptor,
                      host::posix::Refuse(host::kAnswerAccessDenied, kExtendedAccessDenied));
  }
  if (S_ISREG(status.st_mode)) {
    if (access == host::AccessCode::kWriteOnly && (status.st_mode & kAllWriteBits) == 0) {
      return FailOpened(descriptor,
                        host::posix::Refuse(host::kAnswerAccessDenied, kExtendedAccessDenied));
    }
    if (share_lock) {
      struct flock region = {};
      region.l_type = access == host::AccessCode::kReadOnly ? F_RDLCK : F_WRLCK;
      region.l_whence = SEEK_SET;
      if (fcntl(descriptor, F_OFD_SETLK, &region) != 0) {
        return FailOpenedWithErrno(descriptor, Request::kLock, false);
      }
      const int kind = access == host::AccessCode::kReadOnly ? LOCK_SH : LOCK_EX;
      if (flock(descriptor, kind | LOCK_NB) != 0) {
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
      return Done(static_cast<std::uint16_t>(descriptor));
    }
  }
  return FailOpened(descriptor, host::posix::Refuse(host::kAnswerTooManyOpenFiles,
                                                    host::kAnswerTooManyOpenFiles));
}

int AccessFlags(host::AccessCode access) {
  return access == host::AccessCode::kReadOnly ? O_RDONLY : O_WRONLY;
}

// Opens a resolved path: first as spelt, then, when that finds nothing,
// with each component looked up ignoring case.
Reply OpenPath(std::string_view path, int flags, host::AccessCode access, bool share_lock) {
  using host::posix::Target;
  switch (host::posix::ClassifyPath(path)) {
    case Target::kNoDrive:
      return host::posix::Refuse(host::kAnswerPathNotFound, host::kAnswerPathNotFound);
    case Target::kMissingUnit:
      return host::posix::ReplyForErrno(ENXIO, Request::kOpen, true);
    case Target::kNullDevice:
    case Target::kTerminal: {
      const bool terminal = host::posix::ClassifyPath(path) == Target::kTerminal;
      const int descriptor =
          open(terminal ? "/dev/tty" : "/dev/null", AccessFlags(access) | kOpenFlags);
      if (descriptor < 0) return host::posix::ReplyForErrno(errno, Request::kOpen, true);
      return FinishOpen(descriptor, access, share_lock);
    }
    case Target::kFile:
      break;
  }
  const std::string literal = host::posix::LiteralHostPath(path);
  int descriptor = open(literal.c_str(), flags | kOpenFlags, kCreateMode);
  if (descriptor < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    std::string found;
    int lookup_error = 0;
    if (!host::posix::FindHostPath(path, found, lookup_error)) {
      return host::posix::ReplyForErrno(lookup_error, Request::kOpen, false);
    }
    if (found == literal) {
      errno = ENOENT;
    } else {
      descriptor = open(found.c_str(), flags | kOpenFlags, kCreateMode);
    }
  }
  if (descriptor < 0) return host::posix::ReplyForErrno(errno, Request::kOpen, false);
  return FinishOpen(descriptor, access, share_lock);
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
    return Done(0);
  }
  const ssize_t written = write(handle, bytes, count);
  if (written < 0) return posix::ReplyForErrno(errno, posix::Request::kWrite, character_device);
  if (state != nullptr) state->offset += written;
  return Done(static_cast<std::uint16_t>(written));
}

Reply CloseHandle(Handle handle) {
  HandleState* state = FindHandle(handle);
  bool character_device = false;
  if (state != nullptr) {
    character_device = S_ISCHR(state->mode);
    RestoreTerminal(*state);
    state->descriptor = -1;
  }
  if (close(handle) != 0) {
    return posix::ReplyForErrno(errno, posix::Request::kTransfer, character_device);
  }
  return Done(0);
}

Reply GetDeviceInformation(Handle handle) {
  return Done(IsCharacterDevice(handle) ? kDeviceIsCharacter : 0);
}

Reply SetBinaryMode(Handle handle) {
  HandleState* state = FindHandle(handle);
  if (state == nullptr || !isatty(handle)) return Done(0);
  struct termios settings = {};
  if (tcgetattr(handle, &settings) != 0) {
    return posix::ReplyForErrno(errno, posix::Request::kTransfer, true);
  }
  state->saved_terminal = settings;
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (tcsetattr(handle, TCSADRAIN, &settings) != 0) {
    return posix::ReplyForErrno(errno, posix::Request::kTransfer, true);
  }
  state->terminal_raw = true;
  return Done(0);
}

namespace posix {

void RestoreTerminalModes() {
  for (HandleState& state : handles) {
    if (state.descriptor >= 0) RestoreTerminal(state);
  }
}

}  // namespace posix
}  // namespace host
