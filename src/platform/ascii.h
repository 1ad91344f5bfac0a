// The two byte rules that every floor of the program shares: upper case
// is a to z turned into A to Z (no other byte, no code page), and both the
// backslash and the slash separate the parts of a path.
#ifndef GONGWISE_PLATFORM_ASCII_H
#define GONGWISE_PLATFORM_ASCII_H

#include <cstddef>
#include <string_view>

namespace ascii {

constexpr char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToUpper(a[i]) != ToUpper(b[i])) return false;
  }
  return true;
}

}  // namespace ascii

#endif
