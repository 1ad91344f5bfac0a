// Channel 1 on the fake host: the order of the checks at an open, the
// end-of-data rule for byte 1A, the 512-byte output buffer with the cut of
// an existing file at the first hand-over, the 1-byte buffer of a character
// device, and what CloseChannel leaves behind when a request fails in it.
#include "runtime/file_channel.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "fake_host.h"

namespace {

// The two sites let a test give its setup calls one address and the call expected to fail the
// other. A report showing kAddress, the printed form of kSite, then proves that the failing call's
// own site was used.
constexpr CallSite kSite{0x0A1B, 0x00C2};
constexpr CallSite kOtherSite{0xF00D, 0x0001};
constexpr const char* kAddress = "0A1B:00C2";
constexpr const char* kName = "FILE.DAT";
// The fake host keys its files by full path, while the channel is given the bare kName. Tests that
// store contents under kPath and open kName therefore depend on the name being completed with this
// directory.
constexpr const char* kPath = "C:\\BBS\\NODE1\\FILE.DAT";

fake::FakeFile DiskFile(std::string bytes) { return fake::FakeFile{std::move(bytes)}; }

// A device's `bytes` serve both directions: they are what a read delivers, and what a write to an
// empty device leaves behind for the test to look at.
fake::FakeFile DeviceFile(std::string bytes = "") {
  fake::FakeFile file{std::move(bytes)};
  file.character_device = true;
  return file;
}

// The counts of the requests of one service, in order.
std::vector<int> Counts(const std::string& service) {
  // For a write, `count` is the length asked for, not the length taken: a write of 100 of which
  // the host accepts 10 is listed as 100. A cut shows up as a write of 0.
  std::vector<int> counts;
  for (const fake::Request& request : fake::Host().requests) {
    if (request.service == service) counts.push_back(request.count);
  }
  return counts;
}

// The cast to int lets the result be compared with plain int literals without a signed/unsigned
// mismatch.
int Count(const std::string& service) { return static_cast<int>(Counts(service).size()); }

// Whether every close request came before anything was printed: the handle
// was closed before the report, not by the close-down after it.
bool ClosedBeforeTheReport() {
  // `output_length` tells how much standard output existed when the request was made, so 0 at a
  // close means nothing had been printed yet. With no close request at all the answer is also
  // true, so a test must check the number of closes as well.
  for (const fake::Request& request : fake::Host().requests) {
    if (request.service == "close" && request.output_length != 0) return false;
  }
  return true;
}

// Byte i of a written text: every value in turn, 1A, 0D and 00 included.
unsigned char Pattern(int i) { return static_cast<unsigned char>((i * 7 + 3) % 256); }

// Since 7 and 256 share no factor, 256 bytes in a row are all different. The first are 3, 10 and
// 17; 0D comes at index 38, 1A at 113 and 00 at 219, so only texts longer than 219 bytes hold all
// three.
std::string PatternText(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(Pattern(i)));
  return text;
}

// Resets the one shared fake host before each TEST_F, so queued replies and logged requests don't
// leak between tests. The parameterized suites don't derive from this class and call fake::Reset()
// in their bodies instead.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
};

// --- Writing: buffer, cut, hand-over --------------------------------------

struct WriteCase {
  // Becomes part of the test's name through the generator lambda, so it must be unique within its
  // suite and hold only characters GoogleTest allows there.
  const char* name;
  bool exists;
  int old_length;
  int written;
  // Lengths of the write requests seen after the last PutByte but before CloseChannel. Comparing
  // them with `writes` shows which requests the close itself makes.
  std::vector<int> writes_before_close;
  std::vector<int> writes;  // the whole run
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// messages, where it would otherwise dump the struct's raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteBufferTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteBufferTest, HandsOverWholeBlocks) {
  const WriteCase& c = GetParam();
  fake::Reset();
  // Without this entry the file does not exist, and OpenForWriting has to create it.
  if (c.exists) fake::Host().files[kPath] = DiskFile(std::string(c.old_length, 'o'));
  std::vector<int> before_close;
  std::string contents_before_close;
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForWriting(kName, kSite);
              // A full buffer is not handed over at once but when the next byte needs room: after
              // 512 bytes no write has been made, and the 513th causes both the cut and the first
              // block.
              for (int i = 0; i < c.written; ++i) PutByte(Pattern(i), kSite);
              before_close = Counts("write");
              // at() throws for an unknown path, so this also requires that a new file exists from
              // the open on, before anything is written to it.
              contents_before_close = fake::Host().files.at(kPath).bytes;
              CloseChannel(kSite);
            }),
            0);
  EXPECT_EQ(fake::Host().standard_output, "");
  EXPECT_EQ(before_close, c.writes_before_close);
  EXPECT_EQ(Counts("write"), c.writes);
  // Until the first hand-over the old contents stand.
  if (c.writes_before_close.empty()) {
    // For a created file the expected text has length 0, so the same comparison covers both kinds
    // of case.
    EXPECT_EQ(contents_before_close, std::string(c.exists ? c.old_length : 0, 'o'));
  }
  // Exactly the bytes written, nothing added at the close.
  EXPECT_EQ(fake::Host().files.at(kPath).bytes, PatternText(c.written));
}

// In ThreeBlocks, byte 513 brings the cut (0) and the first 512, byte 1025 brings the second 512,
// and the close writes the 1 byte left. The cut is made once per open, at the close if no block
// went out earlier, and even when nothing was written or the file is new.
INSTANTIATE_TEST_SUITE_P(
    Sizes, WriteBufferTest,
    ::testing::Values(WriteCase{"Exactly512", true, 3, 512, {}, {0, 512}},
                      WriteCase{"Exactly513", true, 3, 513, {0, 512}, {0, 512, 1}},
                      WriteCase{"ThreeBlocks", true, 3, 1025, {0, 512, 512}, {0, 512, 512, 1}},
                      WriteCase{"LongerFileCutAtClose", true, 1000, 100, {}, {0, 100}},
                      WriteCase{"NothingWrittenLeavesItEmpty", true, 1000, 0, {}, {0}},
                      WriteCase{"CreatedFileCutAsWell", false, 0, 45, {}, {0, 45}}),
    [](const auto& info) { return std::string(info.param.name); });

// Byte 1A is dropped before it can displace a buffered byte. 'A' waits in the buffer, the first 1A
// vanishes, 'B' pushes 'A' out, and the last 1A leaves 'B' waiting for the close. Had 1A taken a
// place in the buffer, 'B' would have gone out before the close too.
TEST_F(ChannelTest, DeviceGetsEveryByteButEndOfFileByte) {
  fake::Host().files[kPath] = DeviceFile();
  std::vector<int> before_close;
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForWriting(kName, kSite);
              for (unsigned char byte : {'A', '\x1A', 'B', '\x1A'}) PutByte(byte, kSite);
              before_close = Counts("write");
              CloseChannel(kSite);
            }),
            0);
  EXPECT_EQ(Count("binary"), 1);
  EXPECT_EQ(before_close, std::vector<int>{1});          // no cut on a device
  EXPECT_EQ(Counts("write"), (std::vector<int>{1, 1}));  // the last byte at the close
  EXPECT_EQ(fake::Host().files.at(kPath).bytes, "AB");
}

// --- Failures that release the channel before the report ------------------

// A short write, and a write or close refused inside CloseChannel: the
// handle is closed once and the record released before the report, so the
// close-down finds channel 1 closed and neither writes nor closes again.
struct ReleaseCase {
  const char* name;
  bool device;
  // One entry is used up per write request, the cut included, so on a disk file the first entry
  // belongs to the cut: {0, 10} means 0 of 0, then 10 of the data. With an empty queue the writes
  // are taken in full.
  std::deque<std::uint16_t> accepts;  // what each write takes
  // Used up in the same order as `accepts`. A default host::Reply{} is a success, placed first so
  // that the cut passes and the refusal meets the data.
  std::deque<host::Reply> write_replies;
  std::deque<host::Reply> close_replies;
  int put;     // bytes put
  bool close;  // CloseChannel is called after them
  const char* message;
  // Lengths asked for over the whole run, so a retry or a second flush by the close-down would
  // show as an extra entry.
  std::vector<int> writes;
  int kept;  // leading bytes the disk file holds afterwards; -1: not looked at
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class ReleaseBeforeReportTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseBeforeReportTest, ClosesOnceBeforeTheReport) {
  const ReleaseCase& c = GetParam();
  fake::Reset();
  fake::Host().files[kPath] = c.device ? DeviceFile() : DiskFile("OLD");
  fake::Host().write_accepts = c.accepts;
  fake::Host().write_replies = c.write_replies;
  fake::Host().close_replies = c.close_replies;
  bool returned = false;
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForWriting(kName, kSite);
              for (int i = 0; i < c.put; ++i) PutByte(Pattern(i), kSite);
              if (c.close) CloseChannel(kSite);
              returned = true;
            }),
            0);
  EXPECT_FALSE(returned);
  EXPECT_FALSE(ChannelIsOpenForTesting());
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText(c.message, kAddress));
  EXPECT_EQ(Counts("write"), c.writes);
  EXPECT_EQ(Count("close"), 1);
  EXPECT_TRUE(ClosedBeforeTheReport());
  if (c.kept >= 0) {
    EXPECT_EQ(fake::Host().files.at(kPath).bytes, PatternText(c.kept));
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, ReleaseBeforeReportTest,
                         ::testing::Values(
                             // The cut, then 10 of 100 bytes at the close.
                             ReleaseCase{"ShortWriteOnDiskIsDiskFull",
                                         false,
                                         {0, 10},
                                         {},
                                         {},
                                         100,
                                         true,
                                         "Disk full",
                                         {0, 100},
                                         10},
                             ReleaseCase{"ShortWriteOnDeviceIsDeviceError",
                                         true,
                                         {0},
                                         {},
                                         {},
                                         1,
                                         true,
                                         "Device I/O error",
                                         {1},
                                         -1},
                             // A full buffer handed over by PutByte, not by the close.
                             ReleaseCase{"ShortWriteOfAFullBuffer",
                                         false,
                                         {0, 511},
                                         {},
                                         {},
                                         513,
                                         false,
                                         "Disk full",
                                         {0, 512},
                                         511},
                             ReleaseCase{"WriteRefusedAtTheClose",
                                         false,
                                         {},
                                         {host::Reply{}, fake::Refused(5, 5)},
                                         {},
                                         1,
                                         true,
                                         "Path/File access error",
                                         {0, 1},
                                         -1},
                             ReleaseCase{"CloseRefused",
                                         false,
                                         {},
                                         {},
                                         {fake::Refused(6, 5)},
                                         1,
                                         true,
                                         "Path/File access error",
                                         {0, 1},
                                         -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Failures left to the close-down ----------------------------------------

TEST_F(ChannelTest, RefusedHandOverWhileWritingLeavesTheCloseToTheCloseDown) {
  fake::Host().files[kPath] = DiskFile("OLD");
  fake::Host().write_replies = {host::Reply{}, fake::Refused(5, 32)};
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForWriting(kName, kOtherSite);
              for (int i = 0; i < 513; ++i) PutByte('A', kSite);
            }),
            0);
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText("Permission denied", kAddress));
  EXPECT_EQ(Counts("write"), (std::vector<int>{0, 512}));  // nothing written again
  EXPECT_EQ(Count("close"), 1);
  EXPECT_FALSE(ClosedBeforeTheReport());  // by the close-down
  EXPECT_FALSE(ChannelIsOpenForTesting());
}

TEST_F(ChannelTest, FailedCloseAtTheCloseDownAddsNoSecondReport) {
  fake::Host().files[kPath] = DiskFile("AB");
  fake::Host().read_replies = {fake::Refused(5, 5)};
  fake::Host().close_replies = {fake::Refused(6, 5)};
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForReading(kName, kOtherSite);
              AtEndOfData(kSite);
            }),
            0);
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText("Path/File access error", kAddress));
  EXPECT_EQ(Count("close"), 1);
  EXPECT_FALSE(ChannelIsOpenForTesting());
}

// --- Reading ---------------------------------------------------------------

TEST_F(ChannelTest, TwoEndOfDataTestsInARowUseUpNothing) {
  // AtEndOfData answers -1 at the end and 0 otherwise. It may have to fill the buffer to know, but
  // the byte it finds must stay there for the next ReadCharacters.
  fake::Host().files[kPath] = DiskFile("AB");
  std::vector<int> answers;
  std::string read;
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForReading(kName, kSite);
              for (int i = 0; i < 2; ++i) {
                answers.push_back(AtEndOfData(kSite));
                answers.push_back(AtEndOfData(kSite));
                read += ReadCharacters(1, kSite);
              }
              answers.push_back(AtEndOfData(kSite));
              answers.push_back(AtEndOfData(kSite));
              CloseChannel(kSite);
            }),
            0);
  EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 0, -1, -1}));
  EXPECT_EQ(read, "AB");
  // One read of 512 delivers both bytes, one finds the end; after that the
  // host is not asked again.
  EXPECT_EQ(Counts("read"), (std::vector<int>{512, 512}));
}

TEST_F(ChannelTest, BytesDeliveredAsTheyStand) {
  // The explicit length 6 is needed because the text starts with a zero byte, where construction
  // from a plain C string would stop.
  const std::string bytes("\x00\x0D\x0A\x1B\x80\xFF", 6);
  fake::Host().files[kPath] = DiskFile(bytes);
  std::string read;
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForReading(kName, kSite);
              read = ReadCharacters(6, kSite);
              EXPECT_EQ(AtEndOfData(kSite), -1);
            }),
            0);
  EXPECT_EQ(read, bytes);
}

TEST_F(ChannelTest, EndOfFileByteEndsTheDataOnDisk) {
  // The literal is split because C and D are hex digits: written as one piece, the escape would
  // run on as \x1ACD instead of ending after 1A.
  fake::Host().files[kPath] = DiskFile(
      "AB\x1A"
      "CD");
  std::string read;
  int at_end = 0;
  bool returned = false;
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForReading(kName, kOtherSite);
              read = ReadCharacters(2, kOtherSite);
              at_end = AtEndOfData(kOtherSite);
              // "CD" is already in the buffer behind the 1A, but must stay out of reach: asking
              // for one more character is an error, reported at this call's site.
              read += ReadCharacters(1, kSite);
              returned = true;
            }),
            0);
  EXPECT_EQ(read, "AB");
  EXPECT_EQ(at_end, -1);
  EXPECT_FALSE(returned);
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText("Input past end of file", kAddress));
  // The 1A found in the first block settles the end, so unlike a file that simply runs out, no
  // second read is made to find it.
  EXPECT_EQ(Counts("read"), std::vector<int>{512});
}

TEST_F(ChannelTest, EndOfFileByteIsOrdinaryOnDevice) {
  fake::Host().files[kPath] = DeviceFile(
      "AB\x1A"
      "CD");
  std::string read;
  int at_end = 0;
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForReading(kName, kSite);
              while (AtEndOfData(kSite) == 0) read += ReadCharacters(1, kSite);
              // Asked once more after the loop has seen the end, to show that the answer is kept;
              // a new request would raise the count of reads below.
              at_end = AtEndOfData(kSite);
              CloseChannel(kSite);
            }),
            0);
  EXPECT_EQ(read,
            "AB\x1A"
            "CD");
  EXPECT_EQ(at_end, -1);
  EXPECT_EQ(Count("binary"), 1);
  // Five requests deliver the five bytes and the sixth finds the end. The parentheses matter: (6,
  // 1) is six ones, while {6, 1} would be the two values 6 and 1.
  EXPECT_EQ(Counts("read"), std::vector<int>(6, 1));  // one byte per request
}

struct ReadFailureCase {
  const char* name;
  std::string contents;
  // Signed, so a negative count can be passed; it is refused as an illegal call even while data is
  // still there to read.
  std::int16_t count;
  const char* message;
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.name; }

class ReadFailureTest : public ::testing::TestWithParam<ReadFailureCase> {};

TEST_P(ReadFailureTest, EndsTheRun) {
  const ReadFailureCase& c = GetParam();
  fake::Reset();
  fake::Host().files[kPath] = DiskFile(c.contents);
  int at_end = 0;
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForReading(kName, kOtherSite);
              // Testing for the end of an empty file is no error and gives -1. Only the read after
              // it ends the run, which the different sites tell apart.
              if (c.contents.empty()) at_end = AtEndOfData(kOtherSite);
              ReadCharacters(c.count, kSite);
            }),
            0);
  if (c.contents.empty()) {
    EXPECT_EQ(at_end, -1);
  }
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText(c.message, kAddress));
  EXPECT_EQ(Count("close"), 1);  // by the close-down
}

// PastTheEnd asks for 2 characters where 1 exists: the whole request fails, and the one available
// byte is not returned as a shorter text.
INSTANTIATE_TEST_SUITE_P(
    Reads, ReadFailureTest,
    ::testing::Values(ReadFailureCase{"ZeroByteFile", "", 1, "Input past end of file"},
                      ReadFailureCase{"PastTheEnd", "A", 2, "Input past end of file"},
                      ReadFailureCase{"NegativeCount", "A", -1, "Illegal function call"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelTest, CountZeroGivesEmptyTextWithoutReading) {
  fake::Host().files[kPath] = DiskFile("A");
  // Starts as "x" so that the empty result checked below must come from ReadCharacters and not
  // from an assignment that never happened.
  std::string read = "x";
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForReading(kName, kSite);
              read = ReadCharacters(0, kSite);
              CloseChannel(kSite);
            }),
            0);
  EXPECT_EQ(read, "");
  // Also shows that opening a file for reading doesn't fill the buffer; the first read request
  // waits until a byte is needed.
  EXPECT_EQ(Count("read"), 0);
}

// --- Opening and closing ---------------------------------------------------

TEST_F(ChannelTest, CloseOnAClosedChannelDoesNothing) {
  fake::Host().files[kPath] = DiskFile("A");
  bool returned = false;
  EXPECT_EQ(fake::RunToEnd([&] {
              // Closing is harmless both before the first open and after a close, so callers need
              // not track the state. Of the three CloseChannel calls only the middle one reaches
              // the host.
              CloseChannel(kSite);
              OpenForReading(kName, kSite);
              CloseChannel(kSite);
              CloseChannel(kSite);
              returned = true;
            }),
            0);
  EXPECT_TRUE(returned);
  EXPECT_EQ(fake::Host().standard_output, "");
  EXPECT_EQ(Count("close"), 1);
}

TEST_F(ChannelTest, BinaryModeRefusedIsDeviceError) {
  // Binary mode is requested after the device has been opened, so a refusal leaves a handle that
  // must still be closed. The test requires exactly one close but not whether it comes before or
  // after the report.
  fake::Host().files[kPath] = DeviceFile();
  fake::Host().binary_mode_replies = {fake::Refused(1)};
  EXPECT_EQ(fake::RunToEnd([&] { OpenForReading(kName, kSite); }), 0);
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText("Device I/O error", kAddress));
  EXPECT_EQ(Count("close"), 1);
  EXPECT_FALSE(ChannelIsOpenForTesting());
}

struct OpenCase {
  const char* name;
  std::string file_name;
  bool writing;
  const char* message;
  // Empty when the name must be refused without asking the host at all.
  std::vector<std::string> opened;  // paths handed to the host
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenRefusalTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenRefusalTest, RefusesBeforeOrAtTheHost) {
  const OpenCase& c = GetParam();
  fake::Reset();
  EXPECT_EQ(fake::RunToEnd([&] {
              if (c.writing) {
                OpenForWriting(c.file_name, kSite);
              } else {
                OpenForReading(c.file_name, kSite);
              }
            }),
            0);
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText(c.message, kAddress));
  std::vector<std::string> opened;
  // Takes the path of each request, not just of opens, so an empty expectation rules out any host
  // request, and a stray close after a failed open would fail the comparison too.
  for (const fake::Request& request : fake::Host().requests) opened.push_back(request.path);
  EXPECT_EQ(opened, c.opened);
  EXPECT_FALSE(ChannelIsOpenForTesting());
}

// Device names match in either case and with settings after the colon. Wildcards are refused only
// in the last component: "A*\X" is completed to a full path and sent to the host, which finds no
// such file. A bad name or an unknown drive is refused while the path is worked out, before any
// request.
INSTANTIATE_TEST_SUITE_P(
    Names, OpenRefusalTest,
    ::testing::Values(OpenCase{"EmptyReading", "", false, "Bad file name or number", {}},
                      OpenCase{"EmptyWriting", "", true, "Bad file name or number", {}},
                      OpenCase{"Kybd", "KYBD:", false, "Device unavailable", {}},
                      OpenCase{"Lpt1Writing", "lpt1:", true, "Device unavailable", {}},
                      OpenCase{
                          "Com1WithSettings", "COM1:9600,N,8,1", false, "Device unavailable", {}},
                      OpenCase{"StarInLastComponent", "A*.DAT", false, "Bad file name", {}},
                      OpenCase{"QuestionMarkWriting", "A?B", true, "Bad file name", {}},
                      OpenCase{"StarInDirectoryGoesToHost",
                               "A*\\X",
                               false,
                               "File not found",
                               {"C:\\BBS\\NODE1\\A*\\X"}},
                      OpenCase{"BadNameRefusedAtResolution", "A.B.C", true, "Bad file name", {}},
                      OpenCase{"UnknownDrive", "Q:X", false, "Device unavailable", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An open while channel 1 is open: the name checks come first, then the
// open channel (55), then the device name (68).
struct SecondOpenCase {
  const char* name;
  std::string file_name;
  const char* message;
};

void PrintTo(const SecondOpenCase& c, std::ostream* os) { *os << c.name; }

class OpenWhileOpenTest : public ::testing::TestWithParam<SecondOpenCase> {};

// The first open succeeds from kOtherSite and the second fails from kSite, so the address shows
// which one was reported.
TEST_P(OpenWhileOpenTest, ChecksInOrder) {
  const SecondOpenCase& c = GetParam();
  fake::Reset();
  fake::Host().files[kPath] = DiskFile("A");
  // OTHER exists and could be opened, leaving the busy channel as the only reason for its refusal.
  fake::Host().files["C:\\BBS\\NODE1\\OTHER"] = DiskFile("B");
  EXPECT_EQ(fake::RunToEnd([&] {
              OpenForReading(kName, kOtherSite);
              OpenForWriting(c.file_name, kSite);
            }),
            0);
  EXPECT_EQ(fake::Host().standard_output, expected::ReportText(c.message, kAddress));
  // The second open must be turned down before it reaches the host; otherwise a file could be
  // opened or created although the channel has no room for it.
  EXPECT_EQ(Count("open"), 1);
  EXPECT_EQ(Count("close"), 1);  // the first file, by the close-down
}

// "KYBD:" shows the order: on a closed channel it gives "Device unavailable", but here the open
// channel is noticed first. The empty name and the wildcard keep their own messages because those
// checks come earlier still.
INSTANTIATE_TEST_SUITE_P(
    Names, OpenWhileOpenTest,
    ::testing::Values(SecondOpenCase{"OrdinaryName", "OTHER", "File already open"},
                      SecondOpenCase{"SameName", kName, "File already open"},
                      SecondOpenCase{"DeviceName", "KYBD:", "File already open"},
                      SecondOpenCase{"EmptyName", "", "Bad file name or number"},
                      SecondOpenCase{"Wildcard", "A*", "Bad file name"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
