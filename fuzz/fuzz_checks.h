// What the fuzz targets check besides their own invariants: the run ended
// with exit code 0, and standard output holds nothing, one console line
// or exactly one fatal error report with a known message and an
// address of two four-digit upper-case hexadecimal numbers.
#ifndef GONGWISE_FUZZ_FUZZ_CHECKS_H
#define GONGWISE_FUZZ_FUZZ_CHECKS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fault_support.h"

namespace fuzz_checks {

// Stops the fuzzer with the reason; libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = "") {
  (void)std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void Require(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) Fail(what, detail);
}

inline bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The error number of a well-formed report, or 0 when the text is none.
inline int ReportedError(const std::string& output, std::string* site = nullptr) {
  const std::string middle = " in module GONGWISE at address ";
  if (output.size() < 4 || output.compare(0, 2, "\r\n") != 0 ||
      output.compare(output.size() - 2, 2, "\r\n") != 0) {
    return 0;
  }
  const std::size_t at = output.find(middle);
  if (at == std::string::npos) return 0;
  const std::string address =
      output.substr(at + middle.size(), output.size() - 2 - at - middle.size());
  if (address.size() != 9 || address[4] != ':') return 0;
  for (std::size_t i = 0; i < 9; ++i) {
    if (i != 4 && !IsHexDigit(address[i])) return 0;
  }
  const std::string message = output.substr(2, at - 2);
  for (int number = 1; number <= 255; ++number) {
    if (fault::MessageOf(number) == message && message != "Unprintable error") {
      if (output != fault::Report(number, address)) return 0;
      if (site != nullptr) *site = address;
      return number;
    }
  }
  return 0;
}

}  // namespace fuzz_checks

#endif
