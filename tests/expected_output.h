// What the program must produce, in one place for every test: the two
// page-bell messages, the usage complaints, the error messages and the
// fatal error report, the pause prompt, the four notices as reviewed
// golden files (tests/golden/) and the example status records
// (examples/). Nothing here touches the host; the process and terminal
// harness is test_support.h.
#ifndef GONGWISE_TESTS_EXPECTED_OUTPUT_H
#define GONGWISE_TESTS_EXPECTED_OUTPUT_H

#include <string>
#include <string_view>

namespace expected {

inline constexpr char kBellOnMessage[] = "Page bell is on, Sysop is available for chat.";
inline constexpr char kBellOffMessage[] = "Page bell is off, Sysop is not available for chat.";

inline constexpr char kBothFilesComplaint[] =
    "Must specify both files for processing, separated by a single space!";
inline constexpr char kExtensionComplaint[] =
    "No extension may be specified for the second filename!";

inline constexpr char kLineEnd[] = "\r\n";
// What the pause prompt shows before it waits for a key: a line end and
// the sentence; the line end after the key follows it.
inline constexpr char kPausePrompt[] = "\r\nHit any key to return to system";

// A console line: the text and 0D 0A.
std::string ConsoleLine(std::string_view text);

// The message of an error number, "Unprintable error" for one without.
std::string MessageOf(int error_number);

// The fatal error report: line end, message, " in module GONGWISE at
// address ", the call site BBBB:OOOO, line end.
std::string ReportText(std::string_view message, std::string_view address);
std::string Report(int error_number, std::string_view address);

// The error number of an output that is exactly one report with a known
// message and a well-formed address (which goes to *address), else 0.
int ParseReport(std::string_view output, std::string* address = nullptr);

// The notices for one of the two messages, byte for byte as the golden
// files hold them; any other message throws std::invalid_argument.
const std::string& AnsiNotice(std::string_view message);
const std::string& PlainNotice(std::string_view message);

// The example status records: 118 bytes, the page bell on or off.
const std::string& BellOnRecord();
const std::string& BellOffRecord();

}  // namespace expected

#endif
