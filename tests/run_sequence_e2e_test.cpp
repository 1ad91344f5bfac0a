// The real program's command line: the usage complaints byte for byte,
// exit code 0, nothing created.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using testing_support::RunProgram;
using testing_support::RunOptions;
using testing_support::TempDir;

const std::string kFirst =
    "Must specify both files for processing, separated by a single space!\r\n";
const std::string kSecond = "No extension may be specified for the second filename!\r\n";

struct ComplaintCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string output;
};

class UsageComplaintTest : public ::testing::TestWithParam<ComplaintCase> {};

// The program runs inside a fresh, empty directory, so any file it created under a relative name
// would show up in the listing at the end. A complaint still ends with exit code 0 and leaves
// standard error empty.
TEST_P(UsageComplaintTest, PrintsTheSentenceAndTouchesNothing) {
  TempDir dir;
  RunOptions options;
  options.working_directory = dir.path();
  const auto result = RunProgram(GetParam().arguments, options);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.standard_output, GetParam().output);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_TRUE(testing_support::ListDirectory(dir.path()).empty());
}

// The first complaint covers every line without a second name: a tab does not separate, and a
// carriage return cuts off the page after it. The second name is all that follows the first blank,
// so for a, b, c.d it is "b c.d", whose dot is refused. The dot in status.dat, the first name, is
// allowed.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageComplaintTest,
    ::testing::Values(ComplaintCase{"NoArguments", {}, kFirst},
                      ComplaintCase{"OneName", {"status.dat"}, kFirst},
                      ComplaintCase{"TabDoesNotSeparate", {"status.dat\tpage"}, kFirst},
                      ComplaintCase{"BlankArgumentsOnly", {" ", " "}, kFirst},
                      ComplaintCase{"CarriageReturnEndsTheLine", {"status.dat\r", "page"}, kFirst},
                      ComplaintCase{"Extension", {"status.dat", "page.ans"}, kSecond},
                      ComplaintCase{"DotAfterTwoBlanks", {"status.dat", "", "x.y"}, kSecond},
                      ComplaintCase{"ThreeWordsWithDot", {"a", "b", "c.d"}, kSecond}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
