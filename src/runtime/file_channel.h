// Channel 1: the one file channel of the program. It is opened on one
// file at a time, for reading or for writing, and every failure ends the
// run with the fatal error report at the caller's call site.
#ifndef GONGWISE_RUNTIME_FILE_CHANNEL_H
#define GONGWISE_RUNTIME_FILE_CHANNEL_H

#include <cstdint>
#include <string_view>

#include "platform/host.h"
#include "runtime/termination.h"
#include "runtime/text.h"

inline constexpr std::uint16_t kDiskBufferSize = 512;

enum class ChannelMode : std::uint8_t { kReading, kWriting };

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

// Registers the closing of channel 1 as a close-down action; called once
// after StartRun.
void RegisterChannelCloseDown();

// Opens channel 1 on an existing file for reading.
void OpenForReading(std::string_view name, CallSite site);

// Opens channel 1 for writing, creating a missing file. An existing file
// keeps its contents until the first hand-over cuts it to zero length.
void OpenForWriting(std::string_view name, CallSite site);

// -1 when no further character can be read, else 0. Uses up nothing.
int AtEndOfData(CallSite site);

// The next count characters, unchanged.
Text ReadCharacters(std::int16_t count, CallSite site);

// Stores one byte in the output buffer, handing a full buffer over first.
void PutByte(unsigned char byte, CallSite site);

// Hands over what the buffer holds, closes the file and releases the
// record. Does nothing when channel 1 is not open.
void CloseChannel(CallSite site);

// True while channel 1 is open.
bool ChannelIsOpen();

#endif
