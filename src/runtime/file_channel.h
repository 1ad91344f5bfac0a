// Channel 1: the one file channel of the program. It is opened on one
// file at a time, for reading or for writing, and every failure ends the
// run with the fatal error report at the caller's call site.
#ifndef GONGWISE_RUNTIME_FILE_CHANNEL_H
#define GONGWISE_RUNTIME_FILE_CHANNEL_H

#include <cstdint>
#include <string_view>

#include "runtime/termination.h"
#include "runtime/text.h"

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

// For the tests: true while channel 1 is open.
bool ChannelIsOpenForTesting();

#endif
