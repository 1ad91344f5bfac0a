/*
 * Maps refused host requests and short writes to the error numbers the run can stop with. For
 * opens the answer code picks the case, and the extended error only splits access denied, for
 * instance 70 for a sharing violation. No state is kept between calls.
 */
#include "runtime/failure_translation.h"

#include "platform/host.h"
#include "runtime/error_messages.h"

namespace {

bool IsSharingOrLockViolation(int extended_error) {
  return extended_error == host::kExtendedSharingViolation ||
         extended_error == host::kExtendedLockViolation;
}

}  // namespace

int ErrorForReadingOpen(std::uint16_t answer, int extended_error) {
  if (answer == host::kAnswerPathNotFound) return kErrorPathNotFound;
  if (answer == host::kAnswerAccessDenied) {
    return IsSharingOrLockViolation(extended_error) ? kErrorPermissionDenied : kErrorPathFileAccess;
  }
  return kErrorFileNotFound;
}

int ErrorForWritingOpen(WritingRequest request, std::uint16_t answer, int extended_error) {
  switch (request) {
    case WritingRequest::kFirstOpen:
      if (answer == host::kAnswerPathNotFound) return kErrorPathNotFound;
      if (answer == host::kAnswerAccessDenied) {
        return IsSharingOrLockViolation(extended_error) ? kErrorPermissionDenied
                                                        : kErrorPathFileAccess;
      }
      // Any other answer, file not found included, gives 67; this case never reaches the lines
      // after the switch.
      return kErrorTooManyFiles;
    case WritingRequest::kCreate:
      if (answer == host::kAnswerAccessDenied) {
        // A full disk on a Windows host arrives here as access denied with
        // kExtendedCannotMakeEntry and gives 67; an absent extended error counts the same.
        return extended_error == host::kExtendedCannotMakeEntry ||
                       extended_error == host::kNoExtendedError
                   ? kErrorTooManyFiles
                   : kErrorPathFileAccess;
      }
      break;
    case WritingRequest::kSecondOpen:
      if (answer == host::kAnswerAccessDenied) {
        return IsSharingOrLockViolation(extended_error) ? kErrorPermissionDenied
                                                        : kErrorPathFileAccess;
      }
      break;
  }
  // Reached by a create or second open whose answer was not access denied.
  if (answer == host::kAnswerFileNotFound) return kErrorFileNotFound;
  return kErrorTooManyFiles;
}

int ErrorForRefusedTransfer(bool character_device, int extended_error) {
  // Tested first, so a sharing violation on a character device still gives 57, not 70.
  if (character_device) return kErrorDeviceIo;
  return IsSharingOrLockViolation(extended_error) ? kErrorPermissionDenied : kErrorPathFileAccess;
}

int ErrorForShortWrite(bool character_device) {
  return character_device ? kErrorDeviceIo : kErrorDiskFull;
}
