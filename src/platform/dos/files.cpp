// File handles on MS-DOS, with its own function requests:
//
//   3Dh open with access code 0 or 1, compatibility sharing mode
//   3Ch create with normal attributes (0)
//   3Fh read, 40h write (a request of zero bytes cuts the file), 3Eh close
//   4400h, 4401h  device information, and raw mode for a character device
//   59h   the extended error of a refused request, from MS-DOS 3 on
//   0Dh   the disk reset after a write-protected disk
//
// A critical error met during a request reaches the program's handler,
// which answers it and reads its extended error; the request then comes
// back as the hardware failure the handler noted, whatever the system
// answered. A write-protected disk is answered, once the request is back
// and the handler has returned, by a reset of the disks, as DOS asks.
#include "platform/dos/dos_host.h"
#include "platform/name_padding.h"

namespace {

using host::Reply;
using host::dos::CallDos;
using host::dos::Function;
using host::dos::Registers;

constexpr std::size_t kMaxPath = 128;
constexpr std::uint16_t kRawMode = 0x20;

// The answer of a request: done with ax, a critical error, or a refusal.
Reply Answer(const Registers& r) {
  Reply critical;
  if (host::dos::TakeCriticalError(critical)) return critical;
  if (r.carry) return host::RefusedReply(r.ax, host::dos::AskExtendedError());
  return host::DoneReply(r.ax);
}

// The host's whole answer to a request: its reply, after the disk reset
// that a write-protected disk asks for.
Reply Replied(const Reply& reply) {
  if (reply.kind == host::ReplyKind::kHardwareFailure &&
      reply.condition == host::Condition::kWriteProtected) {
    Registers reset;
    reset.ax = Function(0x0D);
    CallDos(reset);
  }
  return reply;
}

// Opens or creates: the path, followed by a NUL byte, in the program's
// segment.
Reply RequestWithPath(std::uint16_t function, std::uint16_t cx, std::string_view path) {
  char name[kMaxPath + 1];
  if (path.size() > kMaxPath) {
    return host::RefusedReply(host::kAnswerPathNotFound, host::kNoExtendedError);
  }
  if (name_padding::HasNamelessPart(path)) return host::BadNameReply();
  for (std::size_t i = 0; i < path.size(); ++i) name[i] = path[i];
  name[path.size()] = '\0';
  Registers r;
  r.ax = function;
  r.cx = cx;
  r.dx_memory = name;
  CallDos(r);
  const Reply reply = Answer(r);
  // A critical error answered "ignore" (before MS-DOS 3.1) may still have
  // given a handle, which the failed open or create gives back.
  if (reply.kind == host::ReplyKind::kHardwareFailure && !r.carry) {
    Registers close;
    close.ax = Function(0x3E);
    close.bx = r.ax;
    CallDos(close);
  }
  return Replied(reply);
}

Reply Transfer(std::uint8_t function, host::Handle handle, const unsigned char* bytes,
               std::uint16_t count) {
  Registers r;
  r.ax = Function(function);
  r.bx = handle;
  r.cx = count;
  r.dx_memory = bytes;
  CallDos(r);
  return Replied(Answer(r));
}

// Function 4400h: the device word in DX.
Registers AskDeviceInformation(host::Handle handle) {
  Registers r;
  r.ax = Function(0x44, 0x00);
  r.bx = handle;
  CallDos(r);
  return r;
}

}  // namespace

namespace host {

Reply OpenFile(std::string_view path, AccessCode access) {
  return RequestWithPath(dos::Function(0x3D, static_cast<std::uint8_t>(access)), 0, path);
}

Reply CreateFile(std::string_view path) { return RequestWithPath(dos::Function(0x3C), 0, path); }

Reply ReadHandle(Handle handle, unsigned char* buffer, std::uint16_t count) {
  return Transfer(0x3F, handle, buffer, count);
}

Reply WriteHandle(Handle handle, const unsigned char* bytes, std::uint16_t count) {
  return Transfer(0x40, handle, bytes, count);
}

Reply CloseHandle(Handle handle) {
  Registers r;
  r.ax = Function(0x3E);
  r.bx = handle;
  CallDos(r);
  return Replied(Answer(r));
}

Reply GetDeviceInformation(Handle handle) {
  const Registers r = AskDeviceInformation(handle);
  const Reply reply = Replied(Answer(r));
  return reply.kind == ReplyKind::kDone ? DoneReply(r.dx) : reply;
}

Reply SetBinaryMode(Handle handle) {
  const Registers get = AskDeviceInformation(handle);
  const Reply information = Replied(Answer(get));
  if (information.kind != ReplyKind::kDone) return information;
  Registers set;
  set.ax = Function(0x44, 0x01);
  set.bx = handle;
  set.dx = static_cast<std::uint16_t>((get.dx & 0xFF) | kRawMode);
  CallDos(set);
  return Replied(Answer(set));
}

}  // namespace host
