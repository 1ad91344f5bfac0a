// Critical errors on MS-DOS: what the program's handler (interrupt 24h)
// answers and notes, and how a request made afterwards learns of it.
//
// The handler notes the condition (the low byte of DI) and whether the
// device is a character device (AH bit 7 set, and bit 15 of the device's
// attribute word), and answers "fail" where the system allows it (AH bit
// 3, from MS-DOS 3.1 on), else "ignore": either way the request comes
// back to the program, which reports the noted condition.
//
// The extended error of a critical error is asked inside the handler
// (function 59h): afterwards the system would answer 83, "fail on
// interrupt 24h", for the request the handler failed. 59h is one of the
// few functions a handler may call (01h-0Ch, 30h and 59h); the disk reset
// (0Dh) that a write-protected disk asks for comes after the handler, in
// the file services' answer to the request (files.cpp).
#include "platform/dos/dos_host.h"

namespace {

constexpr std::uint8_t kNotADisk = 0x80;
constexpr std::uint8_t kFailAllowed = 0x08;
constexpr std::uint16_t kCharacterDeviceAttribute = 0x8000;
constexpr std::uint8_t kLastCondition = 12;
constexpr std::uint8_t kAnswerIgnore = 0;
constexpr std::uint8_t kAnswerFail = 3;

// Written by the handler while a request runs; no address of a local is
// taken here, as the handler runs on the system's stack.
struct CriticalError {
  bool met = false;
  std::uint8_t condition = 0;
  bool character_device = false;
  int extended_error = host::kNoExtendedError;
};

CriticalError noted;

}  // namespace

namespace host::dos {

extern "C" std::uint8_t AnswerCriticalError(std::uint8_t ah, std::uint16_t di,
                                            std::uint16_t device_attributes) {
  noted.met = true;
  noted.condition = static_cast<std::uint8_t>(di & 0xFF);
  noted.character_device =
      (ah & kNotADisk) != 0 && (device_attributes & kCharacterDeviceAttribute) != 0;
  noted.extended_error = AskExtendedError();
  return (ah & kFailAllowed) != 0 ? kAnswerFail : kAnswerIgnore;
}

void CallDos(Registers& r) {
  noted.met = false;
  EnterDos(r);
}

bool TakeCriticalError(Reply& reply) {
  if (!noted.met) return false;
  noted.met = false;
  const std::uint8_t code = noted.condition;
  const auto condition = static_cast<Condition>(code > kLastCondition ? kLastCondition : code);
  reply = HardwareFailureReply(condition, noted.character_device, noted.extended_error);
  return true;
}

int AskExtendedError() {
  return MajorVersion() < 3 ? kNoExtendedError : EnterDosForExtendedError();
}

}  // namespace host::dos
