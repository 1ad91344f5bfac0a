// The Linux program on a sysop's tree on file systems the test makes
// itself: an overlay whose lower layer holds root's file hard-linked into
// the account's directory, read-only squashfs and erofs images, full Btrfs
// and XFS images, bindfs and sshfs mounts and an ext4 image with case
// folding.
// Each needs root, the file system's own tool and the kernel's driver (on
// a loop device, or FUSE); a row is skipped with the reason where a tool
// is missing or the mount fails, and never loads a driver or changes a
// setting of the kernel.
//
// The mounts are made in a mount namespace of the test's own, so that they
// go with its process whatever happens to it; each is unmounted at the end
// of its test (its loop device with it: mount attaches it to be freed so).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using expected::AnsiNotice;
using expected::kBellOffMessage;
using expected::kBellOnMessage;
using expected::PlainNotice;
using testing_support::FileExists;
using testing_support::FindOnPath;
using testing_support::ListDirectory;
using testing_support::PathIn;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr uid_t kAccount = testing_support::kAccountId;
constexpr long long kToolMemory = 1LL << 30;  // mkfs, mount and FUSE daemons
constexpr const char* kShadow = "root's shadow file";

// The program's address space: 64 MiB for a program of its own; none for a
// sanitizer build (its shadow memory alone is larger) or a program run
// through a script (an emulator's).
long long ProgramMemoryLimit() {
#if defined(__SANITIZE_ADDRESS__)
  return -1;
#else
  return ReadFile(testing_support::ProgramPath())
                     .rfind(
                         "\x7f"
                         "ELF",
                         0) == 0
             ? 64LL << 20
             : -1;
#endif
}

// Runs a tool of the system as root, under the tools' limits.
RunResult RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.program = tool;
  options.memory_limit = kToolMemory;
  options.timeout_seconds = 60;
  return RunProgram(arguments, options);
}

bool Succeeded(const RunResult& run) { return run.exited && run.exit_code == 0; }

// The program on the tree at `directory`: data/status.dat, text/page.
RunResult RunGongwise(const std::string& directory) {
  RunOptions options;
  options.working_directory = directory;
  options.memory_limit = ProgramMemoryLimit();
  options.timeout_seconds = 10;
  return RunProgram({"data/status.dat", "text/page"}, options);
}

// A BBS tree at `root`, its directories the owner's: data/status.dat with
// the page bell on and an empty text/.
void MakeBbsTree(const std::string& root, uid_t owner) {
  for (const char* sub : {"", "/data", "/text"}) {
    ASSERT_TRUE(testing_support::MakeOwnedDirectory(root + sub, 0755, owner)) << root << sub;
  }
  WriteFile(root + "/data/status.dat", testing_support::BellOnStatusRecord());
  ASSERT_EQ(chown((root + "/data/status.dat").c_str(), owner, owner), 0);
}

// The notices of the bell off, as a run before this one left them.
void WriteOldNotices(const std::string& text, const std::string& ansi, const std::string& plain) {
  WriteFile(text + "/" + ansi, AnsiNotice(kBellOffMessage));
  WriteFile(text + "/" + plain, PlainNotice(kBellOffMessage));
}

ino_t InodeOf(const std::string& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Puts what was written below `directory` on its disk.
bool SyncFileSystem(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = syncfs(descriptor) == 0;
  return close(descriptor) == 0 && synced;
}

// Takes every block the file system would still give a file, into `path`;
// true once it refuses one more block.
bool FillUp(const std::string& path) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  constexpr off_t kBlock = 4096;
  off_t end = 0;
  off_t piece = 1LL << 30;
  while (piece >= kBlock) {
    if (fallocate(descriptor, 0, end, piece) == 0) {
      end += piece;
    } else if (errno == ENOSPC) {
      piece /= 2;
    } else {
      break;
    }
  }
  return close(descriptor) == 0 && piece < kBlock;
}

// A normal run that wrote the bell-on notices over text/page.ans and
// text/page.bbs, under those names.
void ExpectLowerCaseNoticesRewritten(const RunResult& run, const std::string& text) {
  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(ListDirectory(text), (std::vector<std::string>{"page.ans", "page.bbs"}));
  EXPECT_EQ(ReadFile(text + "/page.ans"), AnsiNotice(kBellOnMessage));
  EXPECT_EQ(ReadFile(text + "/page.bbs"), PlainNotice(kBellOnMessage));
}

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root mounts the file systems of these tests";
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
      GTEST_SKIP() << "no mount namespace of the test's own here: " << std::strerror(errno);
    }
    mount_ = FindOnPath("mount");
    if (mount_.empty()) GTEST_SKIP() << "needs mount (util-linux)";
  }

  void TearDown() override {
    for (const std::string& point : mounted_) {
      if (umount2(point.c_str(), 0) != 0) umount2(point.c_str(), MNT_DETACH);
    }
  }

  // The tool's full path; empty, with the reason, when it is missing.
  std::string Tool(const std::string& name, const std::string& package) {
    std::string path = FindOnPath(name);
    if (path.empty()) why_not_ = name + " (" + package + ") is not installed";
    return path;
  }

  // Runs a tool that makes a file system; false, with the reason, when it fails.
  bool Make(const std::string& tool, const std::vector<std::string>& arguments) {
    const RunResult made = RunTool(tool, arguments);
    if (!Succeeded(made)) why_not_ = tool + " failed here: " + made.standard_error;
    return Succeeded(made);
  }

  // Mounts at `point` through `tool` (mount, or a FUSE program), unmounted
  // at the end of the test; false, with the reason, when this machine
  // cannot.
  bool Mount(const std::string& tool, const std::vector<std::string>& arguments,
             const std::string& point) {
    if (!testing_support::MakeOwnedDirectory(point, 0755, 0)) {
      why_not_ = "cannot make the mount point " + point;
      return false;
    }
    const RunResult mounted = RunTool(tool, arguments);
    if (!Succeeded(mounted)) {
      why_not_ = "this machine cannot mount it: " + mounted.standard_error;
      return false;
    }
    mounted_.insert(mounted_.begin(), point);
    return true;
  }

  // A loop mount of an image.
  bool MountImage(const std::string& type, const std::string& options, const std::string& image,
                  const std::string& point) {
    return Mount(mount_, {"-t", type, "-o", "loop," + options, image, point}, point);
  }

  TempDir dir_;
  std::string mount_;
  std::string why_not_;
  std::vector<std::string> mounted_;  // the last mounted first
};

// The kernel copies a lower layer's file up at its open for writing, as a
// file of its own: root's file, hard-linked into the account's directory
// in the lower layer, stays whole in both layers. Whether the run then
// writes the notice or refuses it as a name that another account could
// have made, it ends with the notices written or the access error.
TEST_F(FileSystemTest, OverlayKeepsRootsFileWholeInBothLayers) {
  const std::string lower = dir_.File("lower");
  const std::string upper = dir_.File("upper");
  ASSERT_TRUE(testing_support::MakeOwnedDirectory(lower, 0755, 0));
  ASSERT_TRUE(testing_support::MakeOwnedDirectory(lower + "/sys", 0755, 0));
  ASSERT_TRUE(testing_support::MakeOwnedDirectory(upper, 0755, 0));
  ASSERT_TRUE(testing_support::MakeOwnedDirectory(dir_.File("work"), 0755, 0));
  MakeBbsTree(lower + "/bbs", kAccount);
  if (HasFatalFailure()) return;
  WriteFile(lower + "/sys/shadow", kShadow);
  ASSERT_EQ(chmod((lower + "/sys/shadow").c_str(), 0600), 0);
  ASSERT_EQ(link((lower + "/sys/shadow").c_str(), (lower + "/bbs/text/PAGE.ANS").c_str()), 0);
  const std::string merged = dir_.File("merged");
  const std::string layers =
      "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + dir_.File("work");
  if (!Mount(mount_, {"-t", "overlay", "overlay", "-o", layers, merged}, merged)) {
    GTEST_SKIP() << "overlayfs: " << why_not_;
  }

  const RunResult run = RunGongwise(merged + "/bbs");

  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.exit_code, 0);
  if (run.standard_output.empty()) {
    EXPECT_EQ(ReadFile(merged + "/bbs/text/PAGE.ANS"), AnsiNotice(kBellOnMessage));
    EXPECT_EQ(ReadFile(merged + "/bbs/text/PAGE.BBS"), PlainNotice(kBellOnMessage));
  } else {
    EXPECT_EQ(run.standard_output, expected::Report(75, "0030:0010"));
  }
  EXPECT_EQ(ReadFile(merged + "/sys/shadow"), kShadow);
  EXPECT_EQ(ReadFile(lower + "/sys/shadow"), kShadow);
  EXPECT_EQ(ReadFile(lower + "/bbs/text/PAGE.ANS"), kShadow);
  EXPECT_EQ(InodeOf(lower + "/bbs/text/PAGE.ANS"), InodeOf(lower + "/sys/shadow"));
  EXPECT_TRUE(!FileExists(upper + "/sys/shadow") || ReadFile(upper + "/sys/shadow") == kShadow)
      << "root's file copied up and changed";
}

// An image of a tree, made by a tool from the tree's directory.
struct ImageTool {
  const char* program = "";
  const char* package = "";
  const char* type = "";  // as mount names it
  std::vector<std::string> (*arguments)(const std::string& tree,
                                        const std::string& image) = nullptr;
};

const ImageTool kSquashfs{"mksquashfs", "squashfs-tools", "squashfs",
                          [](const std::string& tree, const std::string& image) {
                            return std::vector<std::string>{tree,        image,         "-quiet",
                                                            "-noappend", "-processors", "1"};
                          }};
const ImageTool kErofs{"mkfs.erofs", "erofs-utils", "erofs",
                       [](const std::string& tree, const std::string& image) {
                         return std::vector<std::string>{"--quiet", image, tree};
                       }};

struct ReadOnlyCase {
  const char* name = "";
  ImageTool image;
  bool old_notices = false;  // text/ holds the notices of an earlier run
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyTreeTest : public FileSystemTest,
                         public ::testing::WithParamInterface<ReadOnlyCase> {};

// Nothing can be written: the open of the ANSI notice is refused as a
// write-protected disk, and the tree stays as it was.
TEST_P(ReadOnlyTreeTest, RefusesTheAnsiNoticeAndChangesNothing) {
  const ReadOnlyCase& c = GetParam();
  const std::string tool = Tool(c.image.program, c.image.package);
  if (tool.empty()) GTEST_SKIP() << why_not_;
  const std::string tree = dir_.File("tree");
  MakeBbsTree(tree, 0);
  if (HasFatalFailure()) return;
  if (c.old_notices) WriteOldNotices(tree + "/text", "PAGE.ANS", "PAGE.BBS");
  const std::string image = dir_.File("tree.img");
  if (!Make(tool, c.image.arguments(tree, image))) GTEST_SKIP() << why_not_;
  const std::string point = dir_.File("mnt");
  if (!MountImage(c.image.type, "ro", image, point))
    GTEST_SKIP() << c.image.type << ": " << why_not_;

  const RunResult run = RunGongwise(point);

  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_output, expected::Report(70, "0030:0010"));
  const std::string text = point + "/text";
  const std::string text_before = tree + "/text";
  EXPECT_EQ(ListDirectory(text), ListDirectory(text_before));
  for (const std::string& name : ListDirectory(text_before)) {
    EXPECT_EQ(ReadFile(PathIn(text, name)), ReadFile(PathIn(text_before, name))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, ReadOnlyTreeTest,
    ::testing::Values(
        ReadOnlyCase{.name = "SquashfsWithNotices", .image = kSquashfs, .old_notices = true},
        ReadOnlyCase{.name = "SquashfsWithoutNotices", .image = kSquashfs},
        ReadOnlyCase{.name = "ErofsWithNotices", .image = kErofs, .old_notices = true}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) { return info.param.name; });

// What a notice holds after a run.
enum class Left { kMissing, kEmpty, kOld, kNew };

// An empty file system on an image, made by its tool.
struct EmptyDisk {
  const char* mkfs = "";
  const char* package = "";
  const char* type = "";     // as mount names it
  long long image_size = 0;  // the smallest the tool makes
};

const EmptyDisk kBtrfs{"mkfs.btrfs", "btrfs-progs", "btrfs", 128LL << 20};
const EmptyDisk kXfs{"mkfs.xfs", "xfsprogs", "xfs", 300LL << 20};

struct FullDiskCase {
  const char* name = "";
  EmptyDisk disk;
  bool old_notices = false;  // text/ holds the bell-off notices of an earlier run
  std::string report = {};   // of each run while the disk is full
  Left ansi = Left::kMissing;
  Left plain = Left::kMissing;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

void ExpectNotice(const std::string& path, Left left, const std::string& old_text,
                  const std::string& new_text) {
  SCOPED_TRACE(path);
  EXPECT_EQ(FileExists(path), left != Left::kMissing);
  if (left == Left::kMissing) return;
  EXPECT_EQ(ReadFile(path), left == Left::kOld ? old_text : left == Left::kNew ? new_text : "");
}

class FullDiskTest : public FileSystemTest, public ::testing::WithParamInterface<FullDiskCase> {};

// Two runs on the full disk give the same report and leave the notices the
// same way; once space is freed, the next run writes both.
TEST_P(FullDiskTest, ReportsAsDocumentedUntilSpaceIsFreed) {
  const FullDiskCase& c = GetParam();
  const std::string mkfs = Tool(c.disk.mkfs, c.disk.package);
  if (mkfs.empty()) GTEST_SKIP() << why_not_;
  const std::string image = dir_.File("disk.img");
  WriteFile(image, "");
  ASSERT_EQ(truncate(image.c_str(), c.disk.image_size), 0);
  if (!Make(mkfs, {"-q", image})) GTEST_SKIP() << why_not_;
  const std::string point = dir_.File("mnt");
  if (!MountImage(c.disk.type, "rw", image, point)) GTEST_SKIP() << c.disk.type << ": " << why_not_;
  MakeBbsTree(point + "/bbs", 0);
  if (HasFatalFailure()) return;
  const std::string text = point + "/bbs/text";
  if (c.old_notices) WriteOldNotices(text, "PAGE.ANS", "PAGE.BBS");
  ASSERT_TRUE(SyncFileSystem(point));
  ASSERT_TRUE(FillUp(point + "/filler")) << "the disk was not filled";

  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number) + " on the full disk");
    const RunResult run = RunGongwise(point + "/bbs");
    ASSERT_TRUE(run.exited) << testing_support::Describe(run);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.standard_output, c.report);
    ExpectNotice(text + "/PAGE.ANS", c.ansi, AnsiNotice(kBellOffMessage),
                 AnsiNotice(kBellOnMessage));
    ExpectNotice(text + "/PAGE.BBS", c.plain, PlainNotice(kBellOffMessage),
                 PlainNotice(kBellOnMessage));
  }

  ASSERT_EQ(unlink((point + "/filler").c_str()), 0);
  ASSERT_TRUE(SyncFileSystem(point));
  const RunResult freed = RunGongwise(point + "/bbs");
  EXPECT_EQ(freed.standard_output, "") << "after space was freed";
  EXPECT_EQ(ReadFile(text + "/PAGE.ANS"), AnsiNotice(kBellOnMessage));
  EXPECT_EQ(ReadFile(text + "/PAGE.BBS"), PlainNotice(kBellOnMessage));
}

const std::string kDiskFullAtAnsiClose = expected::Report(61, "0030:0030");

INSTANTIATE_TEST_SUITE_P(Images, FullDiskTest,
                         ::testing::Values(
                             // The new text of the cut notice needs blocks that the full disk does
                             // not give, whatever the cut freed; a new entry finds room on Btrfs
                             // only.
                             FullDiskCase{.name = "BtrfsRewritingNotices",
                                          .disk = kBtrfs,
                                          .old_notices = true,
                                          .report = kDiskFullAtAnsiClose,
                                          .ansi = Left::kEmpty,
                                          .plain = Left::kOld},
                             FullDiskCase{.name = "BtrfsCreatingNotices",
                                          .disk = kBtrfs,
                                          .report = kDiskFullAtAnsiClose,
                                          .ansi = Left::kEmpty},
                             FullDiskCase{.name = "XfsRewritingNotices",
                                          .disk = kXfs,
                                          .old_notices = true,
                                          .report = kDiskFullAtAnsiClose,
                                          .ansi = Left::kEmpty,
                                          .plain = Left::kOld},
                             FullDiskCase{.name = "XfsCreatingNotices",
                                          .disk = kXfs,
                                          .report = expected::Report(67, "0030:0010")}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) {
                           return info.param.name;
                         });

// Through a FUSE file system of the same owners, lower-case notices are
// rewritten in place: the same files under their own names.
TEST_F(FileSystemTest, BindfsRewritesNoticesInPlace) {
  const std::string bindfs = Tool("bindfs", "bindfs");
  if (bindfs.empty()) GTEST_SKIP() << why_not_;
  const std::string tree = dir_.File("tree");
  MakeBbsTree(tree, 0);
  if (HasFatalFailure()) return;
  WriteOldNotices(tree + "/text", "page.ans", "page.bbs");
  const ino_t ansi = InodeOf(tree + "/text/page.ans");
  const ino_t plain = InodeOf(tree + "/text/page.bbs");
  const std::string point = dir_.File("mnt");
  if (!Mount(bindfs, {tree, point}, point)) GTEST_SKIP() << "bindfs: " << why_not_;

  const RunResult run = RunGongwise(point);

  ExpectLowerCaseNoticesRewritten(run, tree + "/text");
  EXPECT_EQ(InodeOf(tree + "/text/page.ans"), ansi);
  EXPECT_EQ(InodeOf(tree + "/text/page.bbs"), plain);
}

// Through sshfs, to an SFTP server of the test's own on this machine (no
// network): without its directory cache, notices that the server's side
// made after the mount's last listing are found and rewritten in place,
// not doubled in another spelling.
TEST_F(FileSystemTest, SshfsWithoutDirectoryCacheRewritesTheServersNotices) {
  const std::string sshfs = Tool("sshfs", "sshfs");
  if (sshfs.empty()) GTEST_SKIP() << why_not_;
  const std::string server = "/usr/lib/openssh/sftp-server";
  if (access(server.c_str(), X_OK) != 0) {
    GTEST_SKIP() << server << " (openssh-sftp-server) is not installed";
  }
  const std::string tree = dir_.File("tree");
  MakeBbsTree(tree, 0);
  if (HasFatalFailure()) return;
  // sshfs starts this in place of ssh: it serves SFTP on its own standard
  // input and output, where the connection would be.
  const std::string connection = dir_.File("sftp-here");
  WriteFile(connection, "#!/bin/sh\nexec " + server + "\n");
  ASSERT_EQ(chmod(connection.c_str(), 0755), 0);
  const std::string point = dir_.File("mnt");
  const std::string options = "ssh_command=" + connection + ",dir_cache=no";
  if (!Mount(sshfs, {"localhost:" + tree, point, "-o", options}, point)) {
    GTEST_SKIP() << "sshfs: " << why_not_;
  }
  ASSERT_EQ(ListDirectory(point + "/text"), std::vector<std::string>{});
  WriteOldNotices(tree + "/text", "page.ans", "page.bbs");

  const RunResult run = RunGongwise(point);

  ExpectLowerCaseNoticesRewritten(run, tree + "/text");
}

// In a case-insensitive directory there is one entry for every spelling:
// the typed one finds page.ans, rewritten under its own name, and a
// missing notice is created in upper case.
TEST_F(FileSystemTest, CaseFoldingDirectoryRewritesItsOneEntry) {
  const std::string mkfs = Tool("mkfs.ext4", "e2fsprogs");
  const std::string chattr = Tool("chattr", "e2fsprogs");
  if (mkfs.empty() || chattr.empty()) GTEST_SKIP() << why_not_;
  const std::string image = dir_.File("disk.img");
  WriteFile(image, "");
  ASSERT_EQ(truncate(image.c_str(), 16LL << 20), 0);
  if (!Make(mkfs, {"-q", "-F", "-O", "casefold", image})) GTEST_SKIP() << why_not_;
  const std::string point = dir_.File("mnt");
  if (!MountImage("ext4", "rw", image, point)) {
    GTEST_SKIP() << "ext4 with case folding (the kernel's CONFIG_UNICODE): " << why_not_;
  }
  MakeBbsTree(point + "/bbs", 0);
  if (HasFatalFailure()) return;
  const std::string text = point + "/bbs/text";
  if (!Make(chattr, {"+F", text})) GTEST_SKIP() << why_not_;
  WriteFile(text + "/page.ans", AnsiNotice(kBellOffMessage));
  const ino_t ansi = InodeOf(text + "/page.ans");

  const RunResult run = RunGongwise(point + "/bbs");

  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(ListDirectory(text), (std::vector<std::string>{"PAGE.BBS", "page.ans"}));
  EXPECT_EQ(ReadFile(text + "/page.ans"), AnsiNotice(kBellOnMessage));
  EXPECT_EQ(InodeOf(text + "/page.ans"), ansi);
  EXPECT_EQ(ReadFile(text + "/PAGE.BBS"), PlainNotice(kBellOnMessage));
}

}  // namespace
