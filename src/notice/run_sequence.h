// The program's own logic from the command tail to the end of the run.
#ifndef GONGWISE_NOTICE_RUN_SEQUENCE_H
#define GONGWISE_NOTICE_RUN_SEQUENCE_H

#include <string_view>

#include "runtime/text.h"

inline constexpr std::string_view kBothFilesComplaint =
    "Must specify both files for processing, separated by a single space!";
inline constexpr std::string_view kExtensionComplaint =
    "No extension may be specified for the second filename!";

// The normalised command line: leading blanks dropped, ended at the first
// 0D or 00, a to z upper-cased, every other byte unchanged.
Text ReadCommandLine(std::string_view command_tail);

// Prints the sentence and a line end on the console and ends the run.
[[noreturn]] void StopWithMessage(std::string_view sentence);

// The whole run after StartRun: the command line, the status record, the
// notices, the end.
[[noreturn]] void RunSequence(std::string_view command_tail);

#endif
