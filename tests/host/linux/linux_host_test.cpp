// Channel 1 on the real POSIX host, on real files, directories, FIFOs and
// devices in a temporary directory.
//
// A failure ends the process with the fatal error report on standard
// output, so every case is one whole run in a child process: the child
// goes into the case's directory, sends standard output into a pipe, runs
// StartRun, the channel operations and EndRun, and notes what it saw on a
// second pipe. The parent compares the report, the notes and the files
// left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "runtime/file_channel.h"
#include "runtime/termination.h"
#include "test_support.h"

namespace {

using testing_support::FileExists;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The call sites the cases pass, and how the report prints them.
constexpr CallSite kSiteOpen{0x0A00, 0x0010};
constexpr CallSite kSiteAtEnd{0x0A00, 0x0020};
constexpr CallSite kSiteRead{0x0A00, 0x0030};
constexpr CallSite kSitePut{0x0A00, 0x0040};
constexpr CallSite kSiteClose{0x0A00, 0x0050};
constexpr const char* kOpenAddress = "0A00:0010";
constexpr const char* kReadAddress = "0A00:0030";
constexpr const char* kPutAddress = "0A00:0040";
constexpr const char* kCloseAddress = "0A00:0050";

// A hung child is ended by this alarm, so a hang fails the case instead of
// blocking the suite.
constexpr unsigned kHangGuardSeconds = 30;

using expected::Report;

// --- The child run ---------------------------------------------------------

int notes_descriptor = -1;  // in the child: the write end of the notes pipe

void Note(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(notes_descriptor, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void NoteAtEnd(int truth) { Note("end:" + std::to_string(truth) + ";"); }

void NoteSize(const char* host_path) {
  struct stat status = {};
  Note("size:" + std::to_string(stat(host_path, &status) == 0 ? status.st_size : -1) + ";");
}

struct RunOutcome : testing_support::Ending {
  std::string report;  // all that the run wrote on standard output
  std::string notes;
};

// Runs the body as one whole run in a child process whose working
// directory is `directory`, and waits for its end.
RunOutcome RunInChild(const std::string& directory, const std::function<void()>& body) {
  RunOutcome outcome;
  int report_pipe[2];
  int notes_pipe[2];
  if (pipe2(report_pipe, O_CLOEXEC) != 0 || pipe2(notes_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return outcome;
  }
  (void)std::fflush(nullptr);  // nothing buffered by the test may reach the child's pipe
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return outcome;
  }
  if (pid == 0) {
    alarm(kHangGuardSeconds);
    close(report_pipe[0]);
    close(notes_pipe[0]);
    if (chdir(directory.c_str()) != 0 || dup2(report_pipe[1], STDOUT_FILENO) < 0) _exit(99);
    close(report_pipe[1]);
    notes_descriptor = notes_pipe[1];
    StartRun();
    RegisterChannelCloseDown();
    body();
    EndRun();
  }
  close(report_pipe[1]);
  close(notes_pipe[1]);
  // Both pipes are read as they fill. The child's alarm ends a hang first;
  // the time given here only stands behind it.
  const int backstop_ms = 2 * static_cast<int>(kHangGuardSeconds) * 1000;
  testing_support::RunResult run =
      testing_support::CollectRun(pid, report_pipe[0], notes_pipe[0], backstop_ms);
  static_cast<testing_support::Ending&>(outcome) = run;
  outcome.report = std::move(run.standard_output);
  outcome.notes = std::move(run.standard_error);  // the second pipe's
  return outcome;
}

// The run ended by its own end, with exit code 0, as every run does.
void ExpectExitZero(const RunOutcome& outcome) {
  EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
  EXPECT_EQ(outcome.exit_code, 0);
}

// The DOS name of an absolute host path: drive C: and backslashes.
std::string DosName(const std::string& host_path) {
  std::string name = "C:";
  for (char c : host_path) name.push_back(c == '/' ? '\\' : c);
  return name;
}

std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// count bytes that run through all values but 1A, which ends the data of a
// disk file.
std::string PatternWithout1A(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < count; ++i) {
    const auto byte = static_cast<unsigned char>(i * 7 + 3);
    if (byte != 0x1A) bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

void PutBytes(std::string_view bytes) {
  for (char c : bytes) PutByte(static_cast<unsigned char>(c), kSitePut);
}

void WriteWholeFile(const std::string& name, const std::string& bytes) {
  OpenForWriting(name, kSiteOpen);
  PutBytes(bytes);
  CloseChannel(kSiteClose);
}

// Reads what is left until the end of the data, and notes it.
void NoteRestOfFile() {
  std::string bytes;
  while (AtEndOfData(kSiteAtEnd) == 0) bytes += ReadCharacters(1, kSiteRead);
  Note("read:" + bytes + ";");
}

// What a directory holds: each entry's name with its contents ("/" for a
// directory), so that a case can tell that nothing was created or changed.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
  std::map<std::string, std::string> entries;
  for (const std::string& name : ListDirectory(directory)) {
    std::string path = directory;
    path += "/" + name;
    struct stat status = {};
    lstat(path.c_str(), &status);
    entries[name] = S_ISDIR(status.st_mode) ? "/" : S_ISREG(status.st_mode) ? ReadFile(path) : "?";
  }
  return entries;
}

// --- Reading disk files ----------------------------------------------------

struct Step {
  enum Kind { kAtEnd, kRead } kind;
  std::int16_t count;
};
constexpr Step AtEnd() { return {Step::kAtEnd, 0}; }
constexpr Step Read(std::int16_t count) { return {Step::kRead, count}; }

struct ReadCase {
  const char* name;
  std::string contents;
  std::vector<Step> steps;
  std::string notes;  // "read:BYTES;" per read, "end:-1;" or "end:0;" per test
  int error = 0;      // 0: the run ends normally
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadingTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingTest, DeliversTheBytesUpToTheEndOfTheData) {
  const ReadCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("STATUS.DAT"), c.contents);
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    OpenForReading("status.dat", kSiteOpen);
    for (const Step& step : c.steps) {
      if (step.kind == Step::kAtEnd) {
        NoteAtEnd(AtEndOfData(kSiteAtEnd));
      } else {
        Note("read:" + std::string(ReadCharacters(step.count, kSiteRead)) + ";");
      }
    }
    CloseChannel(kSiteClose);
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.notes, c.notes);
  EXPECT_EQ(outcome.report, c.error == 0 ? "" : Report(c.error, kReadAddress));
  EXPECT_EQ(ReadFile(dir.File("STATUS.DAT")), c.contents) << "the status file was changed";
}

std::string BytesAcrossTheBuffer() {
  std::string bytes = PatternWithout1A(1000);
  bytes.replace(510, 4, Bytes({0x00, 0x0D, 0x0A, 0xFF}));
  return bytes;
}

std::string OneAAtTheStartOfTheSecondBuffer() {
  return PatternWithout1A(512) + Bytes({0x1A}) + "tail";
}

INSTANTIATE_TEST_SUITE_P(
    PosixChannel, ReadingTest,
    ::testing::Values(ReadCase{"ControlBytesAndFFUnchanged",
                               Bytes({0x00, 0x0D, 0x0A, 0xFF}),
                               {Read(4), AtEnd()},
                               "read:" + Bytes({0x00, 0x0D, 0x0A, 0xFF}) + ";end:-1;"},
                      ReadCase{"AcrossTheBufferBoundary",
                               BytesAcrossTheBuffer(),
                               {Read(1000), AtEnd()},
                               "read:" + BytesAcrossTheBuffer() + ";end:-1;"},
                      ReadCase{"OneAAtTheStartOfTheSecondBuffer",
                               OneAAtTheStartOfTheSecondBuffer(),
                               {Read(512), AtEnd(), AtEnd()},
                               "read:" + PatternWithout1A(512) + ";end:-1;end:-1;"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// --- Writing disk files ----------------------------------------------------

// An existing file keeps its contents until the first hand-over, which
// cuts it and writes the first full 512-byte buffer; the rest reaches the
// disk at the close, and nothing is added.
TEST(PosixChannelWriting, ExistingFileIsCutAtTheFirstHandOver) {
  TempDir dir;
  const std::string old_contents(1000, 'o');
  WriteFile(dir.File("OLD.DAT"), old_contents);
  std::string contents = PatternWithout1A(512);
  contents.replace(100, 5, Bytes({0x00, 0x0D, 0x0A, 0x1A, 0xFF}));
  contents += Bytes({0x1A});  // the 513th byte, kept on a disk file
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    OpenForWriting("old.dat", kSiteOpen);
    NoteSize("OLD.DAT");
    PutBytes(std::string_view(contents).substr(0, 512));
    NoteSize("OLD.DAT");
    PutBytes(std::string_view(contents).substr(512));
    NoteSize("OLD.DAT");
    CloseChannel(kSiteClose);
    NoteSize("OLD.DAT");
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.notes, "size:1000;size:1000;size:512;size:513;");
  EXPECT_EQ(ReadFile(dir.File("OLD.DAT")), contents);
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"OLD.DAT"});
}

struct CutCase {
  const char* name;
  std::size_t written;  // bytes put before the close
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutAtCloseTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutAtCloseTest, LongerFileHoldsExactlyWhatWasWritten) {
  const CutCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("NOTICE.BBS"), PatternWithout1A(1000));
  const std::string contents(c.written, 'n');
  const RunOutcome outcome =
      RunInChild(dir.path(), [&] { WriteWholeFile("notice.bbs", contents); });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(ReadFile(dir.File("NOTICE.BBS")), contents);
}

INSTANTIATE_TEST_SUITE_P(PosixChannel, CutAtCloseTest,
                         ::testing::Values(CutCase{"HundredBytes", 100},
                                           CutCase{"NothingWritten", 0}),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                           return info.param.name;
                         });

// The close gives the file back, its lock included: the same run opens it
// again and reads what it wrote.
TEST(PosixChannelWriting, WrittenFileReadsBackInTheSameRun) {
  TempDir dir;
  const std::string contents = BytesAcrossTheBuffer();
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    WriteWholeFile("round.dat", contents);
    OpenForReading("ROUND.DAT", kSiteOpen);
    NoteRestOfFile();
    CloseChannel(kSiteClose);
    WriteWholeFile("round.dat", "again");
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.notes, "read:" + contents + ";");
  EXPECT_EQ(ReadFile(dir.File("ROUND.DAT")), "again");
}

// A write that the host takes only in part, or not at all, stops the run
// with "Disk full" on a disk file and "Device I/O error" on a device, at
// the step that handed the bytes over; the file keeps what was written.
struct ShortWriteCase {
  const char* name;
  std::string file_name;
  long size_limit;  // bytes a file may grow to; -1: no limit
  std::size_t put;  // bytes put before the close
  std::string notes;
  int error;
  const char* address;
  std::size_t kept;  // the disk file's length afterwards
};

void PrintTo(const ShortWriteCase& c, std::ostream* os) { *os << c.name; }

class ShortWriteTest : public ::testing::TestWithParam<ShortWriteCase> {};

TEST_P(ShortWriteTest, StopsTheRunAtTheStepThatWrote) {
  const ShortWriteCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("NOTICE.ANS"), std::string(1000, 'o'));
  const std::string contents = PatternWithout1A(c.put);
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    if (c.size_limit >= 0) {
      (void)signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {static_cast<rlim_t>(c.size_limit),
                                   static_cast<rlim_t>(c.size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    OpenForWriting(c.file_name, kSiteOpen);
    PutBytes(contents);
    Note("put;");
    CloseChannel(kSiteClose);
    Note("closed;");
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, Report(c.error, c.address));
  EXPECT_EQ(outcome.notes, c.notes);
  if (c.size_limit >= 0) {
    EXPECT_EQ(ReadFile(dir.File("NOTICE.ANS")), contents.substr(0, c.kept));
  }
}

INSTANTIATE_TEST_SUITE_P(
    PosixChannel, ShortWriteTest,
    ::testing::Values(ShortWriteCase{"DiskFileShortAtTheHandOver", "notice.ans", 100, 600, "", 61,
                                     kPutAddress, 100},
                      ShortWriteCase{"DiskFileShortAtTheClose", "notice.ans", 100, 300, "put;", 61,
                                     kCloseAddress, 100},
                      ShortWriteCase{"DiskFileWithNoRoomAtAll", "notice.ans", 0, 10, "put;", 61,
                                     kCloseAddress, 0},
                      ShortWriteCase{"FullDeviceAtTheClose", "C:\\DEV\\FULL", -1, 1, "put;", 57,
                                     kCloseAddress, 0},
                      ShortWriteCase{"FullDeviceAtTheSecondByte", "c:\\dev\\full", -1, 2, "", 57,
                                     kPutAddress, 0}),
    [](const ::testing::TestParamInfo<ShortWriteCase>& info) { return info.param.name; });

// --- Opens the host refuses -----------------------------------------------

enum class Mode { kReading, kWriting };

struct RefusalCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  Mode mode;
  std::string file_name;
  int error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedOpenTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedOpenTest, StopsTheRunAndLeavesTheDirectoryAsItWas) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  if (c.prepare) c.prepare(dir);
  const auto before = Snapshot(dir.path());
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    if (c.mode == Mode::kReading) {
      OpenForReading(c.file_name, kSiteOpen);
    } else {
      OpenForWriting(c.file_name, kSiteOpen);
    }
    Note("opened;");
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, Report(c.error, kOpenAddress));
  EXPECT_EQ(outcome.notes, "");
  EXPECT_EQ(Snapshot(dir.path()), before);
}

void MakeReadOnlyFile(const TempDir& dir) {
  WriteFile(dir.File("LOCKED.DAT"), "read-only contents");
  chmod(dir.File("LOCKED.DAT").c_str(), 0444);
}

void MakeDirectory(const TempDir& dir) { mkdir(dir.File("sub").c_str(), 0755); }
void MakePlainFile(const TempDir& dir) { WriteFile(dir.File("PLAIN.TXT"), "plain"); }
void MakeFifo(const TempDir& dir) { mkfifo(dir.File("FIFO.DAT").c_str(), 0644); }

INSTANTIATE_TEST_SUITE_P(
    PosixChannel, RefusedOpenTest,
    ::testing::Values(
        RefusalCase{"MissingFileForReading", nullptr, Mode::kReading, "nofile.dat", 53},
        RefusalCase{"MissingDirectoryForReading", nullptr, Mode::kReading, "nodir\\file.dat", 76},
        RefusalCase{"MissingDirectoryForWriting", nullptr, Mode::kWriting, "nodir\\file.dat", 76},
        RefusalCase{"MissingDirectoryAloneForReading", nullptr, Mode::kReading, "nodir\\", 76},
        RefusalCase{"BlankNamePartForWriting", nullptr, Mode::kWriting, "  .ans", 64},
        RefusalCase{"BlankNamePartInADirectoryForReading", MakeDirectory, Mode::kReading,
                    "sub\\ .x\\file.dat", 64},
        RefusalCase{"FileAsDirectoryForReading", MakePlainFile, Mode::kReading, "plain.txt\\x.dat",
                    76},
        RefusalCase{"FileAsDirectoryForWriting", MakePlainFile, Mode::kWriting, "plain.txt\\x.dat",
                    76},
        RefusalCase{"ReadOnlyFileForWriting", MakeReadOnlyFile, Mode::kWriting, "locked.dat", 75},
        RefusalCase{"DirectoryForReading", MakeDirectory, Mode::kReading, "SUB", 75},
        RefusalCase{"DirectoryForWriting", MakeDirectory, Mode::kWriting, "SUB", 75},
        RefusalCase{"FifoWithoutReaderForWriting", MakeFifo, Mode::kWriting, "fifo.dat", 68},
        RefusalCase{"AuxForReading", nullptr, Mode::kReading, "AUX", 68},
        RefusalCase{"PrnWithExtensionForWriting", nullptr, Mode::kWriting, "prn.txt", 68},
        RefusalCase{"Com1InADirectoryForWriting", MakeDirectory, Mode::kWriting, "sub\\com1", 68},
        RefusalCase{"Lpt1WithExtensionForReading", nullptr, Mode::kReading, "lpt1.ans", 68},
        RefusalCase{"OtherDriveAbsoluteForReading", nullptr, Mode::kReading, "D:\\X", 76},
        RefusalCase{"OtherDriveAbsoluteForWriting", nullptr, Mode::kWriting, "d:\\x", 76},
        RefusalCase{"OtherDriveRelativeForReading", nullptr, Mode::kReading, "D:X", 68},
        RefusalCase{"OtherDriveRelativeForWriting", nullptr, Mode::kWriting, "d:x", 68}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The read-only attribute does not stand in the way of reading, for root
// neither.
TEST(PosixChannelOpen, ReadOnlyFileOpensForReading) {
  TempDir dir;
  MakeReadOnlyFile(dir);
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    OpenForReading("locked.dat", kSiteOpen);
    NoteRestOfFile();
    CloseChannel(kSiteClose);
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.notes, "read:read-only contents;");
}

// A missing file is created for writing, under the upper-case name the
// resolution gives it.
TEST(PosixChannelOpen, MissingFileIsCreatedForWriting) {
  TempDir dir;
  const RunOutcome outcome = RunInChild(dir.path(), [&] { WriteWholeFile("page.ans", "new"); });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"PAGE.ANS"});
  EXPECT_EQ(ReadFile(dir.File("PAGE.ANS")), "new");
}

// --- Locks held by others ---------------------------------------------------

enum class Lock { kFlockShared, kFlockExclusive, kOfdShared, kOfdExclusive, kProcessExclusive };
enum class Holder { kTestProcess, kRunItself };  // the run: through its own other descriptor

// Opens the file anew (a new open file description) and takes the lock.
int HoldLock(const std::string& path, Lock lock) {
  const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) return -1;
  int result = 0;
  struct flock region = {};
  region.l_whence = SEEK_SET;
  switch (lock) {
    case Lock::kFlockShared:
      result = flock(descriptor, LOCK_SH | LOCK_NB);
      break;
    case Lock::kFlockExclusive:
      result = flock(descriptor, LOCK_EX | LOCK_NB);
      break;
    case Lock::kOfdShared:
    case Lock::kOfdExclusive:
      region.l_type = lock == Lock::kOfdShared ? F_RDLCK : F_WRLCK;
      result = fcntl(descriptor, F_OFD_SETLK, &region);
      break;
    case Lock::kProcessExclusive:
      region.l_type = F_WRLCK;
      result = fcntl(descriptor, F_SETLK, &region);
      break;
  }
  if (result != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

struct LockCase {
  const char* name;
  Lock lock;
  Holder holder;
  Mode mode;
  int error;  // 0: the open succeeds
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockTest, ConflictingLockIsPermissionDenied) {
  const LockCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("SHARED.DAT");
  WriteFile(path, "held contents");
  const int held = c.holder == Holder::kTestProcess ? HoldLock(path, c.lock) : -1;
  if (c.holder == Holder::kTestProcess) {
    ASSERT_GE(held, 0) << "the test cannot take its lock";
  }
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    if (c.holder == Holder::kRunItself && HoldLock(path, c.lock) < 0) Note("no lock;");
    if (c.mode == Mode::kReading) {
      OpenForReading("shared.dat", kSiteOpen);
      NoteRestOfFile();
    } else {
      OpenForWriting("shared.dat", kSiteOpen);
      PutBytes("written");
      Note("written;");
    }
    CloseChannel(kSiteClose);
  });
  if (held >= 0) close(held);
  ExpectExitZero(outcome);
  if (c.error != 0) {
    EXPECT_EQ(outcome.report, Report(c.error, kOpenAddress));
    EXPECT_EQ(outcome.notes, "");
    EXPECT_EQ(ReadFile(path), "held contents");
  } else {
    EXPECT_EQ(outcome.report, "");
    EXPECT_EQ(outcome.notes, c.mode == Mode::kReading ? "read:held contents;" : "written;");
  }
}

INSTANTIATE_TEST_SUITE_P(
    PosixChannel, LockTest,
    ::testing::Values(LockCase{"FlockExclusiveStopsReading", Lock::kFlockExclusive,
                               Holder::kTestProcess, Mode::kReading, 70},
                      LockCase{"FlockExclusiveStopsWriting", Lock::kFlockExclusive,
                               Holder::kTestProcess, Mode::kWriting, 70},
                      LockCase{"FlockSharedStopsWriting", Lock::kFlockShared, Holder::kTestProcess,
                               Mode::kWriting, 70},
                      LockCase{"FlockSharedAllowsReading", Lock::kFlockShared, Holder::kTestProcess,
                               Mode::kReading, 0},
                      LockCase{"OfdExclusiveStopsReading", Lock::kOfdExclusive,
                               Holder::kTestProcess, Mode::kReading, 70},
                      LockCase{"OfdSharedStopsWriting", Lock::kOfdShared, Holder::kTestProcess,
                               Mode::kWriting, 70},
                      LockCase{"OfdSharedAllowsReading", Lock::kOfdShared, Holder::kTestProcess,
                               Mode::kReading, 0},
                      LockCase{"ProcessLockExclusiveStopsReading", Lock::kProcessExclusive,
                               Holder::kTestProcess, Mode::kReading, 70},
                      LockCase{"OwnFlockExclusiveStopsReading", Lock::kFlockExclusive,
                               Holder::kRunItself, Mode::kReading, 70},
                      LockCase{"OwnOfdSharedStopsWriting", Lock::kOfdShared, Holder::kRunItself,
                               Mode::kWriting, 70}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.name; });

// --- Names looked up ignoring case -------------------------------------------

// An entry to make before the run: a name ending in "/" is a directory.
using Entries = std::vector<std::pair<std::string, std::string>>;

void MakeEntries(const TempDir& dir, const Entries& entries) {
  for (const auto& [name, contents] : entries) {
    if (!name.empty() && name.back() == '/') {
      mkdir(dir.File(name).c_str(), 0755);
    } else {
      WriteFile(dir.File(name), contents);
    }
  }
}

struct LookupCase {
  const char* name;
  Entries entries;
  std::string file_name;  // as the run names it
  std::string found;      // reading: the contents read
  std::string work;       // the directory the run is in, "" for the top
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, ReadsTheEntryTheNameStandsFor) {
  const LookupCase& c = GetParam();
  TempDir dir;
  MakeEntries(dir, c.entries);
  const RunOutcome outcome = RunInChild(c.work.empty() ? dir.path() : dir.File(c.work), [&] {
    OpenForReading(c.file_name, kSiteOpen);
    NoteRestOfFile();
    CloseChannel(kSiteClose);
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.notes, "read:" + c.found + ";");
}

INSTANTIATE_TEST_SUITE_P(
    PosixChannel, LookupTest,
    ::testing::Values(
        LookupCase{"LowerCaseFileFound", {{"page.ans", "lower"}}, "PAGE.ANS", "lower", ""},
        LookupCase{"ExactSpellingWins",
                   {{"page.ans", "lower"}, {"PAGE.ANS", "upper"}},
                   "page.ans",
                   "upper",
                   ""},
        // Exact, then all lower case, then the first in byte order.
        LookupCase{"LowerCaseBeforeAnyOtherCase",
                   {{"page.ans", "lower"}, {"pAGE.ANS", "second"}, {"Page.ans", "first"}},
                   "page.ans",
                   "lower",
                   ""},
        LookupCase{"LowerCaseBesideMixedCase",
                   {{"Page.ans", "mixed"}, {"page.ans", "lower"}},
                   "PAGE.ANS",
                   "lower",
                   ""},
        // Part by part too, once the whole path missed as typed and in lower case.
        LookupCase{"ExactBeforeLowerCaseInAListedDirectory",
                   {{"Data/", ""}, {"Data/STATUS.DAT", "upper"}, {"Data/status.dat", "lower"}},
                   "data\\status.dat",
                   "upper",
                   ""},
        LookupCase{"LowerCaseBeforeAnyOtherCaseInAListedDirectory",
                   {{"Data/", ""}, {"Data/Status.dat", "mixed"}, {"Data/status.dat", "lower"}},
                   "data\\status.dat",
                   "lower",
                   ""},
        LookupCase{"FirstInByteOrderWithoutLowerCase",
                   {{"pAGE.ANS", "second"}, {"Page.ans", "first"}},
                   "page.ans",
                   "first",
                   ""},
        LookupCase{"DirectoriesInAnyCase",
                   {{"bbs/", ""}, {"bbs/Node1/", ""}, {"bbs/Node1/status.Dat", "deep"}},
                   "bbs\\node1\\status.dat",
                   "deep",
                   ""},
        LookupCase{"ExactDirectoryWins",
                   {{"txt/", ""}, {"TXT/", ""}, {"txt/A.DAT", "lower"}, {"TXT/A.DAT", "upper"}},
                   "txt\\a.dat",
                   "upper",
                   ""},
        LookupCase{"LowerCaseDirectoryBeforeAnyOtherCase",
                   {{"txt/", ""}, {"Txt/", ""}, {"txt/A.DAT", "lower"}, {"Txt/A.DAT", "mixed"}},
                   "txt\\a.dat",
                   "lower",
                   ""},
        LookupCase{"FirstDirectoryInByteOrderWithoutLowerCase",
                   {{"tXt/", ""}, {"Txt/", ""}, {"tXt/A.DAT", "second"}, {"Txt/A.DAT", "first"}},
                   "txt\\a.dat",
                   "first",
                   ""},
        LookupCase{"DoubledSeparator",
                   {{"bbs/", ""}, {"bbs/node1/", ""}, {"bbs/node1/status.dat", "doubled"}},
                   "bbs\\\\node1//status.dat",
                   "doubled",
                   ""},
        LookupCase{"ParentFromASubdirectory",
                   {{"node1/", ""}, {"status.dat", "above"}, {"node1/status.dat", "here"}},
                   "..\\STATUS.DAT",
                   "above",
                   "node1"},
        LookupCase{"BlanksAtTheEndOfEachPart",
                   {{"txt/", ""}, {"txt/page.ans", "padded"}},
                   "txt  \\page .ans ",
                   "padded",
                   ""},
        LookupCase{"BlanksOnlyPartIsAnEmptyOne",
                   {{"txt/", ""}, {"txt/page.ans", "blank part"}},
                   "txt\\   \\page.ans",
                   "blank part",
                   ""},
        LookupCase{"LeadingAndInnerBlanksStay",
                   {{" a b.ans", "inner"}, {"a b.ans", "other"}, {"ab.ans", "other"}},
                   " a b.ans",
                   "inner",
                   ""}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

struct CreationCase {
  const char* name;
  Entries entries;
  std::string file_name;
  std::vector<std::string> listing;  // of the directory written in
  std::string written_in;            // that directory, "" for the top
  std::string written_name;          // the entry that holds the new text
  mode_t mode = 0;                   // set on that entry before the run, as root: 0 for none
};

void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.name; }

class CreationTest : public ::testing::TestWithParam<CreationCase> {};

TEST_P(CreationTest, ExistingFileRewrittenInPlaceNewOneUpperCase) {
  const CreationCase& c = GetParam();
  if (c.mode != 0 && geteuid() != 0) GTEST_SKIP() << "a mode only root may write through";
  TempDir dir;
  MakeEntries(dir, c.entries);
  const std::string directory = c.written_in.empty() ? dir.path() : dir.File(c.written_in);
  if (c.mode != 0) {
    ASSERT_EQ(chmod((directory + "/" + c.written_name).c_str(), c.mode), 0);
  }
  const RunOutcome outcome =
      RunInChild(dir.path(), [&] { WriteWholeFile(c.file_name, "fresh text"); });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(ListDirectory(directory), c.listing);
  EXPECT_EQ(ReadFile(directory + "/" + c.written_name), "fresh text");
}

INSTANTIATE_TEST_SUITE_P(
    PosixChannel, CreationTest,
    ::testing::Values(CreationCase{"ExistingLowerCaseRewritten",
                                   {{"page.ans", "old text, longer than the new one"}},
                                   "page.ans",
                                   {"page.ans"},
                                   "",
                                   "page.ans"},
                      CreationCase{"NewFileUpperCase",
                                   {{"page.bbs", "other"}},
                                   "Page.ans",
                                   {"PAGE.ANS", "page.bbs"},
                                   "",
                                   "PAGE.ANS"},
                      CreationCase{"NewFileInLowerCaseDirectory",
                                   {{"txt/", ""}},
                                   "TXT\\page.ans",
                                   {"PAGE.ANS"},
                                   "txt",
                                   "PAGE.ANS"},
                      CreationCase{"NewFilePaddedName",
                                   {{"txt/", ""}},
                                   "txt \\page  .ans",
                                   {"PAGE.ANS"},
                                   "txt",
                                   "PAGE.ANS"},
                      // A write bit for the group alone is a write bit: root
                      // rewrites the notice, as DOS finds no read-only attribute.
                      CreationCase{"GroupWritableRewrittenByRoot",
                                   {{"page.ans", "old text"}},
                                   "page.ans",
                                   {"page.ans"},
                                   "",
                                   "page.ans",
                                   0020}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return info.param.name; });

// A listing taken before another program created a notice under another
// spelling is read once more before the create: that notice is found and
// rewritten, not doubled by a new upper-case one.
TEST(PosixChannelNames, StaleListingIsReadAgainBeforeACreate) {
  TempDir dir;
  MakeEntries(dir, {{"txt/", ""}, {"txt/other.dat", "listed"}});
  const std::string made_meanwhile = dir.File("txt/page.ans");
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    OpenForReading("TXT\\OTHER.DAT", kSiteOpen);  // lists txt
    NoteRestOfFile();
    CloseChannel(kSiteClose);
    WriteFile(made_meanwhile, "another node's notice");
    WriteWholeFile("txt\\page.ans", "fresh text");
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(ListDirectory(dir.File("txt")), (std::vector<std::string>{"other.dat", "page.ans"}));
  EXPECT_EQ(ReadFile(made_meanwhile), "fresh text");
}

// The current directory keeps the host's spelling: with both "work" and
// "WORK" beside each other, a relative name in "work" stays in "work".
TEST(PosixChannelNames, CurrentDirectoryKeepsTheHostCase) {
  TempDir dir;
  MakeEntries(dir,
              {{"work/", ""}, {"WORK/", ""}, {"work/S.DAT", "lower"}, {"WORK/S.DAT", "upper"}});
  const RunOutcome outcome = RunInChild(dir.File("work"), [&] {
    OpenForReading("s.dat", kSiteOpen);
    NoteRestOfFile();
    CloseChannel(kSiteClose);
    WriteWholeFile("new.dat", "made");
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.notes, "read:lower;");
  EXPECT_EQ(ListDirectory(dir.File("work")), (std::vector<std::string>{"NEW.DAT", "S.DAT"}));
  EXPECT_EQ(ListDirectory(dir.File("WORK")), std::vector<std::string>{"S.DAT"});
}

// --- Devices and FIFOs --------------------------------------------------------

// NUL, in any directory and with any extension, is the null device: it
// reads as empty, takes what is written, and no file of that name appears.
TEST(PosixChannelDevices, NulReadsEmptyAndWritesNowhere) {
  TempDir dir;
  MakeDirectory(dir);
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    for (const char* name : {"NUL", "nul.dat", "sub\\Nul.ans", "C:\\NUL"}) {
      OpenForReading(name, kSiteOpen);
      NoteAtEnd(AtEndOfData(kSiteAtEnd));
      CloseChannel(kSiteClose);
      WriteWholeFile(name, PatternWithout1A(600) + Bytes({0x1A}));
    }
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.notes, "end:-1;end:-1;end:-1;end:-1;");
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"sub"});
  EXPECT_TRUE(ListDirectory(dir.File("sub")).empty());
  EXPECT_FALSE(FileExists("/NUL"));
}

// A host path that is a character device is one: /dev/zero gives its
// zeros and never an end, /dev/null takes what is written.
TEST(PosixChannelDevices, DevZeroReadsAndDevNullWrites) {
  TempDir dir;
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    OpenForReading("C:\\DEV\\ZERO", kSiteOpen);
    NoteAtEnd(AtEndOfData(kSiteAtEnd));
    Note("read:" + std::string(ReadCharacters(600, kSiteRead)) + ";");
    NoteAtEnd(AtEndOfData(kSiteAtEnd));
    CloseChannel(kSiteClose);
    WriteWholeFile("c:\\dev\\null", PatternWithout1A(600));
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.notes, "end:0;read:" + std::string(600, '\0') + ";end:0;");
  struct stat status = {};
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/null was replaced";
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

// A pseudo-terminal whose slave the run opens by its host path.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    char name[256] = {};
    if (ttyname_r(slave_, name, sizeof name) == 0) path_ = name;
  }
  ~PseudoTerminal() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return master_ >= 0 && !path_.empty(); }
  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& path() const { return path_; }

  // Reads from the descriptor until count bytes came (the wait is a guard
  // against a hang, not a measure of speed), then what else stands ready.
  static std::string ReadSome(int descriptor, std::size_t count) {
    std::string bytes;
    struct pollfd wait = {descriptor, POLLIN, 0};
    while (poll(&wait, 1, bytes.size() < count ? 5000 : 0) > 0) {
      char buffer[256];
      const ssize_t got = read(descriptor, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

bool OutputProcessingOn(int descriptor) {
  struct termios settings = {};
  return tcgetattr(descriptor, &settings) == 0 && (settings.c_oflag & OPOST) != 0;
}

// On a character device 1A is an ordinary byte, and the channel reads one
// byte at a time: what it did not take stays in the terminal's queue.
TEST(PosixChannelDevices, TerminalReadsOneByteAtATimeWith1AOrdinary) {
  TempDir dir;
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  struct termios raw = {};
  ASSERT_EQ(tcgetattr(terminal.slave(), &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(terminal.slave(), TCSANOW, &raw), 0);
  const std::string typed = Bytes({'A', 0x1A, 'B', 'C', 'D'});
  ASSERT_EQ(write(terminal.master(), typed.data(), typed.size()),
            static_cast<ssize_t>(typed.size()));
  const std::string name = DosName(terminal.path());
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    OpenForReading(name, kSiteOpen);
    NoteAtEnd(AtEndOfData(kSiteAtEnd));
    Note("read:" + std::string(ReadCharacters(3, kSiteRead)) + ";");
    CloseChannel(kSiteClose);
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.notes, "end:0;read:" + Bytes({'A', 0x1A, 'B'}) + ";");
  EXPECT_EQ(PseudoTerminal::ReadSome(terminal.slave(), 2), "CD");
}

// Written to a terminal, every byte arrives unchanged but 1A, which is
// dropped: output processing is off while the channel is open (no 0D
// added before 0A) and on again after the close.
TEST(PosixChannelDevices, TerminalWrittenInBinaryModeWith1ADropped) {
  TempDir dir;
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  ASSERT_TRUE(OutputProcessingOn(terminal.slave()));
  const std::string name = DosName(terminal.path());
  const int slave = terminal.slave();
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    OpenForWriting(name, kSiteOpen);
    Note(OutputProcessingOn(slave) ? "opost:on;" : "opost:off;");
    PutBytes(Bytes({'A', 0x0A, 0x1A, 'B', 0x0D, 0x0A, 0xFF, 0x1A}));
    CloseChannel(kSiteClose);
    Note(OutputProcessingOn(slave) ? "opost:on;" : "opost:off;");
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.notes, "opost:off;opost:on;");
  const std::string expected = Bytes({'A', 0x0A, 'B', 0x0D, 0x0A, 0xFF});
  EXPECT_EQ(PseudoTerminal::ReadSome(terminal.master(), expected.size()), expected);
  EXPECT_TRUE(OutputProcessingOn(terminal.slave()));
}

// A run that stops with the terminal open still gives its settings back.
TEST(PosixChannelDevices, TerminalSettingsComeBackAfterAFailure) {
  TempDir dir;
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const std::string name = DosName(terminal.path());
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    OpenForWriting(name, kSiteOpen);
    OpenForReading("nofile.dat", kSiteOpen);  // error 55: the channel is open
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, Report(55, kOpenAddress));
  EXPECT_TRUE(OutputProcessingOn(terminal.slave()));
}

// A FIFO nobody writes to opens at once and reads as an empty file.
TEST(PosixChannelDevices, FifoWithoutWriterReadsEmpty) {
  TempDir dir;
  MakeFifo(dir);
  const RunOutcome outcome = RunInChild(dir.path(), [&] {
    OpenForReading("fifo.dat", kSiteOpen);
    NoteAtEnd(AtEndOfData(kSiteAtEnd));
    CloseChannel(kSiteClose);
  });
  ExpectExitZero(outcome);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(outcome.notes, "end:-1;");
}

}  // namespace
