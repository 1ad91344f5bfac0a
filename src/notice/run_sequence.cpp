/*
 * Turns the raw command tail into two names, reads the status through the first and writes the
 * notices under the second; every path finishes in EndRun.
 */
#include "notice/run_sequence.h"

#include "notice/call_sites.h"
#include "notice/notice_writer.h"
#include "notice/status_record.h"
#include "platform/ascii.h"
#include "runtime/termination.h"

namespace {

constexpr char kBlank = ' ';

}  // namespace

Text ReadCommandLine(std::string_view command_tail) {
  return RunTextStep(kSiteReadCommandLine, [&] {
    std::size_t start = 0;
    while (start < command_tail.size() && command_tail[start] == kBlank) ++start;
    std::size_t end = start;
    while (end < command_tail.size() && command_tail[end] != '\r' && command_tail[end] != '\0') {
      ++end;
    }
    Text line;
    line.reserve(end - start);
    for (std::size_t index = start; index < end; ++index) {
      const char c = command_tail[index];
      line.push_back(ascii::ToUpper(c));
    }
    return line;
  });
}

void StopWithMessage(std::string_view sentence) {
  WriteConsoleLine(sentence);
  EndRun();
}

void RunSequence(std::string_view command_tail) {
  const Text line = ReadCommandLine(command_tail);
  // Only the first blank splits the line: "A B C" gives "A" and "B C", and a second blank in a row
  // stays at the front of the base name.
  const std::size_t blank = line.find(kBlank);
  if (blank == Text::kNotFound) StopWithMessage(kBothFilesComplaint);
  const Text status_file_name = RunTextStep(kSiteSplitNames, [&] { return line.substr(0, blank); });
  const Text notice_base_name =
      RunTextStep(kSiteSplitNames, [&] { return line.substr(blank + 1); });
  // Tested before the status file is opened, so a refused name leaves all files untouched. A point
  // anywhere counts, even in a directory part.
  if (notice_base_name.find('.') != Text::kNotFound) StopWithMessage(kExtensionComplaint);
  const Text message = ReadPageBellMessage(status_file_name);
  WriteNotices(message, notice_base_name);
  EndRun();
}
