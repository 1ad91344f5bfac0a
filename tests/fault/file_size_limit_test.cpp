// Real short writes: a file-size limit (RLIMIT_FSIZE) lets the file system
// take only the first bytes of the ANSI notice, as a full disk does. The
// run must end with error 61, "Disk full", at the close of the ANSI
// notice, with the notice holding exactly the leading bytes the limit let
// through and the plain notice untouched, never be killed by the limit.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fault_support.h"

namespace {

struct LimitCase {
  const char* name;
  long long limit;  // bytes
  bool fits;        // both notices fit under the limit
};

void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << c.name << " (" << c.limit << " bytes)";
}

class FileSizeLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimitTest, ShortWriteOfTheAnsiNoticeIsDiskFull) {
  const LimitCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string old_ansi(700, 'a');
  const std::string old_plain = "old plain notice\r\n";
  testing_support::WriteFile(dir.File("STATUS.DAT"), expected::BellOnRecord());
  testing_support::WriteFile(dir.File("PAGE.ANS"), old_ansi);
  testing_support::WriteFile(dir.File("PAGE.BBS"), old_plain);
  fault::SetOldTimes(dir.File("PAGE.BBS"));
  const fault::FileSnapshot plain_before = fault::Snapshot(dir.File("PAGE.BBS"));

  testing_support::RunOptions launch;
  launch.program = GONGWISE_PROGRAM_PATH;
  launch.working_directory = dir.path();
  launch.file_size_limit = c.limit;
  launch.timeout_seconds = 30;
  const testing_support::RunResult run =
      testing_support::RunProgram({"status.dat", "page"}, launch);

  EXPECT_TRUE(run.exited && run.exit_code == 0) << testing_support::Describe(run);
  EXPECT_EQ(run.standard_error, "");
  const std::string ansi = expected::AnsiNotice(expected::kBellOnMessage);
  if (c.fits) {
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(testing_support::ReadFile(dir.File("PAGE.ANS")), ansi);
    EXPECT_EQ(testing_support::ReadFile(dir.File("PAGE.BBS")),
              expected::PlainNotice(expected::kBellOnMessage));
  } else {
    EXPECT_EQ(run.standard_output, expected::Report(61, "0030:0030"));
    EXPECT_EQ(testing_support::ReadFile(dir.File("PAGE.ANS")),
              ansi.substr(0, static_cast<std::size_t>(c.limit)));
    EXPECT_TRUE(fault::SameFile(plain_before, fault::Snapshot(dir.File("PAGE.BBS"))));
  }
}

// The ANSI notice with the bell on is 423 bytes, the plain notice 128.
INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimitTest,
                         ::testing::Values(LimitCase{"NothingFits", 0, false},
                                           LimitCase{"OneByte", 1, false},
                                           LimitCase{"HalfTheNotice", 200, false},
                                           LimitCase{"AllButTheLastByte", 422, false},
                                           LimitCase{"ExactlyTheNotice", 423, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
