// Device errors that the host reports in the middle of a request: which
// error number each becomes.
#ifndef GONGWISE_RUNTIME_HARDWARE_FAILURE_H
#define GONGWISE_RUNTIME_HARDWARE_FAILURE_H

#include "platform/host.h"

// The error number for a reported condition: the first row of the
// hardware-failure table that fits, with the extended error read when the
// failure was reported (host::kNoExtendedError when the host keeps none).
int ErrorForHardwareFailure(host::Condition condition, bool character_device, int extended_error);

#endif
