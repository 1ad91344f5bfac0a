// The services of the host operating system that the run-time and the
// program's logic use. Everything that touches the host goes through here;
// one implementation file set per host lives beside this header (linux/,
// win32/, dos/), and the tests link a fake host in its place. The services
// take and fill the caller's buffers; none hands back memory of its own.
//
// The services follow the disk operating system the program was written
// for: file handles, answer codes (2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, ...), an extended error code, and
// critical conditions that a device reports in the middle of a request.
#ifndef GONGWISE_PLATFORM_HOST_H
#define GONGWISE_PLATFORM_HOST_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host {

// --- Process -------------------------------------------------------------

// The command tail: the bytes after the program name, as the host hands
// them over, from main's arguments (a host that keeps its own command line
// reads that instead). The caller scans it for its end (0D or 00). Copies
// at most capacity bytes of it into buffer and gives its whole length, so
// that a call with capacity 0 asks for the length alone.
std::size_t ReadCommandTail(int argc, char** argv, char* buffer, std::size_t capacity);

// Ends the process with the exit code. Gives back anything the host layer
// still holds (terminal settings of a device opened in binary mode).
[[noreturn]] void EndProcess(int exit_code);

// --- Console -------------------------------------------------------------

enum class StandardHandle { kInput, kOutput };

// True when the standard handle is the interactive console.
bool IsConsole(StandardHandle handle);

// Writes bytes to standard output. A failure is ignored.
void WriteStandardOutput(std::string_view bytes);

// Break checking: the interrupt key stops nothing between these two calls.
void SwitchBreakCheckingOff();
void RestoreBreakChecking();

// Device errors (critical conditions) reach the program as replies of the
// file services between these two calls, never as a question to the user.
void TakeOverDeviceErrors();
void GiveBackDeviceErrors();

// The pause prompt's keyboard: discard keys typed ahead, then wait for one
// key, which is neither echoed nor interpreted. End of input ends the wait.
void DiscardTypedAhead();
void ReadKeyWithoutEcho();

// --- Files ---------------------------------------------------------------

using Handle = std::uint16_t;

enum class AccessCode : std::uint8_t { kReadOnly = 0, kWriteOnly = 1 };

// Critical conditions, numbered as the disk operating system numbers them.
enum class Condition : std::uint8_t {
  kWriteProtected = 0,
  kUnknownUnit = 1,
  kNotReady = 2,
  kUnknownCommand = 3,
  kDataError = 4,
  kBadRequest = 5,
  kSeekError = 6,
  kUnknownMedia = 7,
  kSectorNotFound = 8,
  kOutOfPaper = 9,
  kWriteFault = 10,
  kReadFault = 11,
  kGeneralFailure = 12,
};

enum class ReplyKind : std::uint8_t {
  kDone,             // value: the handle, the byte count, the device word
  kRefused,          // value: the answer code
  kDiskFull,         // a write: value bytes were taken, then the medium was full
  kHardwareFailure,  // condition and character_device tell what the device reported
  kNoMemory,         // an open, a create or a close (its directory's sync): the host
                     // had no memory of its own for it
  kBadName,          // an open or create: a part of the path is padding only before
                     // its point, so the part has no name (as an empty name part)
};

// Extended error codes.
inline constexpr int kNoExtendedError = -1;  // the host keeps none
inline constexpr int kExtendedSharingViolation = 32;
inline constexpr int kExtendedLockViolation = 33;
inline constexpr int kExtendedCannotMakeEntry = 82;

// The whole answer to one request. A refusal and a hardware failure carry
// the extended error the host gave for them when it answered
// (kNoExtendedError when it keeps none), so nothing is asked afterwards.
struct Reply {
  ReplyKind kind = ReplyKind::kDone;
  std::uint16_t value = 0;
  Condition condition = Condition::kGeneralFailure;
  bool character_device = false;
  int extended_error = kNoExtendedError;
};

inline Reply DoneReply(std::uint16_t value) { return Reply{ReplyKind::kDone, value}; }
inline Reply RefusedReply(std::uint16_t answer, int extended_error) {
  return Reply{ReplyKind::kRefused, answer, Condition::kGeneralFailure, false, extended_error};
}
inline Reply DiskFullReply(std::uint16_t accepted, bool character_device) {
  return Reply{ReplyKind::kDiskFull, accepted, Condition::kGeneralFailure, character_device};
}
inline Reply HardwareFailureReply(Condition condition, bool character_device, int extended_error) {
  return Reply{ReplyKind::kHardwareFailure, 0, condition, character_device, extended_error};
}
inline Reply NoMemoryReply() { return Reply{ReplyKind::kNoMemory, 0}; }
inline Reply BadNameReply() { return Reply{ReplyKind::kBadName, 0}; }

// Answer codes of the file services.
inline constexpr std::uint16_t kAnswerInvalidFunction = 1;
inline constexpr std::uint16_t kAnswerFileNotFound = 2;
inline constexpr std::uint16_t kAnswerPathNotFound = 3;
inline constexpr std::uint16_t kAnswerTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAnswerAccessDenied = 5;

// Bit of the device word: the handle belongs to a character device.
inline constexpr std::uint16_t kDeviceIsCharacter = 0x80;

// Paths are resolved paths: a drive letter, a colon and the rest, with
// backslash or slash separators.
Reply OpenFile(std::string_view path, AccessCode access);
Reply CreateFile(std::string_view path);
Reply ReadHandle(Handle handle, unsigned char* buffer, std::uint16_t count);
// A request of zero bytes cuts the file at the handle's current position.
Reply WriteHandle(Handle handle, const unsigned char* bytes, std::uint16_t count);
Reply CloseHandle(Handle handle);
Reply GetDeviceInformation(Handle handle);
Reply SetBinaryMode(Handle handle);

// The current drive letter (upper case).
char GetCurrentDrive();

// The current directory of a drive, without drive and leading separator;
// empty for the root. Copies at most capacity bytes of it into buffer and
// sets length to its whole length. False when the drive has none to give.
bool GetCurrentDirectory(char drive, char* buffer, std::size_t capacity, std::size_t& length);

}  // namespace host

#endif
