#include "runtime/failure_translation.h"

#include "runtime/error_messages.h"
#include "runtime/hardware_failure.h"

namespace {

bool IsSharingOrLockViolation(int extended_error) {
  return extended_error == host::kExtendedSharingViolation ||
         extended_error == host::kExtendedLockViolation;
}

// Access denied at an open: a file another program holds, else access.
int ErrorForDeniedOpen(int extended_error) {
  return IsSharingOrLockViolation(extended_error) ? kErrorPermissionDenied : kErrorPathFileAccess;
}

int ErrorForRefusedReadingOpen(std::uint16_t answer, int extended_error) {
  if (answer == host::kAnswerPathNotFound) return kErrorPathNotFound;
  if (answer == host::kAnswerAccessDenied) return ErrorForDeniedOpen(extended_error);
  return kErrorFileNotFound;
}

int ErrorForRefusedFirstOpen(std::uint16_t answer, int extended_error) {
  if (answer == host::kAnswerFileNotFound) return 0;
  if (answer == host::kAnswerPathNotFound) return kErrorPathNotFound;
  if (answer == host::kAnswerAccessDenied) return ErrorForDeniedOpen(extended_error);
  return kErrorTooManyFiles;
}

// The create and the open after it: access denied as above (a create
// refused for want of a directory entry, or by a host that keeps no
// extended error, is a full directory), file not found as it stands, any
// other answer too many files.
int ErrorForRefusedLaterOpen(RequestStep step, std::uint16_t answer, int extended_error) {
  if (answer == host::kAnswerFileNotFound) return kErrorFileNotFound;
  if (answer != host::kAnswerAccessDenied) return kErrorTooManyFiles;
  if (step == RequestStep::kSecondOpen) return ErrorForDeniedOpen(extended_error);
  return extended_error == host::kExtendedCannotMakeEntry ||
                 extended_error == host::kNoExtendedError
             ? kErrorTooManyFiles
             : kErrorPathFileAccess;
}

int ErrorForRefusal(std::uint16_t answer, RequestStep step, bool character_device,
                    int extended_error) {
  switch (step) {
    case RequestStep::kReadingOpen:
      return ErrorForRefusedReadingOpen(answer, extended_error);
    case RequestStep::kFirstOpen:
      return ErrorForRefusedFirstOpen(answer, extended_error);
    case RequestStep::kCreate:
    case RequestStep::kSecondOpen:
      return ErrorForRefusedLaterOpen(step, answer, extended_error);
    case RequestStep::kTransfer:
      break;
  }
  if (character_device) return kErrorDeviceIo;
  return IsSharingOrLockViolation(extended_error) ? kErrorPermissionDenied : kErrorPathFileAccess;
}

}  // namespace

int ErrorForReply(const host::Reply& reply, RequestStep step, bool character_device) {
  switch (reply.kind) {
    case host::ReplyKind::kDone:
      return 0;
    case host::ReplyKind::kRefused:
      return ErrorForRefusal(reply.value, step, character_device, reply.extended_error);
    case host::ReplyKind::kDiskFull:
      // Fewer bytes taken than handed: the medium is full (a device failed).
      return character_device ? kErrorDeviceIo : kErrorDiskFull;
    case host::ReplyKind::kHardwareFailure:
      return ErrorForHardwareFailure(reply.condition, reply.character_device, reply.extended_error);
    case host::ReplyKind::kNoMemory:
      return kErrorOutOfMemory;
    case host::ReplyKind::kBadName:
      // A part left without a name by the host's padding rule, as the name
      // rules end an empty one.
      return kErrorBadFileName;
  }
  return kErrorDeviceIo;
}
