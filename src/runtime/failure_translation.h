// How the host's answers to file requests become error numbers: one
// function per table (opening for reading, opening for writing, and the
// requests on an open channel).
#ifndef GONGWISE_RUNTIME_FAILURE_TRANSLATION_H
#define GONGWISE_RUNTIME_FAILURE_TRANSLATION_H

#include <cstdint>

// Opening for reading refused with the answer.
int ErrorForReadingOpen(std::uint16_t answer, int extended_error);

enum class WritingRequest { kFirstOpen, kCreate, kSecondOpen };

// Opening for writing refused with the answer at one of its requests. A
// first open answered 2, file not found, is not an error (the file is then
// created); the caller handles it before asking here.
int ErrorForWritingOpen(WritingRequest request, std::uint16_t answer, int extended_error);

// A read, write or close refused by the host.
int ErrorForRefusedTransfer(bool character_device, int extended_error);

// A write that took fewer bytes than it was handed.
int ErrorForShortWrite(bool character_device);

#endif
