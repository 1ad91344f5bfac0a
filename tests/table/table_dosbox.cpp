// DOSBox, a host of the behaviour table: each row gets a fresh directory
// mounted as drive C:, with the programs' directory as D: and a directory
// for the results as E:; a row may add a freshly formatted diskette image
// as B:. DOSBox runs one batch file, D:\\RUN.BAT, headless (SDL's dummy
// video and audio drivers, no sound devices), but for the key tests: those
// run it in a window on an X server of their own.
#include <sys/stat.h>
#include <unistd.h>

#include "table/table_hosts.h"

namespace table {
namespace {

using testing_support::PathIn;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kDosboxSettings[] = R"([sdl]
output=surface
autolock=false
[dosbox]
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[ipx]
ipx=false
)";

constexpr BatchDrives kDosboxDrives = {"d:", "e:", "exit", VersionBy::kVerSet};

}  // namespace

void StartDosbox(const TableRow& c, const TempDir& dir, const std::string& display,
                 std::size_t typed_ahead, EmulatorRun& run) {
  const std::string drive_c = dir.File("c");
  const std::string results = dir.File("e");
  // The programs and the batch are copied into the case's directory:
  // DOSBox may run as another user, who need not reach the build tree.
  const std::string program_drive = dir.File("d");
  MakeRowFiles(c, drive_c);
  mkdir(results.c_str(), 0777);
  chmod(results.c_str(), 0777);
  mkdir(program_drive.c_str(), 0755);
  WriteFile(PathIn(program_drive, "GONGWISE.COM"), ReadFile(GONGWISE_DOS_PROGRAM));
  WriteFile(PathIn(program_drive, "SCRPROBE.COM"), ReadFile(GONGWISE_DOS_PROBE));
  WriteFile(PathIn(program_drive, "RESIDENT.COM"), ReadFile(GONGWISE_DOS_RESIDENT));
  WriteFile(PathIn(program_drive, "RUN.BAT"), Batch(c, kDosboxDrives, typed_ahead));
  for (const char* name : {"GONGWISE.COM", "SCRPROBE.COM", "RESIDENT.COM", "RUN.BAT"}) {
    chmod(PathIn(program_drive, name).c_str(), 0644);
  }
  chmod(dir.path().c_str(), 0777);
  WriteFile(dir.File("dosbox.conf"), kDosboxSettings);
  std::vector<std::string> arguments = {"-conf", dir.File("dosbox.conf"),
                                        "-c",    "mount c \"" + drive_c + "\"",
                                        "-c",    "mount d \"" + program_drive + "\"",
                                        "-c",    "mount e \"" + results + "\""};
  if (c.dos.second == SecondDrive::kDiskette) {
    run.trouble = qemu::MakeDiskette(dir.path(), DisketteFiles(c));
    if (!run.trouble.empty()) return;
    arguments.insert(arguments.end(), {"-c", "imgmount b \"" + dir.File("b.img") + "\" -t floppy"});
  }
  arguments.insert(arguments.end(), {"-c", "d:\\run.bat"});
  testing_support::RunOptions options;
  options.program = GONGWISE_DOSBOX;
  // A host file without write permission is read-only to DOSBox only when
  // DOSBox cannot write it anyway: root could, so root hands DOSBox to an
  // unprivileged user.
  if (geteuid() == 0) {
    options.wrapper = {GONGWISE_SETPRIV, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  }
  // DOSBox keeps a settings file under HOME: one of the case's own.
  options.environment = {"SDL_AUDIODRIVER=dummy", "HOME=" + dir.path()};
  if (display.empty()) {
    options.environment.emplace_back("SDL_VIDEODRIVER=dummy");
  } else {
    options.environment.insert(options.environment.end(),
                               {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display});
  }
  options.standard_output_file = dir.File("dosbox.log");
  options.standard_error_file = dir.File("dosbox.err");
  qemu::LimitEmulator(display.empty() ? kRunLimitSeconds : kKeysRunLimitSeconds, options);
  run.pid = testing_support::StartProgram(arguments, options);
}

Outcome CollectDosOutcome(const TableRow& c, const TempDir& dir,
                          const testing_support::Ending& ending) {
  const std::string results = dir.File("e");
  const std::string log = ReadFile(dir.File("dosbox.log")) + ReadFile(dir.File("dosbox.err"));
  Outcome outcome;
  outcome.before = ReadMachineState(ReadFile(PathIn(results, "BEFORE.BIN")));
  outcome.after = ReadMachineState(ReadFile(PathIn(results, "AFTER.BIN")));
  const bool redirected = c.dos.console_row == 0 && !c.dos.output_on_nul;
  if (!ending.exited || ending.exit_code != 0) {
    outcome.trouble = "DOSBox: " + testing_support::Describe(ending) + "; " + log;
  } else if (redirected && !testing_support::FileExists(PathIn(results, "OUT.TXT"))) {
    outcome.trouble = "the program did not run: " + log;
  } else {
    outcome.trouble = TroubleOfTheRun(c, outcome, ReadFile(PathIn(results, "ZERO.TXT")), log);
  }
  if (testing_support::FileExists(PathIn(results, "OUT.TXT"))) {
    outcome.output = ReadFile(PathIn(results, "OUT.TXT"));
  }
  ReadProbeCounts(ReadFile(PathIn(results, "EXT.BIN")), outcome);
  ListFiles(dir.File("c"), "", outcome.files);
  if (c.dos.second == SecondDrive::kDiskette) ReadDiskette(dir.path(), outcome);
  return outcome;
}

Outcome RunUnderDosbox(const TableRow& c, const TempDir& dir) {
  EmulatorRun run;
  StartDosbox(c, dir, "", 0, run);
  if (!run.trouble.empty()) return Outcome{.trouble = run.trouble};
  return CollectDosOutcome(c, dir, run.Finish(kTimeoutSeconds));
}

}  // namespace table
