// A host's driver of the behaviour table, as the table's test takes it:
// the host's name, why a row does not run there, how the host's run of a
// row differs by design, the run itself and the checks of what it left.
// Each table target links the drivers of its hosts, which TableDrivers()
// gives (table_linux.cpp, table_windows.cpp, table_dos_drivers.cpp).
#ifndef GONGWISE_TESTS_TABLE_TABLE_DRIVER_H
#define GONGWISE_TESTS_TABLE_TABLE_DRIVER_H

#include <string>
#include <vector>

#include "table/table_outcome.h"
#include "table/table_rows.h"
#include "test_support.h"

namespace table {

struct Driver {
  const char* name;  // the start of the name of each of its cases
  // Why the row does not run on this host (or cannot run here); empty
  // when it runs.
  std::string (*not_here)(const TableRow& c);
  const HostDifference& (*difference)(const TableRow& c);
  Outcome (*run)(const TableRow& c, const testing_support::TempDir& dir);
  void (*expect)(const TableRow& c, const HostDifference& difference, const Outcome& outcome);
};

// The drivers of this target's hosts, in the order their cases run.
std::vector<Driver> TableDrivers();

// The reason as a driver's not_here gives it: empty for none.
inline std::string NotHere(const char* reason) { return reason == nullptr ? "" : reason; }

}  // namespace table

#endif
