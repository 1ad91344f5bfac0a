// Blanks at the end of a name part or of an extension are padding, as in a
// DOS directory entry, which pads both with blanks: "PAGE .ANS" names
// PAGE.ANS and "TXT\PAGE  " names TXT\PAGE. Leading and inner blanks stay.
// The hosts whose systems keep such blanks as part of a name (Linux,
// Windows) drop them where a resolved path becomes a host path; every host
// refuses a part that has no name but its padding, which MS-DOS would
// otherwise make a nameless entry of.
#ifndef GONGWISE_PLATFORM_NAME_PADDING_H
#define GONGWISE_PLATFORM_NAME_PADDING_H

#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace name_padding {

inline std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// True when a part's name part is blanks only before its point ("TXT\ .ANS"):
// such a part has no name, as an empty name part.
inline bool HasNamelessPart(std::string_view path) {
  std::size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
  for (;;) {
    std::size_t end = start;
    while (end < path.size() && !ascii::IsSeparator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    const std::size_t point = part.find('.');
    if (point != std::string_view::npos && WithoutTrailingBlanks(part.substr(0, point)).empty()) {
      return true;
    }
    if (end == path.size()) return false;
    start = end + 1;
  }
}

// The path with the padding of every part dropped; the drive, the
// separators and every other byte stay as they stand. A part that is
// blanks only becomes empty, as two separators in a row. False when a
// part's name part is blanks only before its point: such a part has no
// name, as an empty name part.
inline bool DropPadding(std::string_view path, std::string& host_path) {
  host_path.clear();
  if (HasNamelessPart(path)) return false;
  host_path.reserve(path.size());
  std::size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
  host_path.append(path.substr(0, start));
  for (;;) {
    std::size_t end = start;
    while (end < path.size() && !ascii::IsSeparator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    const std::size_t point = part.find('.');
    const std::string_view name_part = WithoutTrailingBlanks(part.substr(0, point));
    if (point != std::string_view::npos) {
      host_path.append(name_part);
      host_path.push_back('.');
      host_path.append(WithoutTrailingBlanks(part.substr(point + 1)));
    } else {
      host_path.append(name_part);
    }
    if (end == path.size()) break;
    host_path.push_back(path[end]);
    start = end + 1;
  }
  return true;
}

}  // namespace name_padding

#endif
