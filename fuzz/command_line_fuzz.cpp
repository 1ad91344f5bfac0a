// The command line: ReadCommandLine against the normalisation rules, and
// the whole run sequence on the fake host with the input as the command
// tail. A status file C:\BBS\NODE1\STATUS.DAT with the bell on is there.
//
// Invariants: the normalised line is the tail without its leading blanks,
// ended at the first 0D or 00, with a-z upper-cased and nothing else
// changed. A line without a blank gets the first usage complaint, a notice
// base name with a point the second, and neither touches a file. Any other
// run ends silently with both notices written, or with exactly one fatal
// error report. Every run ends with exit code 0.
#include <cstddef>
#include <cstdint>
#include <string>

#include "expected_output.h"
#include "fake_host.h"
#include "fuzz_checks.h"
#include "notice/call_sites.h"
#include "notice/run_sequence.h"

namespace {

using fuzz_checks::Require;

std::string Normalised(const std::string& tail) {
  std::string line;
  std::size_t i = 0;
  while (i < tail.size() && tail[i] == ' ') ++i;
  for (; i < tail.size() && tail[i] != '\r' && tail[i] != '\0'; ++i) {
    const char c = tail[i];
    line.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c);
  }
  return line;
}

bool TouchedAFile() {
  for (const fake::Request& r : fake::Host().requests) {
    if (r.service == "open" || r.service == "create" || r.service == "write") return true;
  }
  return false;
}

bool HoldsText(const std::string& text) {
  for (const auto& [path, file] : fake::Host().files) {
    if (file.bytes == text) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string tail(reinterpret_cast<const char*>(data), size);
  const std::string expected = Normalised(tail);

  fake::Reset();
  Text line;
  Require(fake::RunToEnd([&] { line = ReadCommandLine(tail); }) == 0, "exit code");
  Require(line == expected, "normalised line", std::string(line));
  Require(fake::Host().standard_output.empty(), "output of ReadCommandLine");

  fake::Reset();
  fake::Host().command_tail = tail;
  fake::Host().files["C:\\BBS\\NODE1\\STATUS.DAT"].bytes = expected::BellOnRecord();
  Require(
      fake::RunToEnd([] { RunSequence(TakeCommandTail(0, nullptr, kSiteReadCommandLine)); }) == 0,
      "exit code");
  const std::string& output = fake::Host().standard_output;
  const std::size_t blank = expected.find(' ');
  if (blank == std::string::npos) {
    Require(output == expected::ConsoleLine(expected::kBothFilesComplaint), "first complaint",
            output);
    Require(!TouchedAFile(), "a file touched after the first complaint");
  } else if (expected.find('.', blank + 1) != std::string::npos) {
    Require(output == expected::ConsoleLine(expected::kExtensionComplaint), "second complaint",
            output);
    Require(!TouchedAFile(), "a file touched after the second complaint");
  } else if (output.empty()) {
    Require(HoldsText(expected::AnsiNotice(expected::kBellOnMessage)), "no ANSI notice");
    Require(HoldsText(expected::PlainNotice(expected::kBellOnMessage)), "no plain notice");
  } else {
    Require(fuzz_checks::ReportedError(output) != 0, "not one report", output);
  }
  return 0;
}
