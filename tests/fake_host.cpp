#include "fake_host.h"

#include <algorithm>
#include <cstring>

#include "runtime/file_channel.h"
#include "runtime/termination.h"

namespace fake {
namespace {

FakeHost* current = nullptr;

// The position belongs to the handle, so two handles on one path move independently.
struct OpenFakeFile {
  std::string path;
  bool writing = false;
  std::size_t offset = 0;
};

// Handles keep a path and look the file up at each request, so an older handle sees the new
// contents after CreateFile replaces the file.
std::map<host::Handle, OpenFakeFile> open_files;
host::Handle next_handle = 5;

bool TakeScripted(std::deque<host::Reply>& queue, host::Reply& reply) {
  if (queue.empty()) return false;
  reply = queue.front();
  queue.pop_front();
  return reply.kind != host::ReplyKind::kDone;
}

// Callers log before they look at the script, so refused requests appear in the sequence too.
void Log(std::string service, std::string path = "", int count = 0) {
  Host().requests.push_back(
      {std::move(service), std::move(path), count, Host().standard_output.size()});
}

host::Reply Done(std::uint16_t value) { return host::DoneReply(value); }

}  // namespace

FakeHost& Host() {
  if (current == nullptr) current = new FakeHost;
  return *current;
}

void Reset() {
  // References obtained from Host() before this point dangle afterwards.
  delete current;
  current = new FakeHost;
  // The handle table lives outside FakeHost and must be cleared with it, or old handles would name
  // files that the fresh host does not have.
  open_files.clear();
  next_handle = 5;
}

host::Reply Refused(std::uint16_t answer, int extended_error) {
  return host::RefusedReply(answer, extended_error);
}

host::Reply HardwareFailure(host::Condition condition, bool character_device, int extended_error) {
  return host::HardwareFailureReply(condition, character_device, extended_error);
}

host::Reply DiskFull(std::uint16_t accepted) { return host::DiskFullReply(accepted, false); }

// Only ProcessEnded is caught; any other exception passes through to the test.
int RunToEnd(const std::function<void()>& body) {
  try {
    StartRun();
    RegisterChannelCloseDown();
    body();
    EndRun();
  } catch (const ProcessEnded& ended) {
    return ended.exit_code;
  }
}

}  // namespace fake

namespace host {

using fake::Host;

std::size_t ReadCommandTail(int, char**, char* buffer, std::size_t capacity) {
  const std::string& tail = Host().command_tail;
  // At most capacity bytes are copied, without a closing null, but the full length is returned: a
  // tail of 200 bytes with a capacity of 128 copies 128 and returns 200.
  tail.copy(buffer, std::min(capacity, tail.size()));
  return tail.size();
}
void EndProcess(int exit_code) { throw fake::ProcessEnded{exit_code}; }

bool IsConsole(StandardHandle handle) {
  return handle == StandardHandle::kInput ? Host().input_is_console : Host().output_is_console;
}
void WriteStandardOutput(std::string_view bytes) { Host().standard_output.append(bytes); }
void SwitchBreakCheckingOff() { Host().break_checking_off = true; }
void RestoreBreakChecking() { Host().break_checking_off = false; }
void TakeOverDeviceErrors() { Host().device_errors_taken = true; }
void GiveBackDeviceErrors() { Host().device_errors_taken = false; }
void DiscardTypedAhead() {
  ++Host().typed_ahead_discards;
  fake::Log("discard");
}
void ReadKeyWithoutEcho() {
  ++Host().keys_read;
  fake::Log("key");
}

Reply OpenFile(std::string_view path, AccessCode access) {
  fake::Log("open", std::string(path));
  Reply reply;
  if (fake::TakeScripted(Host().open_replies, reply)) return reply;
  auto found = Host().files.find(std::string(path));
  if (found == Host().files.end()) return fake::Refused(kAnswerFileNotFound, kAnswerFileNotFound);
  // Closing does not hand a number back, so a stale handle is not mistaken for the next file
  // opened.
  const Handle handle = fake::next_handle++;
  fake::open_files[handle] = {std::string(path), access == AccessCode::kWriteOnly, 0};
  return fake::Done(handle);
}

Reply CreateFile(std::string_view path) {
  fake::Log("create", std::string(path));
  Reply reply;
  if (fake::TakeScripted(Host().create_replies, reply)) return reply;
  // An existing file loses its bytes and its character_device mark here; a scripted failure
  // returns earlier and leaves it untouched.
  Host().files[std::string(path)] = fake::FakeFile{};
  const Handle handle = fake::next_handle++;
  fake::open_files[handle] = {std::string(path), true, 0};
  return fake::Done(handle);
}

Reply ReadHandle(Handle handle, unsigned char* buffer, std::uint16_t count) {
  fake::Log("read", "", count);
  Reply reply;
  if (fake::TakeScripted(Host().read_replies, reply)) return reply;
  fake::OpenFakeFile& file = fake::open_files.at(handle);
  const std::string& bytes = Host().files.at(file.path).bytes;
  // The inner minimum keeps the subtraction from wrapping when the file was cut shorter than this
  // handle's position. With 10 bytes, offset 8 and count 4, two bytes are read; the next read
  // gives 0, the end of the file.
  const std::size_t available = bytes.size() - std::min(bytes.size(), file.offset);
  const std::size_t taken = std::min<std::size_t>(available, count);
  std::memcpy(buffer, bytes.data() + file.offset, taken);
  file.offset += taken;
  return fake::Done(static_cast<std::uint16_t>(taken));
}

Reply WriteHandle(Handle handle, const unsigned char* bytes, std::uint16_t count) {
  fake::Log("write", "", count);
  Reply reply;
  if (fake::TakeScripted(Host().write_replies, reply)) return reply;
  std::uint16_t take = count;
  // A zero-byte write also uses up a queued limit, though its reply is 0 regardless.
  if (!Host().write_accepts.empty()) {
    take = std::min(count, Host().write_accepts.front());
    Host().write_accepts.pop_front();
  }
  fake::OpenFakeFile& file = fake::open_files.at(handle);
  std::string& contents = Host().files.at(file.path).bytes;
  // Writing zero bytes sets the file's length to the current position: it cuts off what follows,
  // or pads with null bytes if the position lies beyond the end.
  if (count == 0) {
    contents.resize(file.offset);
    return fake::Done(0);
  }
  // The file only grows here: 4 bytes at offset 8 turn 10 bytes into 12, while a file of 20 keeps
  // its length and has bytes 8 to 11 overwritten.
  contents.resize(std::max(contents.size(), file.offset + take));
  contents.replace(file.offset, take, reinterpret_cast<const char*>(bytes), take);
  file.offset += take;
  return fake::Done(take);
}

Reply CloseHandle(Handle handle) {
  fake::Log("close");
  // The handle is gone before the script is consulted, so even a close that reports failure
  // releases it.
  fake::open_files.erase(handle);
  Reply reply;
  if (fake::TakeScripted(Host().close_replies, reply)) return reply;
  return fake::Done(0);
}

Reply GetDeviceInformation(Handle handle) {
  const fake::OpenFakeFile& file = fake::open_files.at(handle);
  return fake::Done(Host().files.at(file.path).character_device ? kDeviceIsCharacter : 0);
}

Reply SetBinaryMode(Handle) {
  fake::Log("binary");
  Reply reply;
  if (fake::TakeScripted(Host().binary_mode_replies, reply)) return reply;
  return fake::Done(0);
}

char GetCurrentDrive() { return Host().current_drive; }

// For a drive without an entry, buffer and length stay as they were. Otherwise length is the full
// size, even if the copy was cut to capacity.
bool GetCurrentDirectory(char drive, char* buffer, std::size_t capacity, std::size_t& length) {
  auto found = Host().current_directories.find(drive);
  if (found == Host().current_directories.end()) return false;
  found->second.copy(buffer, std::min(capacity, found->second.size()));
  length = found->second.size();
  return true;
}

}  // namespace host
