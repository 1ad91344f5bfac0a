// FreeDOS and MS-DOS 4.00, hosts of the behaviour table in qemu
// (tests/host/dos/qemu_machine.h): the kernel's boot diskette, copied
// for the row, is A: and holds the programs and the results; the row's
// files are on a FAT hard disk made for it, C:; B: is a second diskette
// drive when the row asks for one (fresh, write-protected, or empty).
// AUTOEXEC.BAT is the batch. Each diskette's path comes from a variable of
// its own; without it that kernel's rows are skipped, saying so.
#include <chrono>
#include <iostream>
#include <thread>

#include "table/table_hosts.h"

namespace table {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

KernelDiskette DisketteOf(Kernel kernel) {
  return kernel == Kernel::kMsDos ? MsDosDiskette() : FreeDosDiskette();
}

qemu::Setup QemuSetup(Kernel kernel, const TableRow& c, std::size_t typed_ahead) {
  const KernelDiskette diskette = DisketteOf(kernel);
  qemu::Setup setup;
  setup.boot_image = diskette.image;
  setup.boot_files = kernel == Kernel::kMsDos ? MsDosBootFiles(c) : FreeDosBootFiles(c);
  setup.boot_files.insert({{"GONGWISE.COM", ReadFile(GONGWISE_DOS_PROGRAM)},
                           {"SCRPROBE.COM", ReadFile(GONGWISE_DOS_PROBE)},
                           {"RESIDENT.COM", ReadFile(GONGWISE_DOS_RESIDENT)},
                           {"QEXIT.COM", ReadFile(GONGWISE_DOS_QEXIT)},
                           {"AUTOEXEC.BAT", Batch(c, *diskette.drives, typed_ahead)}});
  setup.c = {c.directories, WithoutDriveB(c.files), c.read_only};
  setup.second = c.dos.second;
  setup.b = DisketteFiles(c);
  return setup;
}

// A run takes a second or two. Now and then, with every processor busy
// (DOSBox runs at full speed beside it), qemu boots into a machine that
// never gets on: a run that has not ended in this time is started once
// more, on fresh images, and says so with the row's name.
constexpr int kQemuRunSeconds = 25;

}  // namespace

std::string KernelMissing(Kernel kernel) {
  const KernelDiskette diskette = DisketteOf(kernel);
  const std::string image = diskette.image;
  if (image.empty()) {
    return std::string("no ") + diskette.name + " diskette: set " + diskette.variable +
           " to the path of " + diskette.what;
  }
  if (!testing_support::FileExists(image)) {
    return std::string("the ") + diskette.name + " diskette " + image + " is missing";
  }
  if (std::string(GONGWISE_QEMU).empty()) {
    return std::string("qemu-system-i386 is needed for ") + diskette.name;
  }
  return "";
}

void StartQemu(Kernel kernel, const TableRow& c, const TempDir& dir, std::size_t typed_ahead,
               int limit_seconds, EmulatorRun& run) {
  const qemu::Setup setup = QemuSetup(kernel, c, typed_ahead);
  run.trouble = qemu::MakeImages(setup, dir.path());
  if (run.trouble.empty()) run.pid = qemu::StartMachine(setup, dir.path(), limit_seconds);
}

Outcome CollectQemuOutcome(const TableRow& c, const TempDir& dir,
                           const testing_support::Ending& ending) {
  const std::string log = ReadFile(dir.File("qemu.log")) + ReadFile(dir.File("qemu.err"));
  auto result = [&](const char* name) { return qemu::ReadDiskFile(dir.path(), "a", name); };
  Outcome outcome;
  outcome.before = ReadMachineState(result("BEFORE.BIN"));
  outcome.after = ReadMachineState(result("AFTER.BIN"));
  if (!qemu::EndedByTheProbe(ending.exited, ending.exit_code)) {
    outcome.trouble = "qemu: " + testing_support::Describe(ending) + "; " + log;
  } else {
    outcome.trouble = TroubleOfTheRun(c, outcome, result("ZERO.TXT"), log);
  }
  outcome.output = result("OUT.TXT");
  ReadProbeCounts(result("EXT.BIN"), outcome);
  const qemu::Listing c_drive = qemu::ReadDisk(dir.path(), "c");
  outcome.files = c_drive.files;
  if (outcome.trouble.empty()) outcome.trouble = c_drive.trouble;
  if (c.dos.second == SecondDrive::kDiskette || c.dos.second == SecondDrive::kWriteProtected) {
    ReadDiskette(dir.path(), outcome);
  }
  return outcome;
}

Outcome RunUnderQemu(Kernel kernel, const TableRow& c, const TempDir& dir) {
  for (int attempt = 0;; ++attempt) {
    EmulatorRun run;
    StartQemu(kernel, c, dir, 0, kRunLimitSeconds, run);
    if (!run.trouble.empty()) return Outcome{.trouble = run.trouble};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kQemuRunSeconds);
    while (run.Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What the machine shows when it never got on tells why.
    const std::string screen = run.Running() ? qemu::ScreenText(dir.path()) : "";
    const testing_support::Ending ending = run.Finish(0);
    if (!ending.timed_out || attempt == 1) {
      Outcome outcome = CollectQemuOutcome(c, dir, ending);
      if (ending.timed_out) outcome.trouble += "its screen:\n" + screen;
      return outcome;
    }
    std::cout << "started again, " << DisketteOf(kernel).name << " " << c.name
              << ": qemu did not end in " << kQemuRunSeconds << " s; its screen:\n"
              << screen;
  }
}

}  // namespace table
