// The reading loop of the status record on the fake host: the end-of-data
// test is asked at every loop test, also once the count has reached 118, so
// a record of at most 118 bytes without 1A costs a second read request that
// finds the end; and a status file that is a character device reads 1A as
// an ordinary byte, one byte per request.
#include "notice/status_record.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "runtime/file_channel.h"

namespace {

constexpr const char* kOn = "Page bell is on, Sysop is available for chat.";
constexpr const char* kOff = "Page bell is off, Sysop is not available for chat.";
constexpr const char* kPath = "C:\\BBS\\NODE1\\STATUS.DAT";

// A record of the length with 00 01 at positions 115 and 116 when it is
// long enough, 'x' elsewhere, and byte 1A at the position (from 1) if any.
std::string Record(std::size_t length, std::size_t end_of_file_at = 0) {
  std::string bytes(length, 'x');
  if (length >= 115) bytes[114] = '\x00';
  if (length >= 116) bytes[115] = '\x01';
  if (end_of_file_at != 0) bytes[end_of_file_at - 1] = '\x1A';
  return bytes;
}

struct StatusCase {
  const char* name;
  std::string contents;
  bool device;
  int reads;  // read requests: of 512 bytes on a disk file, of 1 on a device
  const char* message;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class ReadPageBellMessageTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ReadPageBellMessageTest, ReadsAtMost118) {
  const StatusCase& c = GetParam();
  fake::Reset();
  fake::FakeFile file{c.contents};
  file.character_device = c.device;
  fake::Host().files[kPath] = file;
  std::string message;
  bool closed_on_return = false;
  EXPECT_EQ(fake::RunToEnd([&] {
              message = ReadPageBellMessage("STATUS.DAT");
              closed_on_return = !ChannelIsOpenForTesting();
            }),
            0);
  EXPECT_EQ(fake::Host().standard_output, "");
  EXPECT_EQ(message, c.message);
  EXPECT_TRUE(closed_on_return);

  std::vector<std::string> services;
  std::vector<int> reads;
  for (const fake::Request& request : fake::Host().requests) {
    if (request.service == "read") {
      reads.push_back(request.count);
    } else if (request.service != "binary") {
      services.push_back(request.service);
    }
  }
  EXPECT_EQ(reads, std::vector<int>(c.reads, c.device ? 1 : 512));
  EXPECT_EQ(services, (std::vector<std::string>{"open", "close"}));
  EXPECT_EQ(fake::Host().requests.front().path, kPath);
  EXPECT_EQ(fake::Host().files.at(kPath).bytes, c.contents);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ReadPageBellMessageTest,
    ::testing::Values(StatusCase{"Empty", "", false, 1, kOff},
                      StatusCase{"Bytes116", Record(116), false, 2, kOn},
                      StatusCase{"Bytes118", Record(118), false, 2, kOn},
                      StatusCase{"Bytes119", Record(119), false, 1, kOn},
                      StatusCase{"Bytes600", Record(600), false, 1, kOn},
                      StatusCase{"EndOfFileByteFound", Record(118, 60), false, 1, kOff},
                      StatusCase{"EndOfFileByteAt118", Record(118, 118), false, 1, kOn},
                      StatusCase{"DeviceEndOfFileByteIsOrdinary", Record(118, 60), true, 119, kOn},
                      StatusCase{"DeviceLongerThan118", Record(120, 119), true, 119, kOn},
                      StatusCase{"DeviceEndOfFileByteInFlag", Record(118, 115), true, 119, kOff}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
