// Compares bytes and, when they differ, shows where: the sizes and the
// first differing offset with the bytes from there, not a dump of both.
#ifndef GONGWISE_TESTS_SAME_BYTES_H
#define GONGWISE_TESTS_SAME_BYTES_H

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

inline ::testing::AssertionResult SameBytes(const std::string& actual,
                                            const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  auto hex = [](const std::string& bytes, std::size_t from) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t i = from; i < bytes.size() && i < from + 12; ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      shown += kDigits[b >> 4];
      shown += kDigits[b & 15];
      shown += ' ';
    }
    return shown;
  };
  return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << ", first difference at offset " << at << ": "
                                       << hex(actual, at) << "instead of " << hex(expected, at);
}

}  // namespace testing_support

#endif
