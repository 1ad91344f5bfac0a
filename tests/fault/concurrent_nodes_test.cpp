// Many nodes at once: 200 runs started at the same moment on one notice
// base name, half with a bell-on status file and half with a bell-off one.
// Afterwards each notice holds exactly one of its two texts, never a mix
// or a cut one, and every run either finished silently or was refused by
// the other nodes' lock with error 70, "Permission denied", at the open of
// a notice. The status files are never changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fault_support.h"

namespace {

constexpr int kRuns = 200;
// Which runs collide differs each time, so the race is repeated, each round in a fresh directory.
constexpr int kRounds = 3;

struct NodesCase {
  const char* name;
  std::string ansi_name, plain_name;  // the notices on disk
  bool existing;                      // the notices are there before the runs
};

void PrintTo(const NodesCase& c, std::ostream* out) { *out << c.name; }

class ConcurrentNodesTest : public ::testing::TestWithParam<NodesCase> {};

TEST_P(ConcurrentNodesTest, EachNoticeHoldsOneWholeText) {
  const NodesCase& c = GetParam();
  // Block 0030 is the ANSI notice and block 0040 the plain one; an empty output is a run that was
  // not refused.
  const std::set<std::string> allowed_outputs = {"", expected::Report(70, "0030:0010"),
                                                 expected::Report(70, "0040:0010")};
  // The two notices are judged separately, since different runs may be the last to write each: a
  // bell-on ANSI notice beside a bell-off plain one is accepted.
  const std::set<std::string> ansi_texts = {expected::AnsiNotice(expected::kBellOnMessage),
                                            expected::AnsiNotice(expected::kBellOffMessage)};
  const std::set<std::string> plain_texts = {expected::PlainNotice(expected::kBellOnMessage),
                                             expected::PlainNotice(expected::kBellOffMessage)};
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing_support::TempDir dir;
    const std::string work = dir.File("node");
    const std::string logs = dir.File("logs");
    mkdir(work.c_str(), 0755);
    mkdir(logs.c_str(), 0755);
    testing_support::WriteFile(testing_support::PathIn(work, "on.dat"), expected::BellOnRecord());
    testing_support::WriteFile(testing_support::PathIn(work, "off.dat"), expected::BellOffRecord());
    // With the modification time set far back, a run that rewrites a status file with the same
    // bytes still shows up in SameFile.
    fault::SetOldTimes(testing_support::PathIn(work, "on.dat"));
    fault::SetOldTimes(testing_support::PathIn(work, "off.dat"));
    const fault::FileSnapshot on_before = fault::Snapshot(testing_support::PathIn(work, "on.dat"));
    const fault::FileSnapshot off_before =
        fault::Snapshot(testing_support::PathIn(work, "off.dat"));
    if (c.existing) {
      // If any of these 600 bytes survived behind a new text, the comparison at the end of the
      // round would fail, so this also checks that old contents are cut off.
      testing_support::WriteFile(testing_support::PathIn(work, c.ansi_name), std::string(600, 'a'));
      testing_support::WriteFile(testing_support::PathIn(work, c.plain_name),
                                 "old plain notice\r\n");
    }

    // Every child waits at the gate until all are started.
    int gate[2];
    // Close-on-exec keeps both ends of the pipe from leaking into the programs that the children
    // become.
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kRuns; ++i) {
      testing_support::RunOptions launch;
      launch.program = GONGWISE_PROGRAM_PATH;
      launch.working_directory = work;
      // The logs lie outside the working directory, so they do not disturb the check of its
      // listing below.
      launch.standard_output_file = testing_support::PathIn(logs, "out" + std::to_string(i));
      launch.standard_error_file = testing_support::PathIn(logs, "err" + std::to_string(i));
      launch.gate = gate[0];
      // Even runs read on.dat and odd ones off.dat, 100 of each.
      children.push_back(
          testing_support::StartProgram({i % 2 == 0 ? "on.dat" : "off.dat", "page"}, launch));
    }
    close(gate[0]);
    // One byte for each child. All 200 go out in a single write, small enough for a pipe to take
    // whole, so the children are released together.
    const std::string go(kRuns, 'g');
    ASSERT_EQ(write(gate[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    close(gate[1]);

    int silent = 0;
    for (int i = 0; i < kRuns; ++i) {
      // The limit is in milliseconds, two minutes for each wait. Every child is waited for before
      // the notices are read, so no writer is still at work then.
      const testing_support::Ending ending = testing_support::WaitForChild(children[i], 120 * 1000);
      EXPECT_TRUE(ending.exited && ending.exit_code == 0)
          << "run " << i << ": " << testing_support::Describe(ending);
      const std::string output =
          testing_support::ReadFile(testing_support::PathIn(logs, "out" + std::to_string(i)));
      EXPECT_EQ(allowed_outputs.count(output), 1u) << "run " << i << ": " << output;
      EXPECT_EQ(testing_support::ReadFile(testing_support::PathIn(logs, "err" + std::to_string(i))),
                "")
          << "run " << i;
      if (output.empty()) ++silent;
    }
    // If every run had been refused, nobody would have written a notice, and the outputs alone
    // would not show it.
    EXPECT_GT(silent, 0);
    EXPECT_EQ(
        ansi_texts.count(testing_support::ReadFile(testing_support::PathIn(work, c.ansi_name))),
        1u);
    EXPECT_EQ(
        plain_texts.count(testing_support::ReadFile(testing_support::PathIn(work, c.plain_name))),
        1u);
    // The comparison depends on order, and capitals sort before small letters: PAGE.ANS, PAGE.BBS,
    // off.dat, on.dat. It also fails if a run creates PAGE.ANS beside an existing page.ans.
    std::vector<std::string> names = {c.ansi_name, c.plain_name, "off.dat", "on.dat"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testing_support::ListDirectory(work), names);
    EXPECT_TRUE(
        fault::SameFile(on_before, fault::Snapshot(testing_support::PathIn(work, "on.dat"))));
    EXPECT_TRUE(
        fault::SameFile(off_before, fault::Snapshot(testing_support::PathIn(work, "off.dat"))));
  }
}

// The runs are always given "page": existing files must be used under the case they have on disk,
// and missing ones created in capitals.
INSTANTIATE_TEST_SUITE_P(Notices, ConcurrentNodesTest,
                         ::testing::Values(NodesCase{"Existing", "PAGE.ANS", "PAGE.BBS", true},
                                           NodesCase{"FoundIgnoringCase", "page.ans", "page.bbs",
                                                     true},
                                           NodesCase{"Missing", "PAGE.ANS", "PAGE.BBS", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
