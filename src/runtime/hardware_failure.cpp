#include "runtime/hardware_failure.h"

#include "runtime/error_messages.h"

int ErrorForHardwareFailure(host::Condition condition, bool character_device, int extended_error) {
  using host::Condition;
  // Tested before the condition, so a sharing or lock violation gives permission denied even when
  // the condition is, say, kNotReady.
  if (extended_error == host::kExtendedSharingViolation ||
      extended_error == host::kExtendedLockViolation) {
    return kErrorPermissionDenied;
  }
  switch (condition) {
    case Condition::kWriteProtected:
      return kErrorPermissionDenied;
    case Condition::kUnknownUnit:
      return kErrorDeviceUnavailable;
    case Condition::kOutOfPaper:
      return kErrorOutOfPaper;
    case Condition::kWriteFault:
      return kErrorDeviceFault;
    default:
      break;
  }
  // From here the kind of device matters: kNotReady means disk not ready on a disk but a timeout
  // on a character device.
  if (!character_device) {
    if (condition == Condition::kNotReady) return kErrorDiskNotReady;
    if (condition == Condition::kUnknownMedia) return kErrorDiskMedia;
    return kErrorDeviceIo;
  }
  if (condition == Condition::kNotReady) return kErrorDeviceTimeout;
  return kErrorDeviceIo;
}
