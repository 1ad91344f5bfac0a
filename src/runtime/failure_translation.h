// How the host's reply to a file request becomes an error number: one
// function, from the reply and the step of the channel it answers.
#ifndef GONGWISE_RUNTIME_FAILURE_TRANSLATION_H
#define GONGWISE_RUNTIME_FAILURE_TRANSLATION_H

#include "platform/host.h"

// The requests of channel 1 whose refusals are read differently.
enum class RequestStep : std::uint8_t {
  kReadingOpen,  // the open for reading
  kFirstOpen,    // the first open for writing (a missing file is then created)
  kCreate,       // the create of a missing file
  kSecondOpen,   // the open after the create
  kTransfer,     // a read, write, close, device word or binary mode of an open handle
};

// The error number for the host's reply at the step; character_device
// tells what the handle of a transfer is (a hardware failure carries its
// own). 0 when the reply is no error there: a request done, and a first
// open answered 2, file not found, after which the file is created.
int ErrorForReply(const host::Reply& reply, RequestStep step, bool character_device);

#endif
