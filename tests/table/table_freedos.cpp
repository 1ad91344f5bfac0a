// FreeDOS in qemu, a host of the behaviour table (table_qemu.cpp): its
// CONFIG.SYS sets the version a row asks for (VERSION=).
#include "table/table_hosts.h"

namespace table {
namespace {

constexpr BatchDrives kFreeDosDrives = {"a:", "a:", "a:\\qexit.com", VersionBy::kConfigSys};

// CONFIG.SYS of the FreeDOS diskette for a case: no boot menu, the
// command processor from A:, and the version the case asks for.
std::string FreeDosConfig(const TableRow& c) {
  std::string lines =
      "SWITCHES=/N\r\nFILES=20\r\nBUFFERS=20\r\nSHELL=A:\\COMMAND.COM /E:512 /P\r\n";
  if (c.dos.version != nullptr) {
    std::string version = c.dos.version;  // "2 0" -> "2.00"
    const std::size_t blank = version.find(' ');
    std::string minor = version.substr(blank + 1);
    if (minor.size() < 2) minor += "0";
    lines += "VERSION=" + version.substr(0, blank) + "." + minor + "\r\n";
  }
  return lines;
}

}  // namespace

KernelDiskette FreeDosDiskette() {
  return {"FreeDOS", "a FreeDOS boot diskette", "GONGWISE_FREEDOS_IMAGE", GONGWISE_FREEDOS_IMAGE,
          &kFreeDosDrives};
}

Files FreeDosBootFiles(const TableRow& c) { return {{"CONFIG.SYS", FreeDosConfig(c)}}; }

}  // namespace table
