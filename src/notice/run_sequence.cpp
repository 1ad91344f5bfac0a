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
  return BuildText(kSiteReadCommandLine, [&] {
    std::size_t index = 0;
    while (index < command_tail.size() && command_tail[index] == kBlank) ++index;
    Text line;
    for (; index < command_tail.size(); ++index) {
      const char c = command_tail[index];
      if (c == '\r' || c == '\0') break;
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
  const std::size_t blank = line.find(kBlank);
  if (blank == Text::npos) StopWithMessage(kBothFilesComplaint);
  const Text status_file_name = BuildText(kSiteSplitNames, [&] { return line.substr(0, blank); });
  const Text notice_base_name = BuildText(kSiteSplitNames, [&] { return line.substr(blank + 1); });
  if (notice_base_name.find('.') != Text::npos) StopWithMessage(kExtensionComplaint);
  const Text message = ReadPageBellMessage(status_file_name);
  WriteNotices(message, notice_base_name);
  EndRun();
}
