#include "runtime/file_channel.h"

#include "platform/host.h"
#include "runtime/error_messages.h"
#include "runtime/failure_translation.h"
#include "runtime/file_names.h"
#include "runtime/memory_requests.h"

namespace {

constexpr std::uint16_t kDiskBufferSize = 512;

enum class ChannelMode : std::uint8_t { kReading, kWriting };

// The channel record: what channel 1 holds between an open and its close.
struct FileChannel {
  ChannelMode mode = ChannelMode::kReading;
  host::Handle handle = 0;
  bool device = false;       // a character device, not a disk file
  bool more_data = false;    // reading: the end of the data is not met yet
  bool cut_pending = false;  // writing on a disk file: the first hand-over cuts the file
  std::uint16_t capacity = kDiskBufferSize;
  std::uint16_t fill = 0;      // reading: bytes the last read request delivered
  std::uint16_t position = 0;  // reading: next byte to take; writing: bytes held
  unsigned char buffer[kDiskBufferSize] = {};
};

// The close-down closes a channel left open by a failure.
constexpr CallSite kSiteCloseDown{0x0090, 0x0010};

constexpr int kEndOfData = -1;
constexpr unsigned char kEndOfFileByte = 0x1A;

FileChannel* channel1 = nullptr;

// The run-time's buffer memory: room for the record of the one channel.
struct BufferMemory {
  FileChannel record;
  bool taken = false;
};

BufferMemory buffer_memory;

// A fresh record, or nullptr when the memory cannot be had.
FileChannel* TakeChannelRecord() {
  if (buffer_memory.taken || !MemoryRequestGranted(sizeof(FileChannel))) return nullptr;
  buffer_memory.taken = true;
  buffer_memory.record = FileChannel{};
  return &buffer_memory.record;
}

void GiveBackChannelRecord() { buffer_memory.taken = false; }

// The error number for a failed request on an open handle.
int ErrorForTransfer(const host::Reply& reply, bool character_device) {
  return ErrorForReply(reply, RequestStep::kTransfer, character_device);
}

void ReleaseChannel() {
  GiveBackChannelRecord();
  channel1 = nullptr;
}

// A write or close inside CloseChannel failed: the handle is closed and the
// record released before the report, so nothing stays open behind it.
[[noreturn]] void AbandonChannel(int error_number, CallSite site, bool close_handle) {
  if (close_handle) host::CloseHandle(channel1->handle);
  ReleaseChannel();
  ReportFatalError(error_number, site);
}

void HandOver(CallSite site, bool closing) {
  FileChannel& channel = *channel1;
  if (channel.cut_pending) {
    channel.cut_pending = false;
    const host::Reply cut = host::WriteHandle(channel.handle, nullptr, 0);
    if (cut.kind != host::ReplyKind::kDone) {
      // The file was not cut: what the buffer holds must never be written
      // over its old contents, not even by the close-down.
      channel.position = 0;
      const int error = ErrorForTransfer(cut, channel.device);
      if (closing || cut.kind == host::ReplyKind::kDiskFull) AbandonChannel(error, site, true);
      ReportFatalError(error, site);
    }
  }
  const std::uint16_t held = channel.position;
  channel.position = 0;
  if (held == 0) return;
  host::Reply written = host::WriteHandle(channel.handle, channel.buffer, held);
  if (written.kind == host::ReplyKind::kDone && written.value == held) return;
  // A write done with fewer bytes than it was handed ran out of room.
  if (written.kind == host::ReplyKind::kDone) {
    written = host::DiskFullReply(written.value, channel.device);
  }
  const bool short_write = written.kind == host::ReplyKind::kDiskFull;
  const int error = ErrorForTransfer(written, channel.device);
  if (closing || short_write) AbandonChannel(error, site, true);
  ReportFatalError(error, site);
}

// Takes the next byte of the data, or kEndOfData.
int TakeNextByte(CallSite site) {
  FileChannel& channel = *channel1;
  if (!channel.more_data) return kEndOfData;
  if (channel.position == channel.fill) {
    const host::Reply read = host::ReadHandle(channel.handle, channel.buffer, channel.capacity);
    if (read.kind != host::ReplyKind::kDone) {
      ReportFatalError(ErrorForTransfer(read, channel.device), site);
    }
    if (read.value == 0) {
      channel.more_data = false;
      return kEndOfData;
    }
    channel.fill = read.value;
    channel.position = 0;
  }
  const unsigned char byte = channel.buffer[channel.position++];
  if (!channel.device && byte == kEndOfFileByte) {
    --channel.position;
    channel.more_data = false;
    return kEndOfData;
  }
  return byte;
}

// Opening steps 1 to 6: the name and the state of the channel.
ResolvedPath CheckOpen(std::string_view name, CallSite site) {
  if (name.empty()) ReportFatalError(kErrorBadFileNameOrNumber, site);
  const bool device_name = IsDeviceName(name);
  ResolvedPath resolved;
  if (!device_name) {
    resolved = ResolveFileName(name, site);
    if (resolved.wildcard) ReportFatalError(kErrorBadFileName, site);
  }
  if (channel1 != nullptr) ReportFatalError(kErrorFileAlreadyOpen, site);
  if (device_name) ReportFatalError(kErrorDeviceUnavailable, site);
  return resolved;
}

// An open or create that was not done ends the run. The host may need
// memory of its own for it (its spelling of the path), and a name that
// its padding rule leaves without a name part ends as an empty one.
[[noreturn]] void ReportRefusedOpen(const host::Reply& reply, RequestStep step, CallSite site) {
  ReportFatalError(ErrorForReply(reply, step, false), site);
}

host::Handle OpenHandleForWriting(std::string_view path, CallSite site) {
  const host::Reply first = host::OpenFile(path, host::AccessCode::kWriteOnly);
  if (first.kind == host::ReplyKind::kDone) return first.value;
  if (ErrorForReply(first, RequestStep::kFirstOpen, false) != 0) {
    ReportRefusedOpen(first, RequestStep::kFirstOpen, site);
  }
  const host::Reply created = host::CreateFile(path);
  if (created.kind != host::ReplyKind::kDone) {
    ReportRefusedOpen(created, RequestStep::kCreate, site);
  }
  host::CloseHandle(created.value);
  const host::Reply second = host::OpenFile(path, host::AccessCode::kWriteOnly);
  if (second.kind == host::ReplyKind::kDone) return second.value;
  ReportRefusedOpen(second, RequestStep::kSecondOpen, site);
}

// Opening step 8: the record, the device test and the mode.
void CompleteOpen(host::Handle handle, ChannelMode mode, CallSite site) {
  FileChannel* channel = TakeChannelRecord();
  if (channel == nullptr) {
    host::CloseHandle(handle);
    ReportFatalError(kErrorOutOfMemory, site);
  }
  channel->handle = handle;
  const host::Reply information = host::GetDeviceInformation(handle);
  if (information.kind != host::ReplyKind::kDone) {
    const int error = ErrorForTransfer(information, false);
    host::CloseHandle(handle);
    GiveBackChannelRecord();
    ReportFatalError(error, site);
  }
  if ((information.value & host::kDeviceIsCharacter) != 0) {
    channel->device = true;
    channel->capacity = 1;
    const host::Reply binary = host::SetBinaryMode(handle);
    if (binary.kind != host::ReplyKind::kDone) {
      const int error = ErrorForTransfer(binary, true);
      host::CloseHandle(handle);
      GiveBackChannelRecord();
      ReportFatalError(error, site);
    }
  }
  channel->mode = mode;
  if (mode == ChannelMode::kReading) {
    channel->more_data = true;
  } else {
    channel->cut_pending = !channel->device;
  }
  channel1 = channel;
}

void CloseChannelAtEnd() { CloseChannel(kSiteCloseDown); }

}  // namespace

void RegisterChannelCloseDown() { RegisterCloseDownAction(CloseChannelAtEnd); }

void OpenForReading(std::string_view name, CallSite site) {
  const ResolvedPath resolved = CheckOpen(name, site);
  const host::Reply opened = host::OpenFile(resolved.path, host::AccessCode::kReadOnly);
  if (opened.kind != host::ReplyKind::kDone) {
    ReportRefusedOpen(opened, RequestStep::kReadingOpen, site);
  }
  CompleteOpen(opened.value, ChannelMode::kReading, site);
}

void OpenForWriting(std::string_view name, CallSite site) {
  const ResolvedPath resolved = CheckOpen(name, site);
  CompleteOpen(OpenHandleForWriting(resolved.path, site), ChannelMode::kWriting, site);
}

int AtEndOfData(CallSite site) {
  if (!channel1->more_data) return -1;
  if (TakeNextByte(site) == kEndOfData) return -1;
  --channel1->position;
  return 0;
}

Text ReadCharacters(std::int16_t count, CallSite site) {
  if (count < 0) ReportFatalError(kErrorIllegalFunctionCall, site);
  return RunTextStep(site, [&] {
    Text text;
    text.reserve(static_cast<std::size_t>(count));
    for (std::int16_t i = 0; i < count; ++i) {
      const int byte = TakeNextByte(site);
      if (byte == kEndOfData) ReportFatalError(kErrorInputPastEnd, site);
      text.push_back(static_cast<char>(byte));
    }
    return text;
  });
}

void PutByte(unsigned char byte, CallSite site) {
  FileChannel& channel = *channel1;
  if (channel.device && byte == kEndOfFileByte) return;
  if (channel.position == channel.capacity) HandOver(site, false);
  channel.buffer[channel.position++] = byte;
}

void CloseChannel(CallSite site) {
  if (channel1 == nullptr) return;
  if (channel1->mode == ChannelMode::kWriting) HandOver(site, true);
  const host::Reply closed = host::CloseHandle(channel1->handle);
  if (closed.kind != host::ReplyKind::kDone) {
    AbandonChannel(ErrorForTransfer(closed, channel1->device), site, false);
  }
  ReleaseChannel();
}

bool ChannelIsOpenForTesting() { return channel1 != nullptr; }
