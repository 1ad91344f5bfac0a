// The Linux program and the Windows program under wine, hosts of the
// behaviour table: each row runs on a copy of its files, with the command
// tail split into arguments at its blanks. Where the hosts differ by
// design, the row says so and gives that host's outcome.
#include <stdlib.h>
#include <unistd.h>

#include "table/table_hosts.h"

namespace table {
namespace {

using testing_support::PathIn;
using testing_support::TempDir;

std::vector<std::string> Arguments(const std::string& tail) {
  return testing_support::SplitAt(tail, ' ');
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A name of eight characters under /tmp that leads to the directory, so
// that an absolute name can reach it within the eight-plus-three rules.
struct ShortLink {
  explicit ShortLink(const std::string& target) {
    char pattern[] = "/tmp/GWXXXXXX";
    if (mkdtemp(pattern) != nullptr && rmdir(pattern) == 0 &&
        symlink(target.c_str(), pattern) == 0) {
      path = pattern;
    }
  }
  ~ShortLink() {
    if (!path.empty()) unlink(path.c_str());
  }
  ShortLink(const ShortLink&) = delete;
  ShortLink& operator=(const ShortLink&) = delete;
  std::string path;
};

Outcome RunNative(const TableRow& c, const TempDir& dir, bool windows) {
  const std::string drive_c = dir.File("linux");
  MakeRowFiles(c, drive_c);
  const ShortLink link(drive_c);
  const std::string drive = windows ? "Z:" : "C:";
  const std::string tail =
      c.absolute ? Replaced(c.tail, "C:\\", drive + DosPath(link.path) + "\\") : c.tail;
  testing_support::RunOptions options;
  options.program = testing_support::ProgramPath();
  options.working_directory =
      c.current_directory.empty() ? drive_c : PathIn(drive_c, c.current_directory);
  options.timeout_seconds = kTimeoutSeconds;
  const testing_support::RunResult run = testing_support::RunProgram(Arguments(tail), options);
  Outcome outcome;
  if (!run.exited || run.exit_code != 0) outcome.trouble = testing_support::Describe(run);
  // Console text goes to standard output only.
  if (!run.standard_error.empty()) outcome.trouble += "standard error: " + run.standard_error;
  outcome.output = run.standard_output;
  ListFiles(drive_c, "", outcome.files);
  return outcome;
}

// The native programs see no drive B:.
void ExpectNativeOutcome(const char* host, const TableRow& c, const HostDifference& difference,
                         const Outcome& outcome) {
  const bool differs = difference.reason != nullptr;
  ExpectOutcome(host, outcome, differs ? difference.output : c.output,
                WithoutDriveB(ExpectedFiles(c.files, differs ? difference.written : c.written)));
}

// The Linux program's driver, or the Windows program's.
template <bool kWindows>
Driver NativeDriver() {
  return {kWindows ? "Windows" : "Linux",
          [](const TableRow& c) { return NotHere(kWindows ? c.not_on_windows : c.not_on_linux); },
          [](const TableRow& c) -> const HostDifference& {
            return kWindows ? c.windows_difference : c.linux_difference;
          },
          [](const TableRow& c, const TempDir& dir) { return RunNative(c, dir, kWindows); },
          [](const TableRow& c, const HostDifference& difference, const Outcome& outcome) {
            ExpectNativeOutcome(kWindows ? "Windows" : "Linux", c, difference, outcome);
          }};
}

}  // namespace

Driver LinuxDriver() { return NativeDriver<false>(); }

Driver WindowsDriver() { return NativeDriver<true>(); }

}  // namespace table
