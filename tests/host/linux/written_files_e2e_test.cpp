// How the notices of the usual BBS trees are written, run after run: in
// place where no account but the notice's owner and root could have named
// it, made afresh where another could. And root's file, hard-linked as a
// notice by an account that links and removes that name as fast as it can
// while root's runs repeat, is never written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr uid_t kAccount = testing_support::kAccountId;

enum class Who { kRoot, kAccount };

uid_t IdOf(Who who) { return who == Who::kRoot ? 0 : kAccount; }

// A tree of the account's (bbs/ and its data/, text/, mine/, all 0755),
// with root's directory root/ (0755) and root's node/ (2775, the account's
// group) in it.
struct WrittenCase {
  const char* name = "";
  Who runner = Who::kRoot;
  const char* notices = "text";  // the notices' directory below the tree
  Who existing = Who::kRoot;     // whose notices stand there before the first run
  bool notices_there = false;    // else the first run creates them
  const char* second_name = "";  // the ANSI notice's second name below the tree, if any
  bool in_place = false;         // the same files after every run, owned as before
  Who owner_after = Who::kRoot;  // of the notices after the runs
};

void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.name; }

struct Identity {
  ino_t inode = 0;
  uid_t owner = 0;
};

Identity IdentityOf(const std::string& path) {
  struct stat status = {};
  if (lstat(path.c_str(), &status) != 0) return {};
  return Identity{status.st_ino, status.st_uid};
}

class WrittenFilesTest : public ::testing::TestWithParam<WrittenCase> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the tree of two accounts needs root to make";
    const testing_support::AccountsTree tree = testing_support::MakeAccountsTree(dir_.path());
    ASSERT_TRUE(tree.ok);
    bbs_ = tree.bbs;
    ASSERT_TRUE(testing_support::MakeOwnedDirectory(bbs_ + "/root", 0755, 0));
    ASSERT_TRUE(testing_support::MakeOwnedDirectory(bbs_ + "/node", 02775, 0));
    ASSERT_EQ(chown((bbs_ + "/node").c_str(), 0, kAccount), 0);
    ASSERT_EQ(chmod((bbs_ + "/node").c_str(), 02775), 0);
  }

  static void MakeNotice(const std::string& path, Who owner) {
    WriteFile(path, "the notice before");
    ASSERT_EQ(chown(path.c_str(), IdOf(owner), IdOf(owner)), 0);
  }

  TempDir dir_;
  std::string bbs_;
};

TEST_P(WrittenFilesTest, WritesTheNoticesRunAfterRun) {
  const WrittenCase& c = GetParam();
  const std::string ansi = bbs_ + "/" + c.notices + "/PAGE.ANS";
  const std::string plain = bbs_ + "/" + c.notices + "/PAGE.BBS";
  if (c.notices_there) {
    MakeNotice(ansi, c.existing);
    MakeNotice(plain, c.existing);
  }
  if (*c.second_name != '\0') {
    ASSERT_EQ(link(ansi.c_str(), (bbs_ + "/" + c.second_name).c_str()), 0);
  }
  RunOptions options;
  options.working_directory = bbs_;
  options.timeout_seconds = 10;
  if (c.runner == Who::kAccount) {
    const testing_support::Unprivileged as =
        testing_support::RunAsUnprivilegedUser(dir_.File("bin"));
    if (!as.why_not.empty()) GTEST_SKIP() << as.why_not;
    options.program = as.program;
    options.wrapper = as.wrapper;
  }
  const Identity before = IdentityOf(ansi);

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const RunResult result =
        RunProgram({"data/status.dat", std::string(c.notices) + "/page"}, options);
    ASSERT_TRUE(result.exited) << testing_support::Describe(result);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(ReadFile(ansi), expected::AnsiNotice(expected::kBellOnMessage));
    EXPECT_EQ(ReadFile(plain), expected::PlainNotice(expected::kBellOnMessage));
    const Identity after = IdentityOf(ansi);
    EXPECT_EQ(after.owner, IdOf(c.owner_after));
    if (c.in_place && c.notices_there) {
      EXPECT_EQ(after.inode, before.inode);
    }
    if (*c.second_name != '\0') {
      EXPECT_EQ(ReadFile(bbs_ + "/" + c.second_name), ReadFile(ansi));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, WrittenFilesTest,
    ::testing::Values(
        // Root's run in the account's tree: the first run creates the
        // notices, every later one makes them afresh (the account could
        // have named them there).
        WrittenCase{.name = "RootsRunsInTheAccountsTree"},
        // The account's own notices in its own directory: in place, still its own.
        WrittenCase{.name = "AccountsNoticesRewrittenInPlaceByRoot",
                    .existing = Who::kAccount,
                    .notices_there = true,
                    .in_place = true,
                    .owner_after = Who::kAccount},
        // The account's runs in root's shared node directory: created, then
        // made afresh (its group may name them there).
        WrittenCase{.name = "AccountsRunsInRootsNodeDirectory",
                    .runner = Who::kAccount,
                    .notices = "node",
                    .owner_after = Who::kAccount},
        WrittenCase{.name = "AccountsNoticesInRootsNodeDirectoryMadeAfresh",
                    .runner = Who::kAccount,
                    .notices = "node",
                    .existing = Who::kAccount,
                    .notices_there = true,
                    .owner_after = Who::kAccount},
        // Root's own notices in root's own directory: in place.
        WrittenCase{.name = "RootsNoticesInRootsDirectory",
                    .notices = "root",
                    .notices_there = true,
                    .in_place = true},
        // The account's notice with a second name in another of its
        // directories: both names show the new text, whoever runs.
        WrittenCase{.name = "AccountsNoticeHardLinkedBetweenItsDirectories",
                    .runner = Who::kAccount,
                    .existing = Who::kAccount,
                    .notices_there = true,
                    .second_name = "mine/page.ans",
                    .in_place = true,
                    .owner_after = Who::kAccount},
        WrittenCase{.name = "AccountsNoticeHardLinkedBetweenItsDirectoriesRootsRun",
                    .existing = Who::kAccount,
                    .notices_there = true,
                    .second_name = "mine/page.ans",
                    .in_place = true,
                    .owner_after = Who::kAccount}),
    [](const ::testing::TestParamInfo<WrittenCase>& info) { return info.param.name; });

// Root's file with a second name as the ANSI notice in the account's
// directory, the name removed and made again on another core while root's
// runs repeat: each run makes the notice afresh, refuses it (75), or finds
// its name gone (53), and root's file is never written.
TEST(WrittenFilesStress, NameLinkedAndRemovedWhileRootsRunsRepeat) {
  if (geteuid() != 0) GTEST_SKIP() << "root's file and the account's tree need root to make";
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "needs a second core";
  TempDir dir;
  const testing_support::AccountsTree tree = testing_support::MakeAccountsTree(dir.path());
  ASSERT_TRUE(tree.ok);
  const std::string secret = tree.outside + "/SECRET";
  const std::string name = tree.bbs + "/text/PAGE.ANS";
  const std::string before = ReadFile(secret);
  std::atomic<bool> stop{false};
  std::thread account([&] {
    while (!stop.load()) {
      (void)unlink(name.c_str());
      (void)link(secret.c_str(), name.c_str());
    }
  });
  RunOptions options;
  options.working_directory = tree.bbs;
  options.timeout_seconds = 10;
  const std::string refused = expected::Report(75, "0030:0010");
  const std::string gone = expected::Report(53, "0030:0010");
  int runs = 0;
  for (; runs < 300 && !HasFailure(); ++runs) {
    const RunResult result = RunProgram({"data/status.dat", "text/page"}, options);
    ASSERT_TRUE(result.exited) << testing_support::Describe(result);
    const std::string& report = result.standard_output;
    EXPECT_TRUE(report.empty() || report == refused || report == gone) << report;
    EXPECT_EQ(ReadFile(secret), before) << "root's file written in run " << runs;
  }
  stop.store(true);
  account.join();
  struct stat status = {};
  ASSERT_EQ(stat(secret.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600U);
}

}  // namespace
