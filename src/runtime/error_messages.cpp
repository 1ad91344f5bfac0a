/*
 * Turns an error number into its text by a linear search of one constant table, with a fixed text
 * for numbers that have no row.
 */
#include "runtime/error_messages.h"

namespace {

struct MessageEntry {
  int number;
  std::string_view message;
};

// Row order carries no meaning, since the numbers are distinct; a number added to the header
// without a row here gets the fallback text.
constexpr MessageEntry kMessages[] = {
    {kErrorIllegalFunctionCall, "Illegal function call"},
    {kErrorOutOfMemory, "Out of memory"},
    {kErrorOutOfStringSpace, "Out of string space"},
    {kErrorDeviceTimeout, "Device timeout"},
    {kErrorDeviceFault, "Device fault"},
    {kErrorOutOfPaper, "Out of paper"},
    {kErrorBadFileNameOrNumber, "Bad file name or number"},
    {kErrorFileNotFound, "File not found"},
    {kErrorFileAlreadyOpen, "File already open"},
    {kErrorDeviceIo, "Device I/O error"},
    {kErrorDiskFull, "Disk full"},
    {kErrorInputPastEnd, "Input past end of file"},
    {kErrorBadFileName, "Bad file name"},
    {kErrorTooManyFiles, "Too many files"},
    {kErrorDeviceUnavailable, "Device unavailable"},
    {kErrorPermissionDenied, "Permission denied"},
    {kErrorDiskNotReady, "Disk not ready"},
    {kErrorDiskMedia, "Disk-media error"},
    {kErrorPathFileAccess, "Path/File access error"},
    {kErrorPathNotFound, "Path not found"},
};

}  // namespace

std::string_view LookUpErrorMessage(int error_number) {
  for (const MessageEntry& entry : kMessages) {
    if (entry.number == error_number) return entry.message;
  }
  // 54, for example, matches no row and ends here.
  return "Unprintable error";
}
