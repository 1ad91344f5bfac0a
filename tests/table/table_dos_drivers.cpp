// The table's hosts in make check-dos: GONGWISE.COM under DOSBox, and
// under FreeDOS and MS-DOS 4.00 in qemu, whose rows are skipped, saying
// so, where the kernel's diskette or qemu is missing.
#include "table/table_hosts.h"

namespace table {
namespace {

using testing_support::TempDir;

// DOSBox's runs are the ones the rows give.
const HostDifference kSameOutcome{};

std::string NotOnKernel(Kernel kernel, const char* reason) {
  const std::string missing = KernelMissing(kernel);
  return missing.empty() ? NotHere(reason) : missing;
}

}  // namespace

std::vector<Driver> TableDrivers() {
  const Driver dosbox{"Dosbox", [](const TableRow& c) { return NotHere(c.not_on_dosbox); },
                      [](const TableRow&) -> const HostDifference& { return kSameOutcome; },
                      RunUnderDosbox, ExpectDosOutcome};
  const Driver freedos{
      "FreeDos", [](const TableRow& c) { return NotOnKernel(Kernel::kFreeDos, c.not_on_freedos); },
      [](const TableRow& c) -> const HostDifference& { return c.freedos_difference; },
      [](const TableRow& c, const TempDir& dir) { return RunUnderQemu(Kernel::kFreeDos, c, dir); },
      ExpectDosOutcome};
  const Driver msdos{
      "MsDos", [](const TableRow& c) { return NotOnKernel(Kernel::kMsDos, c.not_on_msdos); },
      [](const TableRow& c) -> const HostDifference& { return c.msdos_difference; },
      [](const TableRow& c, const TempDir& dir) { return RunUnderQemu(Kernel::kMsDos, c, dir); },
      ExpectDosOutcome};
  return {dosbox, freedos, msdos};
}

}  // namespace table
