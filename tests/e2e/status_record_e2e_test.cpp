// The real program on real status files: which page-bell message reaches
// line 2 of the plain notice, that the status file is never changed, and
// that a missing status file stops the run before any notice is touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using testing_support::FileExists;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kOnMessage = expected::kBellOnMessage;
const std::string kOffMessage = expected::kBellOffMessage;

// 114 bytes the program does not interpret.
std::string Head() { return std::string(114, 'H'); }

const std::string kBellOn("\x00\x01", 2);

// A status record: the first 114 bytes, then what stands from byte 115 on.
std::string Record(const std::string& head, const std::string& from_115) { return head + from_115; }

// The head with one byte replaced (position counted from 1).
std::string HeadWith(std::size_t position, char byte) {
  std::string head = Head();
  head[position - 1] = byte;
  return head;
}

std::string BytesFrom(unsigned first, unsigned last) {
  std::string bytes;
  for (unsigned b = first; b <= last; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// 114 bytes made of every byte from 80 to FF, then 80 to F1 again.
std::string HighBytesHead() {
  return (BytesFrom(0x80, 0xFF) + BytesFrom(0x80, 0xFF)).substr(0, 114);
}

// 114 bytes of line ends and NULs: no line structure, the flag stays at 115.
std::string LineEndsHead() {
  std::string head;
  while (head.size() < 114) head += "\r\n";
  return head;
}

struct StatusCase {
  const char* name;
  std::string bytes;
  bool bell_on;
  bool read_only = false;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << c.name << " (" << c.bytes.size() << " bytes, " << (c.bell_on ? "on" : "off") << ")";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

struct stat StatOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status;
}

// A fixed modification time in the past, with nanoseconds, so that any
// write, cut or touch of the file would show.
void SetOldTimes(const std::string& path) {
  const timespec times[2] = {{1000000000, 123456789}, {1000000000, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void ExpectUnchanged(const std::string& path, const std::string& bytes, const struct stat& before) {
  const struct stat after = StatOf(path);
  EXPECT_EQ(ReadFile(path), bytes);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // Neither written, cut nor given other permissions.
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

class StatusRecordTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusRecordTest, ChoosesTheMessageAndLeavesTheFileAlone) {
  const StatusCase& c = GetParam();
  TempDir dir;
  const std::string status_path = dir.File("STATUS");
  WriteFile(status_path, c.bytes);
  if (c.read_only) {
    ASSERT_EQ(chmod(status_path.c_str(), 0444), 0);
  }
  SetOldTimes(status_path);
  const struct stat before = StatOf(status_path);

  RunOptions options;
  options.working_directory = dir.path();
  const auto result = RunProgram({"STATUS", "NOTICE"}, options);

  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, "");
  const std::vector<std::string> lines = Lines(ReadFile(dir.File("NOTICE.BBS")));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], c.bell_on ? kOnMessage : kOffMessage);
  EXPECT_NE(ReadFile(dir.File("NOTICE.ANS")).find(c.bell_on ? kOnMessage : kOffMessage),
            std::string::npos);
  ExpectUnchanged(status_path, c.bytes, before);
}

INSTANTIATE_TEST_SUITE_P(
    StatusFiles, StatusRecordTest,
    ::testing::Values(
        // Sizes.
        StatusCase{"Empty", "", false}, StatusCase{"Size114", Head(), false},
        StatusCase{"Size115EndingIn00", Record(Head(), std::string(1, '\0')), false},
        StatusCase{"Size116EndingIn0001", Record(Head(), kBellOn), true},
        StatusCase{"Size118On", Record(Head(), kBellOn + "xy"), true},
        StatusCase{"Size118Off", Record(Head(), std::string(4, '\0')), false},
        StatusCase{
            "LongerThan118On",
            Record(Head(), kBellOn + "xy" + std::string("\x1a\x00\x00", 3) + BytesFrom(0, 255)),
            true},
        StatusCase{"LongerThan118FlagAfter118",
                   Record(Head(), std::string("\x01\x00zz", 4) + kBellOn + kBellOn), false},
        StatusCase{"LongerThanOneBuffer", Record(Head(), kBellOn + std::string(2000, '\x1a')),
                   true},
        // The end-of-file byte.
        StatusCase{"EndOfFileByteAt1", Record(HeadWith(1, '\x1a'), kBellOn + "xy"), false},
        StatusCase{"EndOfFileByteAt114", Record(HeadWith(114, '\x1a'), kBellOn + "xy"), false},
        StatusCase{"EndOfFileByteAt115", Record(Head(), std::string("\x1a\x01xy", 4)), false},
        StatusCase{"EndOfFileByteAt116", Record(Head(), std::string("\x00\x1axy", 4)), false},
        StatusCase{"EndOfFileByteAt117", Record(Head(), kBellOn + "\x1a" + "y"), true},
        StatusCase{"EndOfFileByteAt118", Record(Head(), kBellOn + "x\x1a"), true},
        // The flag bytes.
        StatusCase{"Reversed0100", Record(Head(), std::string("\x01\x00xy", 4)), false},
        StatusCase{"Both00", Record(Head(), std::string("\x00\x00xy", 4)), false},
        StatusCase{"Both01", Record(Head(), std::string("\x01\x01xy", 4)), false},
        StatusCase{"DigitsZeroOne", Record(Head(), "01xy"), false},
        StatusCase{"FlagOnePositionEarly", Record(HeadWith(114, '\0'), std::string("\x01xyz", 4)),
                   false},
        StatusCase{"FlagOnePositionLate", Record(Head(), std::string("x\x00\x01y", 4)), false},
        // Bytes without a meaning of their own among the first 114.
        StatusCase{"LineEndsInHead", Record(LineEndsHead(), kBellOn + std::string("\x01\x01", 2)),
                   true},
        StatusCase{"NulsInHead",
                   Record(std::string(114, '\0'), kBellOn + std::string("\x01\x01", 2)), true},
        StatusCase{"HighBytesInHead", Record(HighBytesHead(), kBellOn + "\xfe\xff"), true},
        // Permissions.
        StatusCase{"ReadOnlyOn", Record(Head(), kBellOn + "xy"), true, true},
        StatusCase{"ReadOnlyOff", Record(Head(), std::string("\x01\x00xy", 4)), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing status file ends the run at its open, before either notice is
// opened: an existing notice keeps its bytes and time, a missing one is not
// created.
TEST(MissingStatusFileTest, StopsWithError53BeforeAnyNotice) {
  TempDir dir;
  const std::string old_ansi = "old ANSI notice\r\n";
  WriteFile(dir.File("NOTICE.ANS"), old_ansi);
  SetOldTimes(dir.File("NOTICE.ANS"));
  const struct stat before = StatOf(dir.File("NOTICE.ANS"));

  RunOptions options;
  options.working_directory = dir.path();
  const auto result = RunProgram({"STATUS", "NOTICE"}, options);

  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, expected::Report(53, "0020:0010"));
  EXPECT_EQ(result.standard_error, "");
  ExpectUnchanged(dir.File("NOTICE.ANS"), old_ansi, before);
  EXPECT_FALSE(FileExists(dir.File("NOTICE.BBS")));
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"NOTICE.ANS"});
}

}  // namespace
