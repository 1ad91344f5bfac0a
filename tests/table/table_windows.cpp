// The table's host in the build that drives the Windows program under
// wine (scripts/check-windows): the Windows program.
#include "table/table_hosts.h"

namespace table {

std::vector<Driver> TableDrivers() { return {WindowsDriver()}; }

}  // namespace table
