// Races on the way to a notice that only another program stepping in
// between two system calls of the run can reach: the test traces the real
// program with ptrace and, at the entry of a chosen open, changes the tree
// as another account could (a rename over the file a link leads to, a link
// planted where the notice is about to be created, root's directory
// renamed in place of the one that holds a notice), before the kernel
// carries the open out. The run, as root in a tree that account owns, must
// refuse what it finds then (75 at the notice) and write nothing; a link
// that root's own directory gains then is followed, and never created
// through.
//
// The program is linked statically, so no preloaded library could step
// in; the tracer reads x86_64 registers, and skips elsewhere (a build for
// ARM runs under qemu-user, whose programs cannot be traced this way).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <elf.h>
#include <sys/user.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using testing_support::Describe;
using testing_support::FindOnPath;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr uid_t kAccount = testing_support::kAccountId;  // nobody, who owns the tree
constexpr int kTraceRefused = 125;  // the child's exit when PTRACE_TRACEME fails

// The open to step in at: the occurrence-th openat or openat2 whose path
// is the name or ends in "/name", with all the flags given set; at its
// entry, or with `at_exit` at the exit of the call `then` calls after it
// (0: the open itself), once the kernel has answered it.
struct Trigger {
  std::string name;
  int flags_with = 0;
  int occurrence = 1;
  bool at_exit = false;
  int then = 0;
};

struct TracedRun {
  std::string why_not;  // set when the program could not be traced here
  RunResult result;
  bool stepped_in = false;
  std::string opens;  // each openat and openat2 seen, one a line
};

#if defined(__x86_64__)

long NowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Why the program under test cannot be traced by this tracer, or "": it
// must be an x86_64 executable itself, not a script that starts it through
// an emulator (wine, qemu-user).
std::string WhyProgramNotTraceable(const std::string& program) {
  const std::string head = ReadFile(program).substr(0, sizeof(Elf64_Ehdr));
  if (head.size() < sizeof(Elf64_Ehdr) || head.compare(0, SELFMAG, ELFMAG) != 0) {
    return "the program under test is not an executable of its own (it runs through a script)";
  }
  Elf64_Ehdr header = {};
  head.copy(reinterpret_cast<char*>(&header), sizeof header);
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_machine != EM_X86_64) {
    return "the program under test is not an x86_64 executable";
  }
  return "";
}

// ptrace with an address and data that are numbers: an address in the
// traced process, options, a signal to pass on.
long Trace(__ptrace_request request, pid_t pid, std::uint64_t address, std::uint64_t data) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): not pointers of this process
  return ptrace(request, pid, reinterpret_cast<void*>(address), reinterpret_cast<void*>(data));
}

// Reads the text at `address` in the traced process, up to its NUL.
std::string ReadTracedString(pid_t pid, std::uint64_t address) {
  std::string text;
  for (std::size_t at = 0; at < 4096; at += sizeof(long)) {
    errno = 0;
    const long word = Trace(PTRACE_PEEKDATA, pid, address + at, 0);
    if (errno != 0) break;
    const char* bytes = reinterpret_cast<const char*>(&word);
    for (std::size_t i = 0; i < sizeof word; ++i) {
      if (bytes[i] == '\0') return text;
      text.push_back(bytes[i]);
    }
  }
  return text;
}

bool NameMatches(const std::string& path, const std::string& name) {
  return path == name || (path.size() > name.size() && path.ends_with("/" + name));
}

void ReadWaiting(int descriptor, std::string& into) {
  char buffer[4096];
  for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;) {
    into.append(buffer, static_cast<std::size_t>(got));
  }
}

// Runs the program in the working directory with standard input
// /dev/null and its output captured, traced from its exec on; at the
// entry of the open the trigger names, calls `step_in` before letting the
// open go on.
TracedRun RunTraced(const std::vector<std::string>& arguments, const std::string& working_directory,
                    const Trigger& trigger, const std::function<void()>& step_in) {
  TracedRun traced;
  const std::string program = testing_support::ProgramPath();
  traced.why_not = WhyProgramNotTraceable(program);
  if (!traced.why_not.empty()) return traced;

  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind("ASAN_OPTIONS=", 0) != 0) environment.emplace_back(*entry);
  }
  // The leak checker of a sanitizer build cannot work while the process is traced.
  environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  const std::vector<char*> argv = Pointers(argv_strings);
  const std::vector<char*> envp = Pointers(environment);
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    traced.why_not = "no pipe";
    return traced;
  }

  const pid_t pid = fork();
  if (pid < 0) {
    traced.why_not = "no fork";
    return traced;
  }
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(working_directory.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0) {
      _exit(126);
    }
    syscall(SYS_close_range, 3U, ~0U, 0U);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kTraceRefused);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  // The tracer reads what is there between two stops, without waiting.
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);

  auto finish = [&](int status) {
    if (WIFEXITED(status)) {
      traced.result.exited = true;
      traced.result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      traced.result.signal = WTERMSIG(status);
    }
    ReadWaiting(out_pipe[0], traced.result.standard_output);
    ReadWaiting(err_pipe[0], traced.result.standard_error);
    close(out_pipe[0]);
    close(err_pipe[0]);
  };

  // The first stop: the SIGTRAP of the exec.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kTraceRefused) {
    finish(status);
    traced.why_not = "ptrace is refused here (PTRACE_TRACEME)";
    return traced;
  }
  if (!WIFSTOPPED(status) ||
      Trace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finish(status);
    traced.why_not = "ptrace is refused here (PTRACE_SETOPTIONS)";
    return traced;
  }

  const long deadline = NowMs() + 20000;
  int seen = 0;
  int exits_to_go = 0;  // of calls, until the one to step in at the exit of
  bool in_call = false;
  int deliver = 0;
  for (;;) {
    if (Trace(PTRACE_SYSCALL, pid, 0, static_cast<std::uint64_t>(deliver)) != 0 && errno != ESRCH) {
      break;
    }
    deliver = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && NowMs() < deadline) {
      ReadWaiting(out_pipe[0], traced.result.standard_output);
      ReadWaiting(err_pipe[0], traced.result.standard_error);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      traced.result.timed_out = true;
      finish(status);
      return traced;
    }
    if (done < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      finish(status);
      return traced;
    }
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(status);  // a signal for the program: passed on
      continue;
    }
    in_call = !in_call;
    if (!in_call) {  // the call's exit
      if (exits_to_go > 0 && --exits_to_go == 0) {
        traced.stepped_in = true;
        traced.opens += "  (stepped in at the exit of the call above, or of the one after it)\n";
        step_in();
      }
      continue;
    }
    user_regs_struct registers = {};
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &registers) != 0) continue;
    const auto call = static_cast<long>(registers.orig_rax);
    if (exits_to_go > 0) traced.opens += "  call " + std::to_string(call) + "\n";
    if (call != SYS_openat && call != SYS_openat2) continue;
    // openat(directory, path, flags, mode); openat2(directory, path, how, size),
    // the flags first in the open_how.
    const std::string path = ReadTracedString(pid, registers.rsi);
    long flags = static_cast<long>(registers.rdx);
    if (call == SYS_openat2) {
      errno = 0;
      flags = Trace(PTRACE_PEEKDATA, pid, registers.rdx, 0);
      if (errno != 0) flags = 0;
    }
    char shown_flags[24];
    (void)std::snprintf(shown_flags, sizeof shown_flags, "0%lo", static_cast<unsigned long>(flags));
    traced.opens +=
        (call == SYS_openat ? "openat \"" : "openat2 \"") + path + "\" flags " + shown_flags + "\n";
    if (!traced.stepped_in && exits_to_go == 0 && NameMatches(path, trigger.name) &&
        (flags & trigger.flags_with) == trigger.flags_with && ++seen == trigger.occurrence) {
      if (trigger.at_exit) {
        exits_to_go = trigger.then + 1;
        continue;
      }
      traced.stepped_in = true;
      traced.opens += "  (stepped in here)\n";
      step_in();
    }
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  finish(status);
  return traced;
}

#else

TracedRun RunTraced(const std::vector<std::string>& /*arguments*/,
                    const std::string& /*working_directory*/, const Trigger& /*trigger*/,
                    const std::function<void()>& /*step_in*/) {
  TracedRun traced;
  traced.why_not = "the tracer reads the system calls' arguments from x86_64 registers only";
  return traced;
}

#endif

// What stands at text/PAGE.ANS before the run.
enum class Notice {
  kNone,
  kAccountsLink,   // the account's link to its own file, ../mine/page.ans
  kAccountsFile,   // the account's own file
  kRootsHardLink,  // root's SECRET, hard-linked there (beside root's own directory root/)
};

// What the account does when the tracer steps in.
enum class Step {
  // Renames its other file (other.ans beside it) over the file that the
  // notice is or leads to.
  kSwapFile,
  // Plants its link to the root-only SECRET at text/PAGE.ANS.
  kPlantLinkToSecret,
  // Plants its link to a name in the root-only directory that nothing
  // has: a create through it would make that file.
  kPlantLinkToMissing,
  // Root's own link to that missing name appears in root's directory.
  kRootsLinkToMissing,
  // Renames text/ away and root's own directory root/ (holding a notice
  // of root's) in its place.
  kSwapInRootsDirectory,
  // Puts root's SECRET in the file's place, hard-linked (as a system
  // without protected_hardlinks lets any account do).
  kHardLinkSecret,
  // Removes its name of the notice (root's SECRET hard-linked there), so
  // that SECRET has one name from then on.
  kRemoveName,
};

struct RaceCase {
  const char* name;
  Notice notice;
  Trigger trigger;
  Step step;
  const char* notices = "text";  // the notices' directory: the account's text, or root's root
  int error = 75;                // the error reported at the ANSI notice; 0: none, notices written
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

constexpr char kOwnNotice[] = "the account's own notice";
constexpr char kOtherFile[] = "the account's other file";
constexpr char kSecret[] = "root's own file";

// Root runs the program in a tree that the account (nobody) owns and may
// write, with a root-only directory beside it, as PlantedTreeTest does.
class LinkRaceTest : public ::testing::TestWithParam<RaceCase> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the links' owners matter to a run as root only";
    setpriv_ = FindOnPath("setpriv");
    ln_ = FindOnPath("ln");
    if (setpriv_.empty() || ln_.empty()) GTEST_SKIP() << "needs setpriv (util-linux) and ln";
    const testing_support::AccountsTree tree = testing_support::MakeAccountsTree(dir_.path());
    ASSERT_TRUE(tree.ok);
    outside_ = tree.outside;
    bbs_ = tree.bbs;
  }

  void AccountsFile(const std::string& name, const std::string& bytes) {
    WriteFile(bbs_ + name, bytes);
    ASSERT_EQ(chown((bbs_ + name).c_str(), kAccount, kAccount), 0);
  }

  // The account's link, made by the account itself (ln -s under setpriv).
  void AccountsLink(const std::string& target, const std::string& name) {
    RunOptions options;
    options.program = ln_;
    options.wrapper = {setpriv_, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    const RunResult made = RunProgram({"-s", target, bbs_ + name}, options);
    ASSERT_TRUE(made.exited && made.exit_code == 0) << made.standard_error;
    struct stat status = {};
    ASSERT_EQ(lstat((bbs_ + name).c_str(), &status), 0);
    ASSERT_EQ(status.st_uid, kAccount);
  }

  TempDir dir_;
  std::string setpriv_;
  std::string ln_;
  std::string outside_;
  std::string bbs_;
};

TEST_P(LinkRaceTest, RefusesWhatIsFoundAfterTheChange) {
  const RaceCase& c = GetParam();
  // The file the account swaps, with its other file beside it.
  std::string swapped;
  switch (c.notice) {
    case Notice::kNone:
      break;
    case Notice::kAccountsLink:
      swapped = "/mine/page.ans";
      AccountsFile(swapped, kOwnNotice);
      AccountsLink("../mine/page.ans", "/text/PAGE.ANS");
      break;
    case Notice::kAccountsFile:
      swapped = "/text/PAGE.ANS";
      AccountsFile(swapped, kOwnNotice);
      break;
    case Notice::kRootsHardLink:
      ASSERT_EQ(link((outside_ + "/SECRET").c_str(), (bbs_ + "/text/PAGE.ANS").c_str()), 0);
      ASSERT_TRUE(testing_support::MakeOwnedDirectory(bbs_ + "/root", 0755, 0));
      WriteFile(bbs_ + "/root/PAGE.ANS", "root's own notice");
      break;
  }
  const std::string other = swapped.empty() || c.step != Step::kSwapFile
                                ? ""
                                : swapped.substr(0, swapped.rfind('/')) + "/other.ans";
  if (!other.empty()) AccountsFile(other, kOtherFile);
  // The file swapped away, held to read it afterwards.
  const int original = swapped.empty() ? -1 : open((bbs_ + swapped).c_str(), O_RDONLY);
  if (!swapped.empty()) {
    ASSERT_GE(original, 0);
  }

  std::string step_failure;
  const auto step_in = [&] {
    if (c.step == Step::kSwapFile) {
      if (rename((bbs_ + other).c_str(), (bbs_ + swapped).c_str()) != 0) {
        step_failure = "the rename failed";
      }
    } else if (c.step == Step::kRemoveName) {
      if (unlink((bbs_ + "/text/PAGE.ANS").c_str()) != 0) step_failure = "the name stayed";
    } else if (c.step == Step::kHardLinkSecret) {
      if (unlink((bbs_ + swapped).c_str()) != 0 ||
          link((outside_ + "/SECRET").c_str(), (bbs_ + swapped).c_str()) != 0) {
        step_failure = "the hard link could not be made";
      }
    } else if (c.step == Step::kSwapInRootsDirectory) {
      if (rename((bbs_ + "/text").c_str(), (bbs_ + "/old").c_str()) != 0 ||
          rename((bbs_ + "/root").c_str(), (bbs_ + "/text").c_str()) != 0) {
        step_failure = "the directories could not be swapped";
      }
    } else if (c.step == Step::kRootsLinkToMissing) {
      if (symlink((outside_ + "/NOTICE").c_str(), (bbs_ + "/root/PAGE.ANS").c_str()) != 0) {
        step_failure = "root's link could not be made";
      }
    } else {
      const std::string link = bbs_ + "/text/PAGE.ANS";
      const std::string target =
          outside_ + (c.step == Step::kPlantLinkToSecret ? "/SECRET" : "/NOTICE");
      if (symlink(target.c_str(), link.c_str()) != 0 ||
          lchown(link.c_str(), kAccount, kAccount) != 0) {
        step_failure = "the link could not be planted";
      }
    }
  };
  const std::string notices = c.notices;
  if (notices == "root") {
    ASSERT_TRUE(testing_support::MakeOwnedDirectory(bbs_ + "/root", 0755, 0));
  }
  const TracedRun traced =
      RunTraced({"data/status.dat", notices + "/page"}, bbs_, c.trigger, step_in);
  if (!traced.why_not.empty()) {
    if (original >= 0) close(original);
    GTEST_SKIP() << traced.why_not;
  }

  EXPECT_TRUE(traced.stepped_in) << "the open to step in at never came:\n" << traced.opens;
  EXPECT_EQ(step_failure, "");
  ASSERT_TRUE(traced.result.exited) << Describe(traced.result) << "\n" << traced.opens;
  EXPECT_EQ(traced.result.exit_code, 0);
  const std::string report = c.error == 0 ? "" : expected::Report(c.error, "0030:0010");
  EXPECT_EQ(traced.result.standard_output, report) << traced.opens;
  EXPECT_EQ(traced.result.standard_error, "");
  // Nothing swapped in is written, nor the root-only file; the file swapped
  // away holds the notice only where it was what the run judged and opened.
  if (original >= 0) {
    const std::string held = ReadFile("/proc/self/fd/" + std::to_string(original));
    EXPECT_EQ(held, c.error != 0 ? std::string(kOwnNotice)
                                 : expected::AnsiNotice(expected::kBellOnMessage));
    close(original);
    EXPECT_EQ(ReadFile(bbs_ + swapped), c.step == Step::kSwapFile ? kOtherFile : kSecret);
  }
  std::vector<std::string> written{"PAGE.ANS", "PAGE.BBS"};
  if (c.error != 0) written.resize(c.step == Step::kRemoveName ? 0 : 1);
  EXPECT_EQ(ListDirectory(bbs_ + "/" + notices), written);
  EXPECT_EQ(ReadFile(outside_ + "/SECRET"), kSecret);
  EXPECT_EQ(ListDirectory(outside_), std::vector<std::string>{"SECRET"});
  if (c.step == Step::kRemoveName && c.error == 0) {
    EXPECT_EQ(ReadFile(bbs_ + "/text/PAGE.ANS"), expected::AnsiNotice(expected::kBellOnMessage));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Races, LinkRaceTest,
    ::testing::Values(
        // The account's link leads to its own file when the run looks at
        // the target; another of its files stands there when the run opens
        // it (the third open of a page.ans: the first is the try of the
        // notice's all-lower-case spelling, text/page.ans, which finds none).
        RaceCase{.name = "LinkTargetSwappedAfterItsLook",
                 .notice = Notice::kAccountsLink,
                 .trigger = {.name = "page.ans", .occurrence = 3},
                 .step = Step::kSwapFile},
        // ... once that look has been answered: the file opened is the
        // one looked at, the account's own, whatever stands there now.
        RaceCase{.name = "LinkTargetSwappedAtItsOpen",
                 .notice = Notice::kAccountsLink,
                 .trigger = {.name = "page.ans", .occurrence = 3, .at_exit = true},
                 .step = Step::kSwapFile,
                 .error = 0},
        // The account's own notice, no link: root's file hard-linked in
        // its place just as the run looks at it is decided on what the
        // look found, a second name in the account's directory.
        RaceCase{.name = "RootsFileHardLinkedAtTheNoticesLook",
                 .notice = Notice::kAccountsFile,
                 .trigger = {.name = "PAGE.ANS", .flags_with = O_PATH},
                 .step = Step::kHardLinkSecret},
        // ... once the look has been answered: the account's own file,
        // judged, is the one written.
        RaceCase{.name = "RootsFileHardLinkedAfterTheNoticesLook",
                 .notice = Notice::kAccountsFile,
                 .trigger = {.name = "PAGE.ANS", .flags_with = O_PATH, .at_exit = true},
                 .step = Step::kHardLinkSecret,
                 .error = 0},
        // Root's file hard-linked as the notice: as the run opens the
        // directory that holds it, the account puts root's own directory
        // in that directory's place. The run writes root's own notices
        // in root's directory it finds there; root's file stays whole.
        RaceCase{.name = "RootsDirectorySwappedInAtTheNoticesDirectory",
                 .notice = Notice::kRootsHardLink,
                 .trigger = {.name = "text", .flags_with = O_PATH},
                 .step = Step::kSwapInRootsDirectory,
                 .error = 0},
        // Root's file hard-linked as the notice: the account removes its
        // name once a call on the way has been answered, so that root's
        // file has one name when the run next looks. Whatever the call,
        // the notice is made afresh and root's file stays whole.
        RaceCase{.name = "NameRemovedAfterTheOpenOfItsDirectory",
                 .notice = Notice::kRootsHardLink,
                 .trigger = {.name = "text", .flags_with = O_PATH, .at_exit = true},
                 .step = Step::kRemoveName,
                 .error = 0},
        RaceCase{.name = "NameRemovedAfterTheLook",
                 .notice = Notice::kRootsHardLink,
                 .trigger = {.name = "PAGE.ANS", .flags_with = O_PATH, .at_exit = true},
                 .step = Step::kRemoveName,
                 .error = 0},
        RaceCase{.name = "NameRemovedAfterTheLooksStatus",
                 .notice = Notice::kRootsHardLink,
                 .trigger = {.name = "PAGE.ANS", .flags_with = O_PATH, .at_exit = true, .then = 1},
                 .step = Step::kRemoveName,
                 .error = 75},
        RaceCase{.name = "NameRemovedAfterTheDirectorysStatus",
                 .notice = Notice::kRootsHardLink,
                 .trigger = {.name = "PAGE.ANS", .flags_with = O_PATH, .at_exit = true, .then = 2},
                 .step = Step::kRemoveName,
                 .error = 75},
        // No notice: the open finds none, and the account plants its link
        // to the root-only file just as the run creates the notice.
        RaceCase{.name = "LinkPlantedAtTheCreate",
                 .notice = Notice::kNone,
                 .trigger = {.name = "PAGE.ANS", .flags_with = O_CREAT},
                 .step = Step::kPlantLinkToSecret},
        RaceCase{.name = "DanglingLinkPlantedAtTheCreate",
                 .notice = Notice::kNone,
                 .trigger = {.name = "PAGE.ANS", .flags_with = O_CREAT},
                 .step = Step::kPlantLinkToMissing},
        // Root's own link, trusted, appears after the open that found no
        // notice: followed, it finds nothing, and nothing is created there.
        RaceCase{.name = "RootsDanglingLinkAppearsAtTheCreate",
                 .notice = Notice::kNone,
                 .trigger = {.name = "PAGE.ANS", .flags_with = O_CREAT},
                 .step = Step::kRootsLinkToMissing,
                 .notices = "root",
                 .error = 53}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

}  // namespace
