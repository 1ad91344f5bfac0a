// The host's status record: whether the operator's page bell is on.
#ifndef GONGWISE_NOTICE_STATUS_RECORD_H
#define GONGWISE_NOTICE_STATUS_RECORD_H

#include <string_view>

#include "runtime/text.h"

inline constexpr std::string_view kBellOnMessage = "Page bell is on, Sysop is available for chat.";
inline constexpr std::string_view kBellOffMessage =
    "Page bell is off, Sysop is not available for chat.";

// Reads at most the first 118 characters of the status file on channel 1,
// closes it, and gives the on message when positions 115 and 116 hold 00 01.
Text ReadPageBellMessage(std::string_view status_file_name);

#endif
