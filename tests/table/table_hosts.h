// The hosts' drivers of the behaviour table (table_driver.h): each runs a
// row on its host and gives back what the run left (Outcome), with what it
// needs of its own. DOSBox (table_dosbox.cpp), FreeDOS (table_freedos.cpp)
// and MS-DOS (table_msdos.cpp) in qemu (table_qemu.cpp), the Linux program
// and the Windows program under wine (table_native.cpp).
#ifndef GONGWISE_TESTS_TABLE_TABLE_HOSTS_H
#define GONGWISE_TESTS_TABLE_TABLE_HOSTS_H

#include <cstddef>
#include <string>

#include "table/table_dos.h"
#include "table/table_driver.h"

namespace table {

// --- DOSBox ----------------------------------------------------------------

// Prepares the row's directory and starts DOSBox on it: headless, or in a
// window on the display given.
void StartDosbox(const TableRow& c, const testing_support::TempDir& dir, const std::string& display,
                 std::size_t typed_ahead, EmulatorRun& run);

// What the DOSBox run left: the outcome of the row.
Outcome CollectDosOutcome(const TableRow& c, const testing_support::TempDir& dir,
                          const testing_support::Ending& ending);

Outcome RunUnderDosbox(const TableRow& c, const testing_support::TempDir& dir);

// --- FreeDOS and MS-DOS under qemu (tests/host/dos/qemu_machine.h) ----------

// The kernels booted under qemu, each from a diskette whose path the build
// was given (GONGWISE_FREEDOS_IMAGE, GONGWISE_MSDOS_IMAGE).
enum class Kernel { kFreeDos, kMsDos };

struct KernelDiskette {
  const char* name;      // as a report names it
  const char* what;      // what the diskette is
  const char* variable;  // the build's setting that gives its path
  const char* image;
  const BatchDrives* drives;
};

// Each kernel's diskette, and the files its copy gets for a row beside
// the programs and AUTOEXEC.BAT (table_freedos.cpp, table_msdos.cpp).
KernelDiskette FreeDosDiskette();
Files FreeDosBootFiles(const TableRow& c);
KernelDiskette MsDosDiskette();
Files MsDosBootFiles(const TableRow& c);

// Why the kernel's rows cannot run here; empty when they can.
std::string KernelMissing(Kernel kernel);

// Makes the row's images and starts qemu on them, killed after the
// seconds given.
void StartQemu(Kernel kernel, const TableRow& c, const testing_support::TempDir& dir,
               std::size_t typed_ahead, int limit_seconds, EmulatorRun& run);

// What the qemu run left: the outcome of the row.
Outcome CollectQemuOutcome(const TableRow& c, const testing_support::TempDir& dir,
                           const testing_support::Ending& ending);

Outcome RunUnderQemu(Kernel kernel, const TableRow& c, const testing_support::TempDir& dir);

// --- Linux and Windows -------------------------------------------------------

// The Linux program, and the Windows program under wine (the program the
// end-to-end tests run, GONGWISE_PROGRAM: check-windows's runner), where
// C: is wine's own and the case's directory is on Z:, wine's drive for /.
Driver LinuxDriver();
Driver WindowsDriver();

}  // namespace table

#endif
