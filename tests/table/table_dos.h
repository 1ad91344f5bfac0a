// What the behaviour table's DOS hosts share (DOSBox, FreeDOS and MS-DOS
// in qemu): the batch that runs a row, the probe's records of the machine
// before and after it, the emulator's run, and the checks of what a DOS
// run leaves beyond its files.
#ifndef GONGWISE_TESTS_TABLE_TABLE_DOS_H
#define GONGWISE_TESTS_TABLE_TABLE_DOS_H

#include <sys/wait.h>

#include <cstddef>
#include <string>

#include "table/table_outcome.h"
#include "test_support.h"

namespace table {

// The memory block DOSBox 0.74-3 gives a program started from RUN.BAT,
// with the settings below (memsize=4), in paragraphs of 16 bytes: 40557
// (633.7 KB), as the probe measures it. LOADFIX -N allocates N KB, 64 * N
// paragraphs, at the low end of that block, and 66 paragraphs more stay
// below the program (where LOADFIX's own program ran), so the block left
// is 40557 - 64 * N - 66 paragraphs:
//   N = 601: 40557 - 38464 - 66 = 2027 paragraphs, 31.7 KB
//   N = 561: 40557 - 35904 - 66 = 4587 paragraphs, 71.7 KB
// The 66 paragraphs vary by one or two with the environment. The probe
// measures the block in every such case, so a DOSBox that counts
// otherwise fails the case's set-up instead of judging the program on a
// block of another size. FreeDOS has no LOADFIX; on both, the probe's X
// verb runs the program in a block of an exact size.
constexpr int kFreeParagraphs = 40557;

constexpr int kBelowLoadfix = 66;

constexpr int kLoadfixSlack = 8;

constexpr int BlockLeftByLoadfix(int kb) { return kFreeParagraphs - 64 * kb - kBelowLoadfix; }

// How a DOS is told the version a row asks for: by its own VER SET, by
// VERSION= in CONFIG.SYS, or by RESIDENT.COM run first from the batch
// (MS-DOS 4.00 has neither).
enum class VersionBy { kVerSet, kConfigSys, kResident };

// Where the programs and the results are, and how the batch ends, on a DOS.
struct BatchDrives {
  const char* programs;
  const char* results;
  const char* end;
  VersionBy version_by;
};

// The batch that runs a case (see behaviour_table_test.cpp). With keys to
// be typed ahead, it writes READY.TXT and has the probe wait until that
// many keys stand in the keyboard buffer, before the program starts.
std::string Batch(const TableRow& c, const BatchDrives& drives, std::size_t typed_ahead);

// What the probe wrote down (SCRPROBE D).
MachineState ReadMachineState(const std::string& bytes);

// The case's files on B: ("B:/NAME"), by their path there.
qemu::Disk DisketteFiles(const TableRow& c);

// What the diskette in B: holds after the run, into the outcome.
void ReadDiskette(const std::string& directory, Outcome& outcome);

// DOSBox or qemu, started for a case; killed with its process group when
// it is still running at the end.
struct EmulatorRun {
  EmulatorRun() = default;
  EmulatorRun(const EmulatorRun&) = delete;
  EmulatorRun& operator=(const EmulatorRun&) = delete;
  ~EmulatorRun() {
    if (pid > 0) testing_support::WaitForChild(pid, 0);
  }
  bool Running() const {
    siginfo_t info = {};
    return pid > 0 &&
           waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  testing_support::Ending Finish(int timeout_seconds) {
    const testing_support::Ending ending =
        testing_support::WaitForChild(pid, timeout_seconds * 1000);
    pid = -1;
    return ending;
  }
  pid_t pid = -1;
  std::string trouble;  // of the set-up, before DOSBox started
};

// What an emulator may take beyond the test's own waits before its own
// time limit ends it (qemu::LimitEmulator): a run of a row is waited
// for once, a run that types keys through several waits.
constexpr int kRunLimitSeconds = kTimeoutSeconds + 10;

constexpr int kKeysRunLimitSeconds = 4 * kTimeoutSeconds;

// What a DOS run shows of its own set-up going wrong, from the probe's
// states and ZERO.TXT.
std::string TroubleOfTheRun(const TableRow& c, const Outcome& outcome, const std::string& zero,
                            const std::string& log);

// What the probe wrote of the run it made (EXT.BIN) into the outcome: the
// count of requests for the extended error and whether the run wrote in
// the memory above its block; -1 for both when it wrote nothing.
void ReadProbeCounts(const std::string& bytes, Outcome& outcome);

// What the DOS run leaves besides its files: its output on the screen or
// in OUT.TXT, and the machine as the program found it.
void ExpectDosOutcome(const TableRow& c, const HostDifference& difference, const Outcome& outcome);

}  // namespace table

#endif
