// The behaviour table: one table of command lines (table_rows.cpp), each
// row with its host differences beside it, run on every host by the
// host's driver (table_hosts.h): the Linux program in make check and in
// the ARM and i386 checks (GONGWISE_TABLE_HOSTS "linux"), GONGWISE.COM
// under DOSBox and on FreeDOS and MS-DOS 4.00 in qemu in make check-dos
// ("dos"), the Windows program under wine in make check-win64 and make
// check-win32 ("windows").
//
// On a DOS the batch sets DOS up as the row asks (the version, the memory
// block, the break setting, the text mode, the screen, a file another
// program holds), has the probe (tests/host/dos/scrprobe.asm) write down
// the screen, the cursor, the break setting, the program's memory block
// and the vectors 23h and 24h, runs the program with its standard output
// redirected to OUT.TXT or on the screen, writes ZERO.TXT only when the
// error level is 0, has the probe write down the state again and ends the
// machine. Afterwards the standard output or the screen, every file under
// C: (and B:) and the state after the run are compared with the row.
#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "table/table_hosts.h"

namespace table {
namespace {

using testing_support::TempDir;

// The hosts that one table of cases runs on: the DOS ones and the Linux
// program in make check-dos, the Windows program under wine in make
// check-win64 (GONGWISE_TABLE_HOSTS).
enum class Host { kDosbox, kFreeDos, kMsDos, kLinux, kWindows };

struct HostCase {
  Host host;
  TableRow c;
};

const char* HostName(Host host) {
  switch (host) {
    case Host::kDosbox:
      return "Dosbox";
    case Host::kFreeDos:
      return "FreeDos";
    case Host::kMsDos:
      return "MsDos";
    case Host::kWindows:
      return "Windows";
    case Host::kLinux:
      break;
  }
  return "Linux";
}

void PrintTo(const HostCase& hc, std::ostream* out) {
  *out << HostName(hc.host) << " " << hc.c.name;
}

// The hosts of a build's table, by GONGWISE_TABLE_HOSTS.
std::vector<Host> TableHosts(std::string_view which) {
  if (which == "dos") return {Host::kDosbox, Host::kFreeDos, Host::kMsDos};
  if (which == "windows") return {Host::kWindows};
  return {Host::kLinux};
}

std::vector<HostCase> HostCases() {
  std::vector<HostCase> cases;
  for (const Host host : TableHosts(GONGWISE_TABLE_HOSTS)) {
    for (const TableRow& c : TableRows()) cases.push_back({host, c});
  }
  return cases;
}

class TableTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(TableTest, RunsAsTheRowSays) {
  const Host host = GetParam().host;
  const TableRow& c = GetParam().c;
  TempDir dir;
  switch (host) {
    case Host::kDosbox:
      if (c.not_on_dosbox != nullptr) GTEST_SKIP() << c.not_on_dosbox;
      ExpectDosOutcome(c, {}, RunUnderDosbox(c, dir));
      return;
    case Host::kFreeDos:
    case Host::kMsDos: {
      const Kernel kernel = host == Host::kMsDos ? Kernel::kMsDos : Kernel::kFreeDos;
      const std::string missing = KernelMissing(kernel);
      if (!missing.empty()) GTEST_SKIP() << missing;
      const char* not_here = host == Host::kMsDos ? c.not_on_msdos : c.not_on_freedos;
      if (not_here != nullptr) GTEST_SKIP() << not_here;
      const HostDifference& difference =
          host == Host::kMsDos ? c.msdos_difference : c.freedos_difference;
      if (difference.reason != nullptr) {
        std::cout << "host difference, " << c.name << ": " << difference.reason << "\n";
      }
      ExpectDosOutcome(c, difference, RunUnderQemu(kernel, c, dir));
      return;
    }
    case Host::kLinux:
    case Host::kWindows:
      break;
  }
  const bool windows = host == Host::kWindows;
  const char* not_here = windows ? c.not_on_windows : c.not_on_linux;
  if (not_here != nullptr) GTEST_SKIP() << not_here;
  const Outcome outcome = RunOnLinux(c, dir, windows);
  const HostDifference& difference = windows ? c.windows_difference : c.linux_difference;
  const char* name = HostName(host);
  if (difference.reason == nullptr) {
    ExpectOutcome(name, outcome, c.output, WithoutDriveB(ExpectedFiles(c.files, c.written)));
  } else {
    std::cout << "host difference, " << c.name << ": " << difference.reason << "\n";
    ExpectOutcome(name, outcome, difference.output,
                  WithoutDriveB(ExpectedFiles(c.files, difference.written)));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TableTest, ::testing::ValuesIn(HostCases()), [](const auto& info) {
  return std::string(HostName(info.param.host)) + "_" + info.param.c.name;
});

}  // namespace
}  // namespace table
