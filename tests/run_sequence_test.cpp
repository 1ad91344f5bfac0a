// The command line: normalisation, the split at the first blank, the two
// usage complaints in their order.
#include "notice/run_sequence.h"

#include <gtest/gtest.h>

#include "expected_output.h"
#include "fake_host.h"

namespace {

struct NormaliseCase {
  const char* name;
  std::string tail;
  std::string line;
};

class ReadCommandLineTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(ReadCommandLineTest, Normalises) {
  fake::Reset();
  EXPECT_EQ(ReadCommandLine(GetParam().tail), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, ReadCommandLineTest,
    ::testing::Values(NormaliseCase{"Empty", "", ""}, NormaliseCase{"BlanksOnly", "    ", ""},
                      NormaliseCase{"LeadingBlanksDropped", "   a b", "A B"},
                      NormaliseCase{"LeadingTabKept", "\ta b", "\tA B"},
                      NormaliseCase{"CarriageReturnEnds", "a b\rc d", "A B"},
                      NormaliseCase{"NulEnds", std::string("a\0 b", 4), "A"},
                      NormaliseCase{"InnerAndTrailingBlanksKept", "a  b ", "A  B "},
                      NormaliseCase{"OnlyAsciiLettersUpperCased", "z\x81\xe4{`~", "Z\x81\xe4{`~"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
  const char* name;
  std::string tail;
  std::string output;  // what the run prints before it goes on or ends
  bool goes_on;        // the run reaches the status file
};

class RunSequenceSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(RunSequenceSplitTest, ComplainsOrGoesOn) {
  fake::Reset();
  const int exit_code = fake::RunToEnd([&] { RunSequence(GetParam().tail); });
  EXPECT_EQ(exit_code, 0);
  const bool opened = !fake::Host().requests.empty();
  EXPECT_EQ(opened, GetParam().goes_on);
  if (GetParam().goes_on) {
    EXPECT_EQ(fake::Host().requests.front().service, "open");
  } else {
    EXPECT_EQ(fake::Host().standard_output, GetParam().output);
  }
}

const std::string kFirst = expected::ConsoleLine(expected::kBothFilesComplaint);
const std::string kSecond = expected::ConsoleLine(expected::kExtensionComplaint);

// One row for each way out; the real program's table
// (e2e/run_sequence_e2e_test.cpp) holds the other command lines.
INSTANTIATE_TEST_SUITE_P(
    Lines, RunSequenceSplitTest,
    ::testing::Values(SplitCase{"OneName", "status.dat", kFirst, false},
                      SplitCase{"DotInDirectory", "a x.y\\page", kSecond, false},
                      SplitCase{"DriveAndDirectoriesPass", "a c:\\bbs\\txt\\page", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
