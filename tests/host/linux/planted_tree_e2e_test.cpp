// What a root run trusts in a BBS tree that another account (nobody)
// owns and may write. That account can plant links, FIFOs, its own
// terminal and hard links, and rename anything within its own
// directories, root's links among them. A link is followed only when its
// owner is root, the run's own user or the owner of what it leads to, and
// the directory that holds it may be written by no account but the
// link's owner and root; a FIFO or terminal of another account, a block
// device, and an entry with a second name in a directory that another
// account may write, are refused (75) before anything is read from them
// or written to them. Where openat2 is refused, every path is walked;
// running out of descriptors or memory on a link's way is reported as
// such.
//
// Hard links are made by root: a hard link has no maker of its own, so the
// tree is one the account could have made where the kernel's
// fs.protected_hardlinks is 0 (its default, and that of systems and
// containers that do not raise it), or was 0 once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using expected::AnsiNotice;
using testing_support::FindOnPath;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr uid_t kAccount = testing_support::kAccountId;

enum class Who { kRoot, kAccount, kThird };  // kThird: yet another account

// A directory made below the tree, its group the owner's unless given.
struct Directory {
  std::string path = {};
  Who owner = Who::kRoot;
  mode_t mode = 0755;
  Who group = Who::kRoot;
  bool account_by_acl = false;  // an ACL entry lets the account write it
};

// A symbolic link below the tree. In the target, OUT/ stands for the
// root-only directory outside the tree, BBS/ for the tree, SYS/ for root's
// directory that every account may search (beside the tree).
struct Link {
  std::string path = {};
  std::string target = {};
  Who owner = Who::kAccount;  // made by the account, else by root
};

// What else the account may have arranged at `planted_at`.
enum class Planted {
  kNothing,
  kFullFifo,          // the account's FIFO, held open by it and filled up
  kHeldFifo,          // the account's FIFO, held open by it with nothing in it
  kReaderOnRootPipe,  // a reader waits in its open of OUT/PIPE, root's FIFO
  kAccountsTerminal,  // a link to a terminal that belongs to the account
  kAccountsSocket,    // the account's socket, listening
  kRootsHardLink,     // OUT/SECRET hard-linked here
  kAccountsHardLink,  // the account's mine/page.ans hard-linked here
  kLn,                // `linked` hard-linked here (ln -P)
  kRootsBlockDevice,  // root's node of the test's own loop device here
  kRootsFifo,         // root's FIFO (0644), which nothing writes
};

struct TreeCase {
  const char* name = "";
  std::vector<std::string> remove = {};  // entries of the tree removed first
  std::vector<Directory> directories = {};
  std::vector<Link> links = {};  // made in order
  Planted planted = Planted::kNothing;
  std::string planted_at = {};
  // What a ln hard-links: SYS/shadow (root's, 0600), SYS/motd (root's,
  // 0644), SYS/lnk (root's link to SYS/shadow), SYS/disk (root's node of
  // the test's own loop device), SYS/null (root's node of the null device).
  std::string linked = {};
  Who runner = Who::kRoot;
  bool set_user_id = false;  // root runs a copy of the program that is the account's, mode 4755
  int descriptor_limit = 0;  // prlimit --nofile, 0: unchanged
  const char* openat2 = "";  // an errno strace gives every openat2 of the run
  const char* no_memory_in = "";  // ENOMEM at the run's first openat in this directory
  const char* umask = nullptr;    // the run's umask, when set
  std::vector<std::string> arguments = {"data/status.dat", "text/page"};
  std::string report = {};                        // empty: a normal run
  std::vector<std::string> outside = {"SECRET"};  // what the root-only directory holds after
  std::string notice = {};        // below the tree: holds the ANSI notice afterwards
  mode_t notice_mode = 0;         // of text/PAGE.ANS afterwards, when set
  bool no_device_opened = false;  // strace shows no open of a device for writing
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

// Runs a tool of the system (losetup, setfacl) as root.
RunResult RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.program = tool;
  return RunProgram(arguments, options);
}

void MakeDirectory(const std::string& path, mode_t mode, uid_t owner) {
  ASSERT_TRUE(testing_support::MakeOwnedDirectory(path, mode, owner)) << path;
}

uid_t OwnerId(Who who) {
  constexpr uid_t kThirdAccount = 4242;
  return who == Who::kRoot ? 0 : who == Who::kAccount ? kAccount : kThirdAccount;
}

// A child that keeps a FIFO open for reading and writing, so that a run
// never sees the end of its data; filled up, a writer waits for room.
pid_t HoldFifo(const std::string& path, bool fill) {
  const pid_t holder = fork();
  if (holder != 0) return holder;
  const int fifo = open(path.c_str(), O_RDWR | O_NONBLOCK);
  if (fifo < 0) _exit(2);
  static const char block[4096] = {};
  while (fill && write(fifo, block, sizeof block) > 0) {
  }
  for (;;) pause();
}

// Waits until the process sleeps (S in /proc).
void WaitUntilAsleep(pid_t pid) {
  for (int tries = 0; tries < 200; ++tries) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    if (end != std::string::npos && stat.compare(end, 3, ") S") == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class PlantedTreeTest : public ::testing::TestWithParam<TreeCase> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "what another account arranged matters to a root run";
    setpriv_ = FindOnPath("setpriv");
    ln_ = FindOnPath("ln");
    if (setpriv_.empty() || ln_.empty()) GTEST_SKIP() << "needs setpriv (util-linux) and ln";
    const testing_support::AccountsTree tree = testing_support::MakeAccountsTree(dir_.path());
    ASSERT_TRUE(tree.ok);
    outside_ = tree.outside;
    bbs_ = tree.bbs;
    MakeDirectory(bbs_ + "/root", 0755, 0);  // root's own, inside the account's tree
    WriteFile(bbs_ + "/mine/page.ans", "the account's own notice");
    ASSERT_EQ(chown((bbs_ + "/mine/page.ans").c_str(), kAccount, kAccount), 0);
    sys_ = dir_.File("sys");
    MakeDirectory(sys_, 0755, 0);
    WriteFile(sys_ + "/shadow", kShadow);
    ASSERT_EQ(chmod((sys_ + "/shadow").c_str(), 0600), 0);
    WriteFile(sys_ + "/motd", "root's message of the day");
    ASSERT_EQ(symlink((sys_ + "/shadow").c_str(), (sys_ + "/lnk").c_str()), 0);
    WriteFile(sys_ + "/status.dat", testing_support::BellOnStatusRecord());
  }

  static constexpr const char* kShadow = "root's shadow file";

  void TearDown() override {
    for (const pid_t child : children_) {
      kill(child, SIGKILL);
      testing_support::WaitForChild(child, 5000);
    }
    if (!loop_device_.empty()) RunTool(losetup_, {"-d", loop_device_});
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (socket_ >= 0) close(socket_);
  }

  std::string Expand(const std::string& path) const {
    if (path.rfind("OUT", 0) == 0) return outside_ + path.substr(3);
    if (path.rfind("BBS", 0) == 0) return bbs_ + path.substr(3);
    if (path.rfind("SYS", 0) == 0) return sys_ + path.substr(3);
    return path;
  }

  // Root's device node, where this file system lets it be one.
  void MakeDeviceNode(const std::string& path, mode_t type, dev_t device) {
    struct statvfs file_system = {};
    if (statvfs(dir_.path().c_str(), &file_system) == 0 && (file_system.f_flag & ST_NODEV) != 0) {
      why_not_ = "the temporary directory's file system opens no device nodes (nodev)";
      return;
    }
    if (mknod(path.c_str(), type | 0660, device) != 0) {
      why_not_ = std::string("no device node can be made here: ") + std::strerror(errno);
    }
  }

  // Root's node of a loop device of the test's own, on an image of zeros
  // that a write to the node would change.
  void MakeBlockDevice(const std::string& path) {
    losetup_ = FindOnPath("losetup");
    if (losetup_.empty()) {
      why_not_ = "losetup (util-linux) is needed for a block device of the test's own";
      return;
    }
    image_ = dir_.File("disk.img");
    WriteFile(image_, std::string(65536, '\0'));
    const RunResult attached = RunTool(losetup_, {"-f", "--show", image_});
    if (!attached.exited || attached.exit_code != 0) {
      why_not_ = "no loop device can be attached here: " + attached.standard_error;
      return;
    }
    loop_device_ = attached.standard_output.substr(0, attached.standard_output.find('\n'));
    struct stat device = {};
    ASSERT_EQ(stat(loop_device_.c_str(), &device), 0) << loop_device_;
    MakeDeviceNode(path, S_IFBLK, device.st_rdev);
  }

  // Makes the node that `linked` names, when it is a device.
  void MakeLinkedDevice(const std::string& linked) {
    if (linked == "SYS/disk") MakeBlockDevice(Expand(linked));
    if (linked == "SYS/null") MakeDeviceNode(Expand(linked), S_IFCHR, makedev(1, 3));
  }

  // The hard link `ln -P` makes.
  void MakeHardLink(const std::string& linked, const std::string& at) {
    MakeLinkedDevice(linked);
    if (HasFatalFailure() || !why_not_.empty()) return;
    RunOptions options;
    options.program = ln_;
    const RunResult made = RunProgram({"-P", Expand(linked), at}, options);
    ASSERT_TRUE(made.exited && made.exit_code == 0) << made.standard_error;
    struct stat status = {};
    ASSERT_EQ(lstat(at.c_str(), &status), 0);
    ASSERT_EQ(status.st_nlink, 2U) << at;
  }

  // A directory of the tree, with the ACL entry that lets the account
  // write it when asked.
  void MakeTreeDirectory(const Directory& directory) {
    const std::string path = bbs_ + "/" + directory.path;
    MakeDirectory(path, directory.mode, OwnerId(directory.owner));
    const uid_t group =
        directory.group == Who::kRoot ? OwnerId(directory.owner) : OwnerId(directory.group);
    ASSERT_EQ(chown(path.c_str(), OwnerId(directory.owner), group), 0);
    ASSERT_EQ(chmod(path.c_str(), directory.mode), 0);
    if (!directory.account_by_acl) return;
    const std::string setfacl = FindOnPath("setfacl");
    if (setfacl.empty()) {
      why_not_ = "setfacl (acl) is needed to let the account write by an ACL";
      return;
    }
    const RunResult set = RunTool(setfacl, {"-m", "u:65534:rwx", path});
    if (!set.exited || set.exit_code != 0) {
      why_not_ = "this file system takes no ACL: " + set.standard_error;
      return;
    }
    struct stat status = {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    ASSERT_EQ(status.st_mode & 07777, 0775U) << "the ACL's mask shows as the group's bits";
  }

  // Makes the link as its owner: ln -s, as the account under setpriv.
  void MakeLink(const Link& link) {
    RunOptions options;
    options.program = ln_;
    if (link.owner == Who::kAccount) {
      options.wrapper = {setpriv_, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    const RunResult made = RunProgram({"-s", Expand(link.target), bbs_ + "/" + link.path}, options);
    ASSERT_TRUE(made.exited && made.exit_code == 0) << made.standard_error;
    struct stat status = {};
    ASSERT_EQ(lstat((bbs_ + "/" + link.path).c_str(), &status), 0);
    ASSERT_EQ(status.st_uid, OwnerId(link.owner));
  }

  void Plant(const TreeCase& c) {
    const std::string at =
        Expand(c.planted_at.rfind("OUT", 0) == 0 ? c.planted_at : "BBS/" + c.planted_at);
    switch (c.planted) {
      case Planted::kNothing:
        return;
      case Planted::kFullFifo:
      case Planted::kHeldFifo:
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        ASSERT_EQ(chown(at.c_str(), kAccount, kAccount), 0);
        children_.push_back(HoldFifo(at, c.planted == Planted::kFullFifo));
        WaitUntilAsleep(children_.back());
        return;
      case Planted::kReaderOnRootPipe: {
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        const pid_t reader = fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
          const int pipe = open(at.c_str(), O_RDONLY);
          _exit(pipe < 0 ? 2 : 0);
        }
        reader_ = reader;
        WaitUntilAsleep(reader);
        return;
      }
      case Planted::kAccountsTerminal: {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(fchown(slave_, kAccount, kAccount), 0);
        ASSERT_EQ(tcgetattr(slave_, &terminal_before_), 0);
        char terminal[64] = {};
        ASSERT_EQ(ttyname_r(slave_, terminal, sizeof terminal), 0);
        MakeLink(Link{c.planted_at, terminal});
        return;
      }
      case Planted::kAccountsSocket: {
        socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(socket_, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(at.size(), sizeof address.sun_path);
        at.copy(address.sun_path, at.size());
        ASSERT_EQ(bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(socket_, 1), 0);
        ASSERT_EQ(chown(at.c_str(), kAccount, kAccount), 0);
        return;
      }
      case Planted::kRootsHardLink:
        ASSERT_EQ(link((outside_ + "/SECRET").c_str(), at.c_str()), 0);
        return;
      case Planted::kAccountsHardLink:
        ASSERT_EQ(link((bbs_ + "/mine/page.ans").c_str(), at.c_str()), 0);
        return;
      case Planted::kLn:
        MakeHardLink(c.linked, at);
        return;
      case Planted::kRootsBlockDevice:
        MakeBlockDevice(at);
        return;
      case Planted::kRootsFifo:
        ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
        ASSERT_EQ(chmod(at.c_str(), 0644), 0);
        return;
    }
  }

  // The wrappers of the run: the account, the descriptor limit, strace's
  // injection, the umask.
  // A copy of the program that runs as the account whoever starts it.
  bool MakeSetUserIdCopy(RunOptions& options) {
    const std::string bytes = ReadFile(testing_support::ProgramPath());
    if (bytes.rfind("\x7f"
                    "ELF",
                    0) != 0) {
      why_not_ = "the program under test runs through a script, which cannot be set-user-ID";
      return false;
    }
    if (bytes.find("__asan_init") != std::string::npos) {
      why_not_ =
          "a sanitizer build's leak checker cannot run set-user-ID, and takes no options there";
      return false;
    }
    const std::string bin = dir_.File("suid");
    MakeDirectory(bin, 0755, 0);
    options.program = bin + "/gongwise";
    WriteFile(options.program, bytes);
    if (chown(options.program.c_str(), kAccount, kAccount) != 0 ||
        chmod(options.program.c_str(), 04755) != 0) {
      why_not_ = "the copy cannot be made set-user-ID here";
      return false;
    }
    struct statvfs file_system = {};
    if (statvfs(bin.c_str(), &file_system) == 0 && (file_system.f_flag & ST_NOSUID) != 0) {
      why_not_ = "the temporary directory's file system ignores set-user-ID (nosuid)";
      return false;
    }
    return true;
  }

  bool Prepare(const TreeCase& c, RunOptions& options) {
    options.working_directory = bbs_;
    options.timeout_seconds = 10;
    if (c.set_user_id && !MakeSetUserIdCopy(options)) return false;
    if (c.runner == Who::kAccount) {
      const testing_support::Unprivileged as =
          testing_support::RunAsUnprivilegedUser(dir_.File("bin"));
      if (!as.why_not.empty()) {
        why_not_ = as.why_not;
        return false;
      }
      options.program = as.program;
      options.wrapper = as.wrapper;
    }
    if (c.descriptor_limit > 0) {
      const std::string prlimit = FindOnPath("prlimit");
      if (prlimit.empty()) {
        why_not_ = "prlimit (util-linux) is needed to set the limit";
        return false;
      }
      options.wrapper.insert(options.wrapper.end(),
                             {prlimit, "--nofile=" + std::to_string(c.descriptor_limit), "--"});
    }
    if (*c.openat2 != '\0') {
      errno = 0;
      if (syscall(SYS_openat2, AT_FDCWD, ".", nullptr, 0) < 0 && errno == ENOSYS) {
        why_not_ = "the system (or the emulator the tests run under) gives no openat2 to refuse";
        return false;
      }
      const std::string strace = FindOnPath("strace");
      if (strace.empty()) {
        why_not_ = "strace is needed to refuse openat2";
        return false;
      }
      // The leak checker of a sanitizer build cannot work while the
      // process is traced.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      trace_ = dir_.File("trace");
      options.wrapper.insert(options.wrapper.end(),
                             {strace, "-f", "-qq", "-o", trace_, "-e", "trace=openat2", "-e",
                              std::string("inject=openat2:error=") + c.openat2});
    }
    if (*c.no_memory_in != '\0') {
      const std::string strace = FindOnPath("strace");
      if (strace.empty()) {
        why_not_ = "strace is needed to make an open run out of memory";
        return false;
      }
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      // -P: only the opens in that directory (by its descriptor) are traced.
      options.wrapper.insert(
          options.wrapper.end(),
          {strace, "-f", "-qq", "-o", dir_.File("no-memory-trace"), "-P", Expand(c.no_memory_in),
           "-e", "trace=openat", "-e", "inject=openat:error=ENOMEM"});
    }
    if (c.no_device_opened) {
      const std::string strace = FindOnPath("strace");
      if (strace.empty()) {
        why_not_ = "strace is needed to see the run's opens";
        return false;
      }
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      opens_ = dir_.File("opens");
      // -yy: each descriptor's file, a device's numbers included.
      options.wrapper.insert(options.wrapper.end(), {strace, "-f", "-qq", "-yy", "-o", opens_, "-e",
                                                     "trace=openat,openat2"});
    }
    if (c.umask != nullptr) {
      options.wrapper.insert(
          options.wrapper.end(),
          {"/bin/sh", "-c", std::string("umask ") + c.umask + " && exec \"$0\" \"$@\""});
    }
    return true;
  }

  TempDir dir_;
  std::string setpriv_;
  std::string ln_;
  std::string outside_;
  std::string bbs_;
  std::string sys_;
  std::string losetup_;
  std::string loop_device_;
  std::string image_;
  std::string trace_;
  std::string opens_;
  std::string why_not_;
  std::vector<pid_t> children_;
  pid_t reader_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int socket_ = -1;
  termios terminal_before_ = {};
};

TEST_P(PlantedTreeTest, TrustsOnlyWhatNoOtherAccountCouldHaveArranged) {
  const TreeCase& c = GetParam();
  for (const std::string& entry : c.remove) {
    const std::string path = bbs_ + "/" + entry;
    ASSERT_EQ(remove(path.c_str()), 0) << path;
  }
  for (const Directory& directory : c.directories) MakeTreeDirectory(directory);
  for (const Link& link : c.links) MakeLink(link);
  if (why_not_.empty()) Plant(c);
  if (HasFatalFailure()) return;
  if (!why_not_.empty()) GTEST_SKIP() << why_not_;
  RunOptions options;
  if (!Prepare(c, options)) GTEST_SKIP() << why_not_;

  const RunResult run = RunProgram(c.arguments, options);

  ASSERT_TRUE(run.exited) << testing_support::Describe(run);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_output, c.report);
  EXPECT_EQ(ListDirectory(outside_), c.outside);
  EXPECT_EQ(ReadFile(outside_ + "/SECRET"), "root's own file");
  EXPECT_EQ(ReadFile(sys_ + "/shadow"), kShadow);
  if (!c.notice.empty()) {
    EXPECT_EQ(ReadFile(Expand(c.notice.rfind("SYS", 0) == 0 ? c.notice : "BBS/" + c.notice)),
              AnsiNotice(expected::kBellOnMessage));
  }
  if (!loop_device_.empty()) {
    const RunResult detached = RunTool(losetup_, {"-d", loop_device_});
    EXPECT_TRUE(detached.exited && detached.exit_code == 0) << detached.standard_error;
    loop_device_.clear();
    EXPECT_EQ(ReadFile(image_), std::string(65536, '\0')) << "the device was written";
  }
  if (c.notice_mode != 0) {
    struct stat status = {};
    ASSERT_EQ(stat((bbs_ + "/text/PAGE.ANS").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.notice_mode);
  }
  if (!trace_.empty()) {
    // openat2 refused at the first open and at its check on the working
    // directory, then never asked again: the run walked every path.
    const std::vector<std::string> calls = testing_support::SplitAt(ReadFile(trace_), '\n');
    std::size_t openat2_calls = 0;
    for (const std::string& line : calls) {
      if (line.find("openat2(") != std::string::npos) ++openat2_calls;
    }
    EXPECT_EQ(openat2_calls, 2U) << ReadFile(trace_);
  }
  if (!opens_.empty()) {
    for (const std::string& line : testing_support::SplitAt(ReadFile(opens_), '\n')) {
      const bool for_writing =
          line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos;
      EXPECT_FALSE(for_writing && (line.find("<char ") != std::string::npos ||
                                   line.find("<block ") != std::string::npos))
          << "a device opened for writing: " << line;
    }
  }
  if (c.planted == Planted::kAccountsTerminal) {
    termios after = {};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_TRUE(testing_support::SameTerminalSettings(after, terminal_before_))
        << "the account's terminal was changed";
  }
  if (reader_ > 0) {
    int status = 0;
    EXPECT_EQ(waitpid(reader_, &status, WNOHANG), 0) << "the pipe was opened through the link";
    const int writer = open((outside_ + "/PIPE").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    testing_support::WaitForChild(reader_, 5000);
  }
}

const std::string kAccessErrorAtAnsi = expected::Report(75, "0030:0010");
const std::string kAccessErrorAtStatus = expected::Report(75, "0020:0010");
const std::vector<std::string> kNoticesAndSecret = {"PAGE.ANS", "PAGE.BBS", "SECRET"};

// A chain of root's links in root's directory, root/l1 to root/lN, the last
// leading to the status file.
std::vector<Link> ChainOfRootsLinks(int length) {
  std::vector<Link> links;
  for (int i = length; i >= 1; --i) {
    char path[16];
    char next[16];
    (void)std::snprintf(path, sizeof path, "root/l%d", i);
    (void)std::snprintf(next, sizeof next, "l%d", i + 1);
    links.push_back(
        {.path = path, .target = i < length ? next : "../data/status.dat", .owner = Who::kRoot});
  }
  return links;
}

// Root's link in root's own directory, in place of the notices' directory.
const Link kRootsDirectoryLink{.path = "root/text", .target = "OUT", .owner = Who::kRoot};

INSTANTIATE_TEST_SUITE_P(
    Tree, PlantedTreeTest,
    ::testing::Values(
        // --- The account's links ---
        TreeCase{.name = "PlantedLinkToARootOnlyFile",
                 .links = {{.path = "text/PAGE.ANS", .target = "OUT/SECRET"}},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "PlantedLowerCaseLinkToARootOnlyFile",
                 .links = {{.path = "text/page.ans", .target = "OUT/SECRET"}},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "PlantedDanglingLink",
                 .links = {{.path = "text/PAGE.ANS", .target = "OUT/NOLOGIN"}},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "PlantedLinkInPlaceOfADirectory",
                 .remove = {"text"},
                 .links = {{.path = "text", .target = "OUT"}},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "PlantedLinkAsTheStatusFile",
                 .remove = {"data/status.dat"},
                 .links = {{.path = "data/status.dat", .target = "OUT/SECRET"}},
                 .report = kAccessErrorAtStatus},
        // Never opened for writing: the reader waiting in its open would go on.
        TreeCase{.name = "PlantedLinkToARootOnlyPipe",
                 .links = {{.path = "text/PAGE.ANS", .target = "OUT/PIPE"}},
                 .planted = Planted::kReaderOnRootPipe,
                 .planted_at = "OUT/PIPE",
                 .report = kAccessErrorAtAnsi,
                 .outside = {"PIPE", "SECRET"}},
        TreeCase{.name = "PlantedLinkToTheAccountsLinkToARootOnlyFile",
                 .links = {{.path = "mine/alias", .target = "OUT/SECRET"},
                           {.path = "text/PAGE.ANS", .target = "BBS/mine/alias"}},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "AccountsLinkToItsOwnNotice",
                 .links = {{.path = "text/PAGE.ANS", .target = "BBS/mine/page.ans"}},
                 .notice = "mine/page.ans"},
        TreeCase{.name = "AccountsRelativeLinkToItsOwnDirectory",
                 .links = {{.path = "text/PAGE.ANS", .target = "../mine/page.ans"}},
                 .notice = "mine/page.ans"},
        // A directory the account's group may write: another account of the
        // group could have put the link there.
        TreeCase{.name = "AccountsLinkInAGroupWritableDirectory",
                 .directories = {{.path = "group", .owner = Who::kAccount, .mode = 0775}},
                 .links = {{.path = "group/PAGE.ANS", .target = "BBS/mine/page.ans"}},
                 .arguments = {"data/status.dat", "group/page"},
                 .report = kAccessErrorAtAnsi},
        // In a sticky directory only an entry's owner may rename it.
        // Unless the sticky directory belongs to a third account.
        TreeCase{.name = "AccountsLinkInAThirdAccountsStickyDirectory",
                 .directories = {{.path = "shared", .owner = Who::kThird, .mode = 01777}},
                 .links = {{.path = "shared/PAGE.ANS", .target = "BBS/mine/page.ans"}},
                 .arguments = {"data/status.dat", "shared/page"},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "AccountsLinkInASharedStickyDirectory",
                 .directories = {{.path = "shared", .owner = Who::kRoot, .mode = 01777}},
                 .links = {{.path = "shared/PAGE.ANS", .target = "BBS/mine/page.ans"}},
                 .arguments = {"data/status.dat", "shared/page"},
                 .notice = "mine/page.ans"},
        // A link on the way to the target of root's own link is judged too.
        TreeCase{.name = "RootsLinkThroughTheAccountsPlantedDirectoryLink",
                 .links = {{.path = "text/dir", .target = "OUT"},
                           {.path = "root/PAGE.ANS",
                            .target = "../text/dir/SECRET",
                            .owner = Who::kRoot}},
                 .arguments = {"data/status.dat", "root/page"},
                 .report = kAccessErrorAtAnsi},
        // --- Root's links ---
        // The account may rename root's link within its own directories
        // (mv data/host.lnk text/PAGE.ANS), so it could have put it there.
        TreeCase{.name = "RootsLinkRenamedIntoTheAccountsDirectory",
                 .links = {{.path = "text/PAGE.ANS", .target = "OUT/SECRET", .owner = Who::kRoot}},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "RootsRelativeLinkRenamedIntoTheAccountsDirectory",
                 .links = {{.path = "text/page.bbs",
                            .target = "../../root-only/SECRET",
                            .owner = Who::kRoot}},
                 .report = expected::Report(75, "0040:0010")},
        TreeCase{.name = "RootsLinkInTheAccountsDirectory",
                 .remove = {"text"},
                 .links = {{.path = "text", .target = "OUT", .owner = Who::kRoot}},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "RootsLinkInRootsOwnDirectory",
                 .links = {kRootsDirectoryLink},
                 .arguments = {"data/status.dat", "root/text/page"},
                 .outside = kNoticesAndSecret},
        // Nothing is created through a link: the missing target stays missing.
        TreeCase{.name = "RootsDanglingLinkAsANotice",
                 .links = {{.path = "root/PAGE.ANS", .target = "OUT/NOLOGIN", .owner = Who::kRoot}},
                 .arguments = {"data/status.dat", "root/page"},
                 .report = expected::Report(53, "0030:0010")},
        TreeCase{.name = "RootsLinkToItselfAsANotice",
                 .links = {{.path = "root/PAGE.ANS", .target = "PAGE.ANS", .owner = Who::kRoot}},
                 .arguments = {"data/status.dat", "root/page"},
                 .report = expected::Report(76, "0030:0010")},
        TreeCase{.name = "ChainOfFiveOfTheRunnersLinksToTheStatusFile",
                 .links = {{.path = "root/l5", .target = "../data/status.dat", .owner = Who::kRoot},
                           {.path = "root/l4", .target = "l5", .owner = Who::kRoot},
                           {.path = "root/l3", .target = "l4", .owner = Who::kRoot},
                           {.path = "root/l2", .target = "l3", .owner = Who::kRoot},
                           {.path = "root/l1", .target = "l2", .owner = Who::kRoot}},
                 .arguments = {"root/l1", "text/page"},
                 .notice = "text/PAGE.ANS"},
        // The kernel's limit of links, 40, holds for links followed on descriptors too.
        TreeCase{.name = "ChainOfFortyOfTheRunnersLinksToTheStatusFile",
                 .links = ChainOfRootsLinks(40),
                 .arguments = {"root/l1", "text/page"},
                 .notice = "text/PAGE.ANS"},
        TreeCase{.name = "ChainOfFortyOneOfTheRunnersLinksToTheStatusFile",
                 .links = ChainOfRootsLinks(41),
                 .arguments = {"root/l1", "text/page"},
                 .report = expected::Report(76, "0020:0010")},
        // Root's links are trusted by every runner.
        TreeCase{.name = "AccountsRunThroughRootsLink",
                 .links = {{.path = "root/status.lnk",
                            .target = "../data/status.dat",
                            .owner = Who::kRoot}},
                 .runner = Who::kAccount,
                 .arguments = {"root/status.lnk", "text/page"},
                 .notice = "text/PAGE.ANS"},
        // A walk of eight directories in a link's target holds only two
        // descriptors at a time.
        TreeCase{.name = "LinkThroughEightDirectoriesUnderEightDescriptors",
                 .directories = {{.path = "root/a"},
                                 {.path = "root/a/b"},
                                 {.path = "root/a/b/c"},
                                 {.path = "root/a/b/c/d"},
                                 {.path = "root/a/b/c/d/e"},
                                 {.path = "root/a/b/c/d/e/f"},
                                 {.path = "root/a/b/c/d/e/f/g"},
                                 {.path = "root/a/b/c/d/e/f/g/h"}},
                 .links = {{.path = "root/a/b/c/d/e/f/g/h/status.dat",
                            .target = "BBS/data/status.dat",
                            .owner = Who::kRoot},
                           {.path = "root/status.dat",
                            .target = "a/b/c/d/e/f/g/h/status.dat",
                            .owner = Who::kRoot}},
                 .descriptor_limit = 8,
                 .arguments = {"root/status.dat", "text/page"},
                 .notice = "text/PAGE.ANS"},
        // The look at another account's link's target is given back before
        // the target is opened: the account's link to its own status record
        // is read under six descriptors (the look, then the file, and the
        // directory that holds them, beside the standard three).
        TreeCase{.name = "AccountsLinkToItsOwnStatusUnderSixDescriptors",
                 .links = {{.path = "data/status.lnk", .target = "status.dat"}},
                 .descriptor_limit = 6,
                 .arguments = {"data/status.lnk", "text/page"},
                 .notice = "text/PAGE.ANS"},
        // A set-user-ID copy of the program runs as its owner: the account's
        // link is then the run's own, whatever the real user.
        TreeCase{.name = "SetUserIdCopyTrustsItsEffectiveUsersLink",
                 .links = {{.path = "data/motd.lnk", .target = "SYS/status.dat"}},
                 .set_user_id = true,
                 .arguments = {"data/motd.lnk", "text/page"},
                 .notice = "text/PAGE.ANS"},
        // Out of descriptors is "Too many files" at a notice (at the status
        // file, as any answer without a DOS meaning, "File not found").
        TreeCase{.name = "OutOfDescriptorsOnALinksWay",
                 .links = {kRootsDirectoryLink},
                 .descriptor_limit = 5,
                 .arguments = {"data/status.dat", "root/text/page"},
                 .report = expected::Report(67, "0030:0010")},
        // The account's link decided by what it leads to: the look at its
        // target runs out.
        TreeCase{.name = "OutOfDescriptorsAtALinksTarget",
                 .links = {{.path = "text/PAGE.ANS", .target = "../mine/page.ans"}},
                 .descriptor_limit = 5,
                 .report = expected::Report(67, "0030:0010")},
        TreeCase{.name = "OutOfMemoryAtALinksTarget",
                 .links = {{.path = "text/PAGE.ANS", .target = "../mine/page.ans"}},
                 .no_memory_in = "BBS/mine",
                 .report = expected::Report(67, "0030:0010")},
        // --- openat2 refused: every path walked, links decided as ever ---
        TreeCase{.name = "Openat2RefusedByAFilter",
                 .links = {kRootsDirectoryLink},
                 .openat2 = "EPERM",
                 .arguments = {"data/status.dat", "root/text/page"},
                 .outside = kNoticesAndSecret},
        TreeCase{.name = "Openat2WithAStructureTooBig",
                 .links = {kRootsDirectoryLink},
                 .openat2 = "E2BIG",
                 .arguments = {"data/status.dat", "root/text/page"},
                 .outside = kNoticesAndSecret},
        TreeCase{.name = "Openat2WithUnknownFlags",
                 .links = {kRootsDirectoryLink},
                 .openat2 = "EINVAL",
                 .arguments = {"data/status.dat", "root/text/page"},
                 .outside = kNoticesAndSecret},
        TreeCase{.name = "Openat2Missing",
                 .links = {kRootsDirectoryLink},
                 .openat2 = "ENOSYS",
                 .arguments = {"data/status.dat", "root/text/page"},
                 .outside = kNoticesAndSecret},
        TreeCase{.name = "Openat2RefusedWithAPlantedLink",
                 .links = {{.path = "text/PAGE.ANS", .target = "OUT/SECRET"}},
                 .openat2 = "EPERM",
                 .report = kAccessErrorAtAnsi},
        TreeCase{
            .name = "Openat2RefusedWithoutLinks", .openat2 = "EPERM", .notice = "text/PAGE.ANS"},
        // The walk holds the directory of each step beside the next only.
        TreeCase{.name = "Openat2RefusedOnSevenDirectoriesUnderEightDescriptors",
                 .directories = {{.path = "text/a", .owner = Who::kAccount},
                                 {.path = "text/a/b", .owner = Who::kAccount},
                                 {.path = "text/a/b/c", .owner = Who::kAccount},
                                 {.path = "text/a/b/c/d", .owner = Who::kAccount},
                                 {.path = "text/a/b/c/d/e", .owner = Who::kAccount},
                                 {.path = "text/a/b/c/d/e/f", .owner = Who::kAccount}},
                 .descriptor_limit = 8,
                 .openat2 = "EPERM",
                 .arguments = {"data/status.dat", "text/a/b/c/d/e/f/page"},
                 .notice = "text/a/b/c/d/e/f/PAGE.ANS"},
        // --- What could hold the run ---
        TreeCase{.name = "AccountsFullFifoAsANotice",
                 .planted = Planted::kFullFifo,
                 .planted_at = "text/PAGE.ANS",
                 .report = kAccessErrorAtAnsi},
        // Root's FIFO, which nothing writes, could hold another account's run.
        TreeCase{.name = "RootsFifoAsTheStatusFileOfTheAccountsRun",
                 .planted = Planted::kRootsFifo,
                 .planted_at = "root/status.dat",
                 .runner = Who::kAccount,
                 .arguments = {"root/status.dat", "text/page"},
                 .report = kAccessErrorAtStatus},
        TreeCase{.name = "AccountsHeldFifoAsTheStatusFile",
                 .remove = {"data/status.dat"},
                 .planted = Planted::kHeldFifo,
                 .planted_at = "data/status.dat",
                 .report = kAccessErrorAtStatus},
        TreeCase{.name = "AccountsSocketAsANotice",
                 .planted = Planted::kAccountsSocket,
                 .planted_at = "text/PAGE.ANS",
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "AccountsLinkToItsOwnTerminal",
                 .planted = Planted::kAccountsTerminal,
                 .planted_at = "text/PAGE.ANS",
                 .report = kAccessErrorAtAnsi},
        // --- Hard links ---
        TreeCase{.name = "RootsFileHardLinkedAsANotice",
                 .planted = Planted::kRootsHardLink,
                 .planted_at = "text/PAGE.ANS",
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "AccountsOwnFileHardLinkedAsANotice",
                 .planted = Planted::kAccountsHardLink,
                 .planted_at = "text/PAGE.ANS",
                 .notice = "mine/page.ans"},
        // Root's directory that the account may write: a second name there
        // may be the account's, whoever owns the file.
        TreeCase{.name = "RootsFileLinkedIntoRootsSharedNodeDirectory",
                 .directories = {{.path = "node", .mode = 02775, .group = Who::kAccount}},
                 .planted = Planted::kLn,
                 .planted_at = "node/PAGE.ANS",
                 .linked = "SYS/shadow",
                 .arguments = {"data/status.dat", "node/page"},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "RootsFileLinkedIntoRootsStickyDirectory",
                 .directories = {{.path = "node", .mode = 01777}},
                 .planted = Planted::kLn,
                 .planted_at = "node/PAGE.ANS",
                 .linked = "SYS/shadow",
                 .arguments = {"data/status.dat", "node/page"},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "RootsFileLinkedIntoRootsGroupStickyDirectory",
                 .directories = {{.path = "node", .mode = 01775, .group = Who::kAccount}},
                 .planted = Planted::kLn,
                 .planted_at = "node/PAGE.ANS",
                 .linked = "SYS/shadow",
                 .arguments = {"data/status.dat", "node/page"},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "RootsFileLinkedIntoRootsDirectoryWithAnAcl",
                 .directories = {{.path = "node", .account_by_acl = true}},
                 .planted = Planted::kLn,
                 .planted_at = "node/PAGE.ANS",
                 .linked = "SYS/shadow",
                 .arguments = {"data/status.dat", "node/page"},
                 .report = kAccessErrorAtAnsi},
        // A sticky bit stops renames of others' entries, not new names.
        TreeCase{.name = "RootsLinkLinkedIntoRootsStickyDirectory",
                 .directories = {{.path = "node", .mode = 01777}},
                 .planted = Planted::kLn,
                 .planted_at = "node/PAGE.ANS",
                 .linked = "SYS/lnk",
                 .arguments = {"data/status.dat", "node/page"},
                 .report = kAccessErrorAtAnsi},
        // Root's hard links between root's own directories are trusted.
        TreeCase{.name = "RootsFileLinkedByRootIntoRootsDirectory",
                 .planted = Planted::kLn,
                 .planted_at = "root/PAGE.ANS",
                 .linked = "SYS/motd",
                 .arguments = {"data/status.dat", "root/page"},
                 .notice = "SYS/motd"},
        // A status record is only read: one may be kept under each node's name.
        TreeCase{.name = "RootsFileLinkedAsTheStatusFile",
                 .remove = {"data/status.dat"},
                 .planted = Planted::kLn,
                 .planted_at = "data/status.dat",
                 .linked = "SYS/status.dat",
                 .notice = "text/PAGE.ANS"},
        // --- Devices reached by a path ---
        TreeCase{.name = "RootsBlockDeviceLinkedAsANotice",
                 .planted = Planted::kLn,
                 .planted_at = "text/PAGE.ANS",
                 .linked = "SYS/disk",
                 .report = kAccessErrorAtAnsi},
        // A block device is neither a notice nor the status file, whoever owns it.
        TreeCase{.name = "RootsBlockDeviceAsANotice",
                 .planted = Planted::kRootsBlockDevice,
                 .planted_at = "root/PAGE.ANS",
                 .arguments = {"data/status.dat", "root/page"},
                 .report = kAccessErrorAtAnsi},
        TreeCase{.name = "RootsBlockDeviceAsTheStatusFile",
                 .planted = Planted::kRootsBlockDevice,
                 .planted_at = "root/status.dat",
                 .arguments = {"root/status.dat", "text/page"},
                 .report = kAccessErrorAtStatus},
        // Judged before it is opened: a device's open acts on it (a serial
        // line raises its signals, a tape rewinds).
        TreeCase{.name = "RootsCharacterDeviceLinkedAsANotice",
                 .planted = Planted::kLn,
                 .planted_at = "text/PAGE.ANS",
                 .linked = "SYS/null",
                 .report = kAccessErrorAtAnsi,
                 .no_device_opened = true},
        TreeCase{.name = "RootsCharacterDeviceLinkedIntoRootsSharedNodeDirectory",
                 .directories = {{.path = "node", .mode = 02775, .group = Who::kAccount}},
                 .planted = Planted::kLn,
                 .planted_at = "node/PAGE.ANS",
                 .linked = "SYS/null",
                 .arguments = {"data/status.dat", "node/page"},
                 .report = kAccessErrorAtAnsi,
                 .no_device_opened = true},
        // --- The modes of new notices: the umask decides ---
        TreeCase{.name = "NoticesCreatedUnderUmask022", .umask = "022", .notice_mode = 0644},
        TreeCase{.name = "NoticesCreatedUnderUmask002", .umask = "002", .notice_mode = 0664}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

}  // namespace
