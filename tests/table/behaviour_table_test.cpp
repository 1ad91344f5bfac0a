// The behaviour table: one table of command lines (table_rows.cpp), each
// row with its host differences beside it, run on each host by the host's
// driver (table_driver.h): the Linux program in make check and in the ARM
// and i386 checks, GONGWISE.COM under DOSBox and on FreeDOS and MS-DOS 4.00
// in qemu in make check-dos, the Windows program under wine in make
// check-win64 and make check-win32. Each target links the drivers of its
// hosts; one case is one row on one host.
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
#include <vector>

#include "table/table_driver.h"

namespace table {
namespace {

using testing_support::TempDir;

struct HostCase {
  Driver driver;
  TableRow c;
};

void PrintTo(const HostCase& hc, std::ostream* out) { *out << hc.driver.name << " " << hc.c.name; }

std::vector<HostCase> HostCases() {
  std::vector<HostCase> cases;
  for (const Driver& driver : TableDrivers()) {
    for (const TableRow& c : TableRows()) cases.push_back({driver, c});
  }
  return cases;
}

class TableTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(TableTest, RunsAsTheRowSays) {
  const Driver& driver = GetParam().driver;
  const TableRow& c = GetParam().c;
  const std::string not_here = driver.not_here(c);
  if (!not_here.empty()) GTEST_SKIP() << not_here;
  const HostDifference& difference = driver.difference(c);
  if (difference.reason != nullptr) {
    std::cout << "host difference, " << c.name << ": " << difference.reason << "\n";
  }
  TempDir dir;
  driver.expect(c, difference, driver.run(c, dir));
}

INSTANTIATE_TEST_SUITE_P(Cases, TableTest, ::testing::ValuesIn(HostCases()), [](const auto& info) {
  return std::string(info.param.driver.name) + "_" + info.param.c.name;
});

}  // namespace
}  // namespace table
