// What the POSIX implementation files of the host layer share.
#ifndef GONGWISE_PLATFORM_POSIX_POSIX_HOST_H
#define GONGWISE_PLATFORM_POSIX_POSIX_HOST_H

#include <string>
#include <string_view>

#include "platform/host.h"

namespace host::posix {

// What kind of request failed, for the mapping of errno to a reply.
enum class Request {
  kOpen,      // open, create, a directory looked up on the way
  kLock,      // the sharing lock taken at an open
  kTransfer,  // read, close, status and settings of an open handle
  kWrite,     // a write or the cut of a file
};

// The reply for a failed request, and the extended error it leaves.
Reply ReplyForErrno(int error, Request request, bool character_device);

// A refusal with an answer code and the extended error it leaves.
Reply Refuse(std::uint16_t answer, int extended_error);

// Gives back the terminal settings of a device opened in binary mode.
void RestoreTerminalModes();

// Where a resolved path leads on this host.
enum class Target {
  kFile,         // host_path names it
  kNullDevice,   // NUL
  kTerminal,     // CON, the controlling terminal
  kMissingUnit,  // AUX, PRN, COMn, LPTn: no such device here
  kNoDrive,      // a drive other than C:
};

Target ClassifyPath(std::string_view dos_path);

// The host spelling of a resolved path on drive C: separators become '/',
// and each component is looked up in its directory ignoring the case of
// a-z (an exact spelling wins, else the first match in byte order; with no
// match the component stays as written). False when a directory on the way
// is missing or not a directory (error ENOTDIR), or cannot be listed (error
// the errno of the listing).
bool FindHostPath(std::string_view dos_path, std::string& host_path, int& error);

// The resolved path on drive C: with '/' separators, spelt as written.
std::string LiteralHostPath(std::string_view dos_path);

}  // namespace host::posix

#endif
