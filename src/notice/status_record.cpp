/*
 * Collects the start of the status file character by character, then compares two flag bytes; a
 * record too short for them counts as bell off.
 */
#include "notice/status_record.h"

#include <cstdint>

#include "notice/call_sites.h"
#include "runtime/file_channel.h"

namespace {

constexpr std::int16_t kRecordLength = 118;
constexpr std::size_t kFlagPosition = 115;  // counted from 1
constexpr std::size_t kFlagLength = 2;
// The length is given because the literal's leading 00 would otherwise end it.
constexpr std::string_view kBellOnFlag("\x00\x01", 2);

}  // namespace

Text ReadPageBellMessage(std::string_view status_file_name) {
  std::int16_t count = 0;
  Text record;
  OpenForReading(status_file_name, kSiteOpenStatus);
  for (;;) {
    // Both values are masks, so this relies on AtEndOfData giving -1 at the end and 0 before it.
    // It is asked even after 118 characters.
    const int not_at_end = ~AtEndOfData(kSiteTestStatusEnd);
    const int room = count <= kRecordLength - 1 ? -1 : 0;
    if ((not_at_end & room) == 0) break;
    ++count;
    const Text character = ReadCharacters(1, kSiteReadStatus);
    RunTextStep(kSiteReadStatus, [&] { record += character; });
  }
  CloseChannel(kSiteCloseStatus);
  const Text flag = RunTextStep(kSiteTakeFlagText, [&] {
    return record.size() < kFlagPosition ? Text() : record.substr(kFlagPosition - 1, kFlagLength);
  });
  return RunTextStep(kSiteTakeFlagText,
                     [&] { return Text(flag == kBellOnFlag ? kBellOnMessage : kBellOffMessage); });
}
