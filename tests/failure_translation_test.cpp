// The one table of how the host's replies become error numbers
// (runtime/failure_translation), driven through channel 1 on the fake host
// at each step it names: the opening for reading, the opening for writing
// with its create-then-reopen path, reads, writes and closes, and the
// device errors that the host reports in the middle of any of these
// requests. The hosts' own tables (errno, Windows errors, DOS answers) are
// read through the same translation in their tests.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "fake_host.h"
#include "runtime/file_channel.h"

namespace {

// kAddress is this site as a report prints it: two four-digit uppercase hexadecimal fields,
// leading zeros kept. Change both constants together, or the expected reports no longer match.
constexpr CallSite kSite{0x0A1B, 0x00C2};
constexpr const char* kAddress = "0A1B:00C2";
// The tests open this bare name but seed and look up the fake's files under kPath, so they also
// depend on the name being resolved to that full path.
constexpr const char* kName = "FILE.DAT";
constexpr const char* kPath = "C:\\BBS\\NODE1\\FILE.DAT";
// Stands for a host with no extended error to offer; the translation then has to rest on the
// answer or the condition alone.
constexpr int kNone = host::kNoExtendedError;

const host::Reply kGoAhead{};
const host::Reply kNoMemory = host::NoMemoryReply();
const host::Reply kBadName = host::BadNameReply();
using fake::Refused;

// Copies the names of the requests made so far, in order. The moment of the call matters, since
// requests made later in the run are not in the result.
std::vector<std::string> Services() {
  std::vector<std::string> services;
  for (const fake::Request& request : fake::Host().requests) services.push_back(request.service);
  return services;
}

int Count(const std::string& service) {
  int count = 0;
  for (const fake::Request& request : fake::Host().requests) count += request.service == service;
  return count;
}

// --- Opening for reading ---------------------------------------------------

struct ReadingOpenCase {
  const char* name;
  host::Reply reply;
  const char* message;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ReadingOpenCase& c, std::ostream* os) { *os << c.name; }

class ReadingOpenTest : public ::testing::TestWithParam<ReadingOpenCase> {};

TEST_P(ReadingOpenTest, Translates) {
  const ReadingOpenCase& c = GetParam();
  fake::Reset();
  fake::Host().files[kPath] = fake::FakeFile{"AB"};
  fake::Host().open_replies = {c.reply};
  bool opened = false;
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForReading(kName, kSite);
              opened = true;
            }),
            0);
  EXPECT_FALSE(opened);
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText(c.message, kAddress));
  EXPECT_EQ(Services(), std::vector<std::string>{"open"});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReadingOpenTest,
    ::testing::Values(
        ReadingOpenCase{"PathNotFound", Refused(3, kNone), "Path not found"},
        ReadingOpenCase{"SharingViolation", Refused(5, 32), "Permission denied"},
        ReadingOpenCase{"LockViolation", Refused(5, 33), "Permission denied"},
        ReadingOpenCase{"AccessDenied", Refused(5, 5), "Path/File access error"},
        ReadingOpenCase{"AccessDeniedEntry82", Refused(5, 82), "Path/File access error"},
        ReadingOpenCase{"AccessDeniedOldHost", Refused(5, kNone), "Path/File access error"},
        ReadingOpenCase{"FileNotFound", Refused(2, kNone), "File not found"},
        ReadingOpenCase{"TooManyOpenFiles", Refused(4, kNone), "File not found"},
        ReadingOpenCase{"InvalidAccessCode", Refused(12, kNone), "File not found"},
        ReadingOpenCase{"InvalidFunction", Refused(1, 32), "File not found"},
        ReadingOpenCase{"NoMemoryOfTheHost", kNoMemory, "Out of memory"},
        ReadingOpenCase{"NamelessPart", kBadName, "Bad file name"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Opening for writing ---------------------------------------------------

struct WritingOpenCase {
  const char* name;
  std::vector<host::Reply> opens;     // scripted first and second open
  std::vector<host::Reply> creates;   // scripted create
  const char* message;                // nullptr: the channel opens
  std::vector<std::string> services;  // the requests of the open
};

void PrintTo(const WritingOpenCase& c, std::ostream* os) { *os << c.name; }

class WritingOpenTest : public ::testing::TestWithParam<WritingOpenCase> {};

// The file is missing unless a first open is scripted, so an unscripted
// first open is answered 2 and the create-then-reopen path follows.
TEST_P(WritingOpenTest, Translates) {
  const WritingOpenCase& c = GetParam();
  fake::Reset();
  fake::Host().open_replies.assign(c.opens.begin(), c.opens.end());
  fake::Host().create_replies.assign(c.creates.begin(), c.creates.end());
  bool opened = false;
  std::vector<std::string> services;
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForWriting(kName, kSite);
              opened = true;
              services = Services();
            }),
            0);
  if (c.message == nullptr) {
    EXPECT_TRUE(opened) << fake::Host().standard_output;
    EXPECT_EQ(fake::Host().standard_output, "");
  } else {
    EXPECT_FALSE(opened);
    EXPECT_EQ(fake::Host().standard_output, expected::ReportText(c.message, kAddress));
    services = Services();
  }
  EXPECT_EQ(services, c.services);
  // A file the create made stays, empty, whatever follows.
  const bool created = c.services.size() > 2;
  ASSERT_EQ(fake::Host().files.count(kPath), created ? 1U : 0U);
  if (created) {
    EXPECT_EQ(fake::Host().files.at(kPath).bytes, "");
  }
}

using V = std::vector<std::string>;
// These lists name the point where the open stops. In the longest one the handle from the create
// is closed before the file is opened again, so a failing second open leaves nothing to close.
const V kFirstOpenOnly{"open"};
const V kUpToCreate{"open", "create"};
const V kWholePath{"open", "create", "close", "open"};

INSTANTIATE_TEST_SUITE_P(
    FirstOpen, WritingOpenTest,
    ::testing::Values(
        WritingOpenCase{"PathNotFound", {Refused(3, kNone)}, {}, "Path not found", kFirstOpenOnly},
        WritingOpenCase{"FileNotFoundCreates", {}, {}, nullptr, kWholePath},
        WritingOpenCase{"Sharing", {Refused(5, 32)}, {}, "Permission denied", kFirstOpenOnly},
        WritingOpenCase{"Lock", {Refused(5, 33)}, {}, "Permission denied", kFirstOpenOnly},
        WritingOpenCase{
            "AccessDenied", {Refused(5, 5)}, {}, "Path/File access error", kFirstOpenOnly},
        WritingOpenCase{"AccessDeniedOldHost",
                        {Refused(5, kNone)},
                        {},
                        "Path/File access error",
                        kFirstOpenOnly},
        WritingOpenCase{
            "TooManyOpenFiles", {Refused(4, kNone)}, {}, "Too many files", kFirstOpenOnly},
        WritingOpenCase{
            "InvalidAccessCode", {Refused(12, kNone)}, {}, "Too many files", kFirstOpenOnly},
        WritingOpenCase{"NoMemoryOfTheHost", {kNoMemory}, {}, "Out of memory", kFirstOpenOnly},
        WritingOpenCase{"NamelessPart", {kBadName}, {}, "Bad file name", kFirstOpenOnly}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Create, WritingOpenTest,
    ::testing::Values(
        WritingOpenCase{"DirectoryFull82", {}, {Refused(5, 82)}, "Too many files", kUpToCreate},
        WritingOpenCase{
            "AccessDeniedOldHost", {}, {Refused(5, kNone)}, "Too many files", kUpToCreate},
        WritingOpenCase{"AccessDenied", {}, {Refused(5, 5)}, "Path/File access error", kUpToCreate},
        WritingOpenCase{"SharingIsNoRowOfTheCreate",
                        {},
                        {Refused(5, 32)},
                        "Path/File access error",
                        kUpToCreate},
        WritingOpenCase{"FileNotFound", {}, {Refused(2, kNone)}, "File not found", kUpToCreate},
        WritingOpenCase{"PathNotFound", {}, {Refused(3, kNone)}, "Too many files", kUpToCreate},
        WritingOpenCase{"TooManyOpenFiles", {}, {Refused(4, kNone)}, "Too many files", kUpToCreate},
        WritingOpenCase{"NoMemoryOfTheHost", {}, {kNoMemory}, "Out of memory", kUpToCreate},
        WritingOpenCase{"NamelessPart", {}, {kBadName}, "Bad file name", kUpToCreate}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SecondOpen, WritingOpenTest,
    ::testing::Values(
        WritingOpenCase{"Sharing", {kGoAhead, Refused(5, 32)}, {}, "Permission denied", kWholePath},
        WritingOpenCase{"Lock", {kGoAhead, Refused(5, 33)}, {}, "Permission denied", kWholePath},
        WritingOpenCase{
            "AccessDenied", {kGoAhead, Refused(5, 5)}, {}, "Path/File access error", kWholePath},
        WritingOpenCase{"AccessDeniedOldHost",
                        {kGoAhead, Refused(5, kNone)},
                        {},
                        "Path/File access error",
                        kWholePath},
        WritingOpenCase{
            "FileNotFound", {kGoAhead, Refused(2, kNone)}, {}, "File not found", kWholePath},
        WritingOpenCase{
            "PathNotFound", {kGoAhead, Refused(3, kNone)}, {}, "Too many files", kWholePath},
        WritingOpenCase{
            "TooManyOpenFiles", {kGoAhead, Refused(4, kNone)}, {}, "Too many files", kWholePath},
        WritingOpenCase{
            "NoMemoryOfTheHost", {kGoAhead, kNoMemory}, {}, "Out of memory", kWholePath}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Reads, writes and closes ----------------------------------------------

enum class Transfer { kRead, kCut, kWrite, kClose };

struct TransferCase {
  const char* name;
  Transfer transfer;
  // Selects a character device instead of a disk file. This changes both the requests made, as a
  // device gets no cut, and the message for the same reply.
  bool device;
  host::Reply reply;  // for the failing request
  int extended_error;
  const char* message;
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class TransferTest : public ::testing::TestWithParam<TransferCase> {};

// Reading: the first AtEndOfData makes the read. Writing: one byte, then
// CloseChannel makes the cut (disk only), the write and the close.
TEST_P(TransferTest, Translates) {
  const TransferCase& c = GetParam();
  fake::Reset();
  fake::FakeFile file{"OLD"};
  file.character_device = c.device;
  fake::Host().files[kPath] = file;
  host::Reply reply = c.reply;
  reply.extended_error = c.extended_error;
  switch (c.transfer) {
    case Transfer::kRead:
      fake::Host().read_replies = {reply};
      break;
    case Transfer::kCut:
      fake::Host().write_replies = {reply};
      break;
    case Transfer::kWrite:
      fake::Host().write_replies = {reply};
      if (!c.device) fake::Host().write_replies.push_front(kGoAhead);  // the cut
      break;
    case Transfer::kClose:
      fake::Host().close_replies = {reply};
      break;
  }
  bool returned = false;
  EXPECT_EQ(fake::RunToEnd([&] {
              if (c.transfer == Transfer::kRead) {
                OpenForReading(kName, kSite);
                AtEndOfData(kSite);
              } else {
                OpenForWriting(kName, kSite);
                PutByte('A', kSite);
              }
              CloseChannel(kSite);
              returned = true;
            }),
            0);
  EXPECT_FALSE(returned);
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText(c.message, kAddress));
  // Closed once: inside CloseChannel before the report, or by the close-down
  // after a failed read; never a second time.
  ASSERT_EQ(Count("close"), 1);
  for (const fake::Request& request : fake::Host().requests) {
    if (request.service == "close") {
      EXPECT_EQ(request.output_length == 0, c.transfer != Transfer::kRead);
    }
  }
}

// Both short-write rows use this same reply without an extended error, so the kind of file alone
// decides between "Disk full" and "Device I/O error".
host::Reply ShortWrite() { return fake::DiskFull(0); }

// For a refusal on a disk file, extended errors 32 and 33 give "Permission denied" and the others
// "Path/File access error", whichever request failed. On a device a refusal is "Device I/O error"
// whatever the extended error: the device read with 32 and the device close with 33 show that the
// device test comes first. The no-memory reply keeps a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Refusals, TransferTest,
    ::testing::Values(
        TransferCase{"ReadSharing", Transfer::kRead, false, Refused(5), 32, "Permission denied"},
        TransferCase{"ReadLock", Transfer::kRead, false, Refused(5), 33, "Permission denied"},
        TransferCase{"ReadOther", Transfer::kRead, false, Refused(5), 5, "Path/File access error"},
        TransferCase{"ReadOldHost", Transfer::kRead, false, Refused(6), kNone,
                     "Path/File access error"},
        TransferCase{"ReadDevice", Transfer::kRead, true, Refused(5), 32, "Device I/O error"},
        TransferCase{"CutSharing", Transfer::kCut, false, Refused(5), 32, "Permission denied"},
        TransferCase{"CutOther", Transfer::kCut, false, Refused(5), kNone,
                     "Path/File access error"},
        TransferCase{"WriteLock", Transfer::kWrite, false, Refused(5), 33, "Permission denied"},
        TransferCase{"WriteOther", Transfer::kWrite, false, Refused(5), 82,
                     "Path/File access error"},
        TransferCase{"WriteDevice", Transfer::kWrite, true, Refused(5), kNone, "Device I/O error"},
        TransferCase{"CloseSharing", Transfer::kClose, false, Refused(5), 32, "Permission denied"},
        TransferCase{"CloseOldHost", Transfer::kClose, false, Refused(6), kNone,
                     "Path/File access error"},
        TransferCase{"CloseDevice", Transfer::kClose, true, Refused(6), 33, "Device I/O error"},
        // The host found no memory to put the new file's directory on the disk.
        TransferCase{"CloseNoMemory", Transfer::kClose, false, host::NoMemoryReply(), kNone,
                     "Out of memory"},
        TransferCase{"ShortWriteDisk", Transfer::kWrite, false, ShortWrite(), kNone, "Disk full"},
        TransferCase{"ShortWriteDevice", Transfer::kWrite, true, ShortWrite(), kNone,
                     "Device I/O error"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The hardware-failure table --------------------------------------------

struct HardwareCase {
  const char* name;
  host::Condition condition;
  bool device;
  int extended_error;
  const char* message;
};

void PrintTo(const HardwareCase& c, std::ostream* os) { *os << c.name; }

class HardwareFailureTest : public ::testing::TestWithParam<HardwareCase> {};

TEST_P(HardwareFailureTest, FirstRowThatFits) {
  const HardwareCase& c = GetParam();
  fake::Reset();
  fake::Host().files[kPath] = fake::FakeFile{"AB"};
  fake::Host().open_replies = {fake::HardwareFailure(c.condition, c.device, c.extended_error)};
  EXPECT_EQ(fake::RunToEnd([&] { OpenForReading(kName, kSite); }), 0);
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText(c.message, kAddress));
  EXPECT_EQ(Services(), std::vector<std::string>{"open"});
}

using C = host::Condition;

INSTANTIATE_TEST_SUITE_P(
    Conditions, HardwareFailureTest,
    ::testing::Values(
        HardwareCase{"SharingBeforeCondition", C::kNotReady, false, 32, "Permission denied"},
        HardwareCase{"LockBeforeCondition", C::kUnknownUnit, true, 33, "Permission denied"},
        HardwareCase{"WriteProtected", C::kWriteProtected, false, kNone, "Permission denied"},
        HardwareCase{"WriteProtectedWithLock", C::kWriteProtected, false, 33, "Permission denied"},
        HardwareCase{"UnknownUnitDisk", C::kUnknownUnit, false, kNone, "Device unavailable"},
        HardwareCase{"UnknownUnitDevice", C::kUnknownUnit, true, 21, "Device unavailable"},
        HardwareCase{"OutOfPaperDevice", C::kOutOfPaper, true, kNone, "Out of paper"},
        HardwareCase{"OutOfPaperDisk", C::kOutOfPaper, false, kNone, "Out of paper"},
        HardwareCase{"WriteFaultDisk", C::kWriteFault, false, kNone, "Device fault"},
        HardwareCase{"WriteFaultDevice", C::kWriteFault, true, kNone, "Device fault"},
        HardwareCase{"NotReadyDisk", C::kNotReady, false, 21, "Disk not ready"},
        HardwareCase{"NotReadyDiskOldHost", C::kNotReady, false, kNone, "Disk not ready"},
        HardwareCase{"UnknownMediaDisk", C::kUnknownMedia, false, kNone, "Disk-media error"},
        HardwareCase{"DataErrorDisk", C::kDataError, false, kNone, "Device I/O error"},
        HardwareCase{"SectorNotFoundDisk", C::kSectorNotFound, false, kNone, "Device I/O error"},
        HardwareCase{"GeneralFailureDisk", C::kGeneralFailure, false, 31, "Device I/O error"},
        HardwareCase{"NotReadyDevice", C::kNotReady, true, kNone, "Device timeout"},
        HardwareCase{"UnknownMediaDevice", C::kUnknownMedia, true, kNone, "Device I/O error"},
        HardwareCase{"ReadFaultDevice", C::kReadFault, true, kNone, "Device I/O error"},
        HardwareCase{"GeneralFailureDevice", C::kGeneralFailure, true, kNone, "Device I/O error"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every request takes the hardware road, never the refusal tables; after a
// failure inside CloseChannel the handle is closed once, before the report.
enum class Step {
  kOpenForReading,
  kFirstOpen,
  // This step and the second open are reached only when the file does not exist, so the test seeds
  // none for them.
  kCreate,
  kSecondOpen,
  // The one step that runs on a character device; its report is therefore "Device timeout" instead
  // of "Disk not ready".
  kBinaryMode,
  kRead,
  // The buffer fills up during PutByte, so the failure comes before CloseChannel is called.
  kHandOverWhileWriting,
  kCut,
  kWriteAtClose,
  kClose
};

struct StepCase {
  const char* name;
  Step step;
  int closes;                 // close requests in the whole run
  // Has no effect where closes is 0, because the check runs once for each close request found.
  bool closed_before_report;  // else by the close-down after it
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class HardwareFailureStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(HardwareFailureStepTest, ReportsTheCondition) {
  const StepCase& c = GetParam();
  fake::Reset();
  const bool device = c.step == Step::kBinaryMode;
  const host::Reply failure = fake::HardwareFailure(C::kNotReady, device, 21);
  fake::FakeHost& h = fake::Host();
  if (c.step != Step::kCreate && c.step != Step::kSecondOpen) {
    fake::FakeFile file{"AB"};
    file.character_device = device;
    h.files[kPath] = file;
  }
  switch (c.step) {
    case Step::kOpenForReading:
    case Step::kFirstOpen:
      h.open_replies = {failure};
      break;
    case Step::kCreate:
      h.create_replies = {failure};
      break;
    case Step::kSecondOpen:
      h.open_replies = {kGoAhead, failure};
      break;
    case Step::kBinaryMode:
      h.binary_mode_replies = {failure};
      break;
    case Step::kRead:
      h.read_replies = {failure};
      break;
    case Step::kHandOverWhileWriting:
    case Step::kWriteAtClose:
      h.write_replies = {kGoAhead, failure};
      break;
    case Step::kCut:
      h.write_replies = {failure};
      break;
    case Step::kClose:
      h.close_replies = {failure};
      break;
  }
  const bool reading = c.step == Step::kOpenForReading || c.step == Step::kRead;
  const int bytes = c.step == Step::kHandOverWhileWriting ? 513 : 1;
  EXPECT_EQ(fake::RunToEnd([&] {
              if (reading) {
                OpenForReading(kName, kSite);
                AtEndOfData(kSite);
              } else {
                OpenForWriting(kName, kSite);
                for (int i = 0; i < bytes; ++i) PutByte('A', kSite);
              }
              CloseChannel(kSite);
            }),
            0);
  EXPECT_EQ(h.standard_output,
            expected::ReportText(device ? "Device timeout" : "Disk not ready", kAddress));
  EXPECT_EQ(Count("close"), c.closes);
  for (const fake::Request& request : h.requests) {
    if (request.service == "close") {
      EXPECT_EQ(request.output_length == 0, c.closed_before_report);
    }
  }
}

// The three open steps with no closes fail before any handle exists. The one close of the
// second-open step belongs to the created file and precedes the reopen. After a failed read or
// hand-over the channel is still open when the report is printed, so its close comes later. In the
// remaining steps the handle is closed first and the report follows.
INSTANTIATE_TEST_SUITE_P(
    Steps, HardwareFailureStepTest,
    ::testing::Values(StepCase{"OpenForReading", Step::kOpenForReading, 0, true},
                      StepCase{"FirstOpenForWriting", Step::kFirstOpen, 0, true},
                      StepCase{"Create", Step::kCreate, 0, true},
                      StepCase{"SecondOpen", Step::kSecondOpen, 1, true},
                      StepCase{"BinaryMode", Step::kBinaryMode, 1, true},
                      StepCase{"Read", Step::kRead, 1, false},
                      StepCase{"HandOverWhileWriting", Step::kHandOverWhileWriting, 1, false},
                      StepCase{"CutAtClose", Step::kCut, 1, true},
                      StepCase{"WriteAtClose", Step::kWriteAtClose, 1, true},
                      StepCase{"Close", Step::kClose, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
