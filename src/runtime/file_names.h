// File names as the program takes them: drive, current directory,
// upper case, eight-plus-three components, and the device names that no
// file open can reach.
#ifndef GONGWISE_RUNTIME_FILE_NAMES_H
#define GONGWISE_RUNTIME_FILE_NAMES_H

#include <cstddef>
#include <string_view>

#include "runtime/termination.h"
#include "runtime/text.h"

inline constexpr std::size_t kMaxResolvedPathLength = 128;

struct ResolvedPath {
  Text path;              // drive letter, colon, then the components
  bool wildcard = false;  // the last component holds * or ?
};

// True for KYBD:, SCRN:, CONS:, COM1:, COM2:, LPT1:, LPT2:, LPT3: and
// PIPE: (any case) followed by anything.
bool IsDeviceName(std::string_view name);

// Resolves a name against the current drive and directory. A bad name ends
// the run at the call site with error 64 (the name rules) or 68 (a drive
// without a current directory).
ResolvedPath ResolveFileName(std::string_view name, CallSite site);

#endif
