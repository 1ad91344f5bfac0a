// The notice writer on the fake host: an empty message (runs of C4 empty)
// and the requests each notice costs: one cut and one write of its whole
// text, both at its close.
#include "notice/notice_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "fake_host.h"
#include "same_bytes.h"

namespace {

// All four colour strings are 10 bytes long, which the line lengths below count on. The leading 1
// sets bold, which turns 37 into white and 30 into grey.
const std::string kWhiteOnBlack = "\x1B[1;37;40m";
const std::string kWhiteOnWhite = "\x1B[1;37;47m";
// The leading 0 drops the bold set before it; without it black would show as grey.
const std::string kBlackOnWhite = "\x1B[0;30;47m";
const std::string kGreyOnBlack = "\x1B[1;30;40m";
const std::string kLineEnd = "\r\n";

TEST(WriteNoticesTest, EmptyMessageLeavesTheRunsEmpty) {
  fake::Reset();
  EXPECT_EQ(fake::RunToEnd([] { WriteNotices("", "PAGE"); }), 0);
  EXPECT_EQ(fake::Host().standard_output, "");
  // The bare base PAGE must land in C:\BBS\NODE1, and at() throws when a notice was not created
  // there, where [] would add an empty one.
  const std::string& ansi = fake::Host().files.at("C:\\BBS\\NODE1\\PAGE.ANS").bytes;
  const std::string& plain = fake::Host().files.at("C:\\BBS\\NODE1\\PAGE.BBS").bytes;

  // Lines 2 to 4 with n = 0: the four fixed C4 of each edge, and line 3 with
  // its four blanks side by side between the two B3.
  const std::string top = kWhiteOnBlack + "\xDE" + kWhiteOnWhite + "\xDA\xC4\xC4\xC4\xC4" +
                          kBlackOnWhite + "\xBF" + kGreyOnBlack + "\xDD" + kLineEnd;
  const std::string middle = kWhiteOnBlack + "\xDE" + kWhiteOnWhite + "\xB3" + kBlackOnWhite +
                             "    \xB3" + kGreyOnBlack + "\xDD" + kLineEnd;
  const std::string bottom = kWhiteOnBlack + "\xDE" + kWhiteOnWhite + "\xC0" + kBlackOnWhite +
                             "\xC4\xC4\xC4\xC4\xD9" + kGreyOnBlack + "\xDD" + kLineEnd;
  // The first line is 9 + 2 = 11 bytes. Each box line is 4 colours of 10 bytes, 8 bytes of frame
  // and filling, and the line end: 50. So 161 of the 288 bytes are compared here.
  EXPECT_EQ(ansi.substr(0, 11 + 3 * 50), "@MOREOFF@\r\n" + top + middle + bottom);
  EXPECT_EQ(ansi.size(), 288U);  // 288 + 3n
  // Line 2 of the plain notice, the message, is empty.
  EXPECT_EQ(plain.substr(0, 15), "@MOREOFF@\r\n\r\n\r\n");
  // With n = 45, the length of the bell-on message, the two formulas give 288 + 135 = 423 and 83 +
  // 45 = 128, the sizes the request test expects.
  EXPECT_EQ(plain.size(), 83U);  // 83 + n
}

// Both notices for both messages, byte for byte as the golden files.
TEST(WriteNoticesTest, WritesTheGoldenNotices) {
  for (const char* message : {expected::kBellOnMessage, expected::kBellOffMessage}) {
    // Without the reset the second message would run over the notices the first one left.
    fake::Reset();
    EXPECT_EQ(fake::RunToEnd([&] { WriteNotices(message, "PAGE"); }), 0);
    EXPECT_TRUE(testing_support::SameBytes(fake::Host().files.at("C:\\BBS\\NODE1\\PAGE.ANS").bytes,
                                           expected::AnsiNotice(message)));
    EXPECT_TRUE(testing_support::SameBytes(fake::Host().files.at("C:\\BBS\\NODE1\\PAGE.BBS").bytes,
                                           expected::PlainNotice(message)));
  }
}

struct RequestCase {
  const char* name;
  bool notices_exist;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RequestCase; without it a failing case prints as raw bytes.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class NoticeRequestsTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(NoticeRequestsTest, OneCutAndOneWriteEach) {
  fake::Reset();
  const std::string ansi = "C:\\BBS\\TXT\\PAGE.ANS";
  const std::string plain = "C:\\BBS\\TXT\\PAGE.BBS";
  if (GetParam().notices_exist) {
    // The old text is longer than either new notice (423 and 128 bytes), so a missing cut would
    // leave a tail and the size checks at the end would fail.
    fake::Host().files[ansi] = fake::FakeFile{std::string(1000, 'o')};
    fake::Host().files[plain] = fake::FakeFile{std::string(1000, 'o')};
  }
  EXPECT_EQ(fake::RunToEnd([] { WriteNotices(expected::kBellOnMessage, "C:\\BBS\\TXT\\PAGE"); }),
            0);
  std::vector<std::string> seen;
  for (const fake::Request& r : fake::Host().requests) {
    // The blank is added even when the path is empty, hence "close " below. Only writes carry
    // their count: "write 0" is the cut, since a DOS write of no bytes ends the file at the
    // current position.
    seen.push_back(r.service + " " + r.path +
                   (r.service == "write" ? std::to_string(r.count) : ""));
  }
  // A missing notice costs three more requests: the failed open, then create and close, before it
  // is opened again.
  const std::vector<std::string> open_ansi =
      GetParam().notices_exist
          ? std::vector<std::string>{"open " + ansi}
          : std::vector<std::string>{"open " + ansi, "create " + ansi, "close ", "open " + ansi};
  const std::vector<std::string> open_plain =
      GetParam().notices_exist
          ? std::vector<std::string>{"open " + plain}
          : std::vector<std::string>{"open " + plain, "create " + plain, "close ", "open " + plain};
  std::vector<std::string> expected = open_ansi;
  // The ANSI notice is cut, written and closed before the plain one is opened, so the order of the
  // whole list matters.
  expected.insert(expected.end(), {"write 0", "write 423", "close "});
  expected.insert(expected.end(), open_plain.begin(), open_plain.end());
  expected.insert(expected.end(), {"write 0", "write 128", "close "});
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(fake::Host().files.at(ansi).bytes.size(), 423U);
  EXPECT_EQ(fake::Host().files.at(plain).bytes.size(), 128U);
}

INSTANTIATE_TEST_SUITE_P(Notices, NoticeRequestsTest,
                         ::testing::Values(RequestCase{"Existing", true},
                                           RequestCase{"Missing", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
