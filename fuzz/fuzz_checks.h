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

#include "expected_output.h"

namespace fuzz_checks {

// Stops the fuzzer with the reason; libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = "") {
  (void)std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void Require(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) Fail(what, detail);
}

// The error number of a well-formed report, or 0 when the text is none.
inline int ReportedError(const std::string& output, std::string* site = nullptr) {
  return expected::ParseReport(output, site);
}

}  // namespace fuzz_checks

#endif
