// The error numbers the run can stop with, and their messages.
#ifndef GONGWISE_RUNTIME_ERROR_MESSAGES_H
#define GONGWISE_RUNTIME_ERROR_MESSAGES_H

#include <string_view>

inline constexpr int kErrorIllegalFunctionCall = 5;
inline constexpr int kErrorOutOfMemory = 7;
inline constexpr int kErrorOutOfStringSpace = 14;
inline constexpr int kErrorDeviceTimeout = 24;
inline constexpr int kErrorDeviceFault = 25;
inline constexpr int kErrorOutOfPaper = 27;
inline constexpr int kErrorBadFileNameOrNumber = 52;
inline constexpr int kErrorFileNotFound = 53;
inline constexpr int kErrorFileAlreadyOpen = 55;
inline constexpr int kErrorDeviceIo = 57;
inline constexpr int kErrorDiskFull = 61;
inline constexpr int kErrorInputPastEnd = 62;
inline constexpr int kErrorBadFileName = 64;
inline constexpr int kErrorTooManyFiles = 67;
inline constexpr int kErrorDeviceUnavailable = 68;
inline constexpr int kErrorPermissionDenied = 70;
inline constexpr int kErrorDiskNotReady = 71;
inline constexpr int kErrorDiskMedia = 72;
inline constexpr int kErrorPathFileAccess = 75;
inline constexpr int kErrorPathNotFound = 76;

// The message of an error number; "Unprintable error" for a number that
// has none.
std::string_view LookUpErrorMessage(int error_number);

#endif
