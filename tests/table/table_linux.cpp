// The table's host in a build for Linux: the Linux program (on a cross
// build through the emulator).
#include "table/table_hosts.h"

namespace table {

std::vector<Driver> TableDrivers() { return {LinuxDriver()}; }

}  // namespace table
