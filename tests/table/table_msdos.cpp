// MS-DOS 4.00 in qemu, a host of the behaviour table (table_qemu.cpp). It
// knows no VERSION= in CONFIG.SYS: RESIDENT.COM, run first from the batch,
// answers function 30h with the version a row asks for, as a version table
// of DOS's own would; SHARE.EXE is on the diskette, and RESIDENT.COM holds
// the file a row names while the program runs.
#include "table/table_hosts.h"

namespace table {
namespace {

constexpr BatchDrives kMsDosDrives = {"a:", "a:", "a:\\qexit.com", VersionBy::kResident};

// CONFIG.SYS of the MS-DOS diskette: as it comes, and the command
// processor from A: with an environment of FreeCOM's size.
constexpr char kMsDosConfig[] = "FILES=20\r\nBUFFERS=20\r\nSHELL=A:\\COMMAND.COM /E:512 /P\r\n";

}  // namespace

KernelDiskette MsDosDiskette() {
  return {"MS-DOS", "an MS-DOS boot diskette", "GONGWISE_MSDOS_IMAGE", GONGWISE_MSDOS_IMAGE,
          &kMsDosDrives};
}

Files MsDosBootFiles(const TableRow&) { return {{"CONFIG.SYS", kMsDosConfig}}; }

}  // namespace table
