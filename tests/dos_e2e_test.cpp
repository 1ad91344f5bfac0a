// GONGWISE.COM under DOSBox, and the same cases through the Linux program.
//
// Each case gets a fresh directory mounted as drive C:, with the program's
// directory as D: and a directory for the results as E:. DOSBox runs
// headless (SDL's dummy video and audio drivers, no sound devices) with
// the commands given by -c: the program with its standard output
// redirected to E:\OUT.TXT, then a line that writes E:\ZERO.TXT only when
// the error level is 0, then exit. Afterwards the standard output and
// every file under C: are compared byte for byte with the case.
//
// The Linux program runs the same case on a copy of the same files, with
// the command tail split into arguments at its blanks. Where the two
// hosts differ by design, the case says so and gives the Linux outcome.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "test_support.h"

namespace {

using expected::AnsiNotice;
using expected::PlainNotice;
using expected::Report;
using testing_support::PathIn;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using Files = std::map<std::string, std::string>;  // path under C: ('/' between parts) -> bytes

constexpr int kTimeoutSeconds = 60;

const std::string kOn = expected::kBellOnMessage;
const std::string kOff = expected::kBellOffMessage;
const std::string kFirstComplaint =
    expected::ConsoleLine("Must specify both files for processing, separated by a single space!");
const std::string kSecondComplaint =
    expected::ConsoleLine("No extension may be specified for the second filename!");

// A status record of the length with the page-bell flag at 115-116 as
// given, and 'S' elsewhere.
std::string Record(std::size_t length, bool bell_on) {
  std::string bytes(length, 'S');
  if (length >= 115) bytes[114] = '\x00';
  if (length >= 116) bytes[115] = bell_on ? '\x01' : '\x00';
  return bytes;
}

std::string WithEndByteAt(std::string bytes, std::size_t position) {
  bytes[position - 1] = '\x1A';
  return bytes;
}

Files Notices(const std::string& base, const std::string& message) {
  return {{base + ".ANS", AnsiNotice(message)}, {base + ".BBS", PlainNotice(message)}};
}

// How the Linux program's run of a case differs from the DOS run, when it
// does by design (the README's host notes).
struct LinuxDifference {
  const char* reason = nullptr;  // none: the same outcome as on DOS
  std::string output;
  Files written;
};

struct DosCase {
  const char* name;
  std::vector<std::string> directories;  // made under C: first
  Files files;                           // under C: before the run
  std::string tail;                      // the command tail as typed
  std::string output;                    // standard output of the run
  Files written;                         // files the run creates or replaces
  std::string current_directory = "";    // of C:, '/' between parts
  std::vector<std::string> read_only = {};
  // The tail names C:\ itself: on Linux C:\ is the root of the file
  // system, so the Linux run names the case's directory there instead.
  bool absolute = false;
  LinuxDifference linux_difference = {};
};

void PrintTo(const DosCase& c, std::ostream* out) { *out << c.name; }

const std::string kStatus = "STATUS.DAT";
const std::string kOldLong = std::string(1000, 'o') + "\r\n";
const std::string kDeep = "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567/D1234567";

std::vector<DosCase> Cases() {
  const Files on = {{kStatus, Record(116, true)}};
  return {
      {"BellOn116", {}, on, "status.dat page", "", Notices("PAGE", kOn)},
      {"BellOff116",
       {},
       {{kStatus, Record(116, false)}},
       "status.dat page",
       "",
       Notices("PAGE", kOff)},
      {"Record115",
       {},
       {{kStatus, Record(115, true)}},
       "status.dat page",
       "",
       Notices("PAGE", kOff)},
      {"Record118",
       {},
       {{kStatus, Record(118, true)}},
       "status.dat page",
       "",
       Notices("PAGE", kOn)},
      {"EndByteInFirst114",
       {},
       {{kStatus, WithEndByteAt(Record(118, true), 60)}},
       "status.dat page",
       "",
       Notices("PAGE", kOff)},
      {"EmptyStatusFile", {}, {{kStatus, ""}}, "status.dat page", "", Notices("PAGE", kOff)},
      {"LongerOldNoticesReplacedWhole",
       {},
       {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}, {"PAGE.BBS", kOldLong}},
       "status.dat page",
       "",
       Notices("PAGE", kOn)},
      {"LowerCaseNamesTyped",
       {"bbs"},
       {{"bbs/status.dat", Record(118, true)}, {"bbs/page.ans", kOldLong}},
       "bbs\\status.dat bbs\\page",
       "",
       {{"bbs/page.ans", AnsiNotice(kOn)}, {"bbs/PAGE.BBS", PlainNotice(kOn)}}},
      {"AbsoluteNames",
       {"BBS", "BBS/TXT"},
       {{"BBS/STATUS.DAT", Record(118, true)}},
       "C:\\BBS\\STATUS.DAT C:\\BBS\\TXT\\PAGE",
       "",
       Notices("BBS/TXT/PAGE", kOn),
       "",
       {},
       true},
      {"NoNames", {}, on, "", kFirstComplaint, {}},
      {"OneName", {}, on, "status.dat", kFirstComplaint, {}},
      {"ExtensionOnNoticeBase", {}, on, "status.dat page.txt", kSecondComplaint, {}},
      {"MissingStatusFile", {}, {}, "missing.dat page", Report(53, "0020:0010"), {}},
      {"MissingDirectory", {}, on, "status.dat nodir\\page", Report(76, "0030:0010"), {}},
      {"NoticeBaseEndsInSeparator", {"TXT"}, on, "status.dat txt\\", Report(64, "0030:0010"), {}},
      {"DirectoryAsStatusFile", {"BBS"}, {}, "bbs page", Report(75, "0020:0010"), {}},
      {"ReadOnlyNotice",
       {},
       {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
       "status.dat page",
       Report(75, "0030:0010"),
       {},
       "",
       {"PAGE.ANS"}},
      {"WildcardInStatusName", {}, on, "stat*.dat page", Report(64, "0020:0010"), {}},
      {"NinthCharacterOfNoticeBase", {}, on, "status.dat abcdefghi", Report(64, "0030:0010"), {}},
      {"ExtensionOverThreeCharacters", {}, on, "status.data page", "", Notices("PAGE", kOn)},
      {"SecondPoint", {}, on, "status.dat.x page", Report(64, "0020:0010"), {}},
      {"ParentAboveTheRoot", {}, on, "\\..\\status.dat page", Report(64, "0020:0010"), {}},
      {"ResolvedNameOver128",
       {"D1234567", "D1234567/D1234567", "D1234567/D1234567/D1234567",
        "D1234567/D1234567/D1234567/D1234567", "D1234567/D1234567/D1234567/D1234567/D1234567",
        "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567", kDeep},
       {{kDeep + "/" + kStatus, Record(118, true)}},
       "status.dat abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh",
       Report(64, "0030:0010"),
       {},
       kDeep},
      {"RelativeNameOnAMissingDrive", {}, on, "status.dat q:page", Report(68, "0030:0010"), {}},
      {"AbsoluteNameOnAMissingDrive", {}, on, "status.dat q:\\page", Report(76, "0030:0010"), {}},
      {"NulAsStatusFile", {}, {}, "nul page", "", Notices("PAGE", kOff)},
      {"NulAsNoticeBase", {}, on, "status.dat nul", "", {}},
  };
}

// Every file under the directory, by its path below it.
void ListFiles(const std::string& root, const std::string& below, Files& files) {
  const std::string directory = below.empty() ? root : PathIn(root, below);
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = below.empty() ? name : below + "/" + name;
    struct stat status = {};
    if (stat(PathIn(root, path).c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      ListFiles(root, path, files);
    } else {
      files[path] = ReadFile(PathIn(root, path));
    }
  }
  closedir(listing);
}

// The case's directories and files under root. DOSBox runs as another
// user when the tests run as root (see RunUnderDosbox), so they are open
// to every user, but for the read-only files.
void MakeCaseFiles(const DosCase& c, const std::string& root) {
  mkdir(root.c_str(), 0777);
  chmod(root.c_str(), 0777);
  for (const std::string& d : c.directories) {
    mkdir(PathIn(root, d).c_str(), 0777);
    chmod(PathIn(root, d).c_str(), 0777);
  }
  for (const auto& [name, bytes] : c.files) {
    WriteFile(PathIn(root, name), bytes);
    chmod(PathIn(root, name).c_str(), 0666);
  }
  for (const std::string& name : c.read_only) chmod(PathIn(root, name).c_str(), 0444);
}

Files ExpectedFiles(const Files& before, const Files& written) {
  Files after = before;
  for (const auto& [name, bytes] : written) after[name] = bytes;
  return after;
}

std::string DosPath(const std::string& path) {
  std::string dos = path;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

constexpr char kDosboxSettings[] = R"([sdl]
output=surface
[dosbox]
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[ipx]
ipx=false
)";

struct Outcome {
  std::string output;
  Files files;
  std::string trouble;  // how the run itself went wrong, empty when it did not
};

Outcome RunUnderDosbox(const DosCase& c, const TempDir& dir) {
  const std::string drive_c = dir.File("c");
  const std::string results = dir.File("e");
  // The program is copied into the case's directory: DOSBox may run as
  // another user, who need not reach the build tree.
  const std::string program_drive = dir.File("d");
  MakeCaseFiles(c, drive_c);
  mkdir(results.c_str(), 0777);
  chmod(results.c_str(), 0777);
  mkdir(program_drive.c_str(), 0755);
  WriteFile(PathIn(program_drive, "GONGWISE.COM"), ReadFile(GONGWISE_DOS_PROGRAM));
  chmod(PathIn(program_drive, "GONGWISE.COM").c_str(), 0644);
  chmod(dir.path().c_str(), 0777);
  WriteFile(dir.File("dosbox.conf"), kDosboxSettings);
  testing_support::RunOptions options;
  options.program = GONGWISE_DOSBOX;
  // A host file without write permission is read-only to DOSBox only when
  // DOSBox cannot write it anyway: root could, so root hands DOSBox to an
  // unprivileged user.
  if (geteuid() == 0) {
    options.wrapper = {GONGWISE_SETPRIV, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  }
  std::vector<std::string> arguments = {"-conf", dir.File("dosbox.conf"),
                                        "-c",    "mount c \"" + drive_c + "\"",
                                        "-c",    "mount d \"" + program_drive + "\"",
                                        "-c",    "mount e \"" + results + "\"",
                                        "-c",    "c:"};
  if (!c.current_directory.empty()) {
    arguments.insert(arguments.end(), {"-c", "cd \\" + DosPath(c.current_directory)});
  }
  arguments.insert(arguments.end(), {"-c", "d:\\gongwise.com " + c.tail + " > e:\\out.txt", "-c",
                                     "if not errorlevel 1 echo zero> e:\\zero.txt", "-c", "exit"});
  // DOSBox keeps a settings file under HOME: one of the case's own.
  options.environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + dir.path()};
  options.standard_output_file = dir.File("dosbox.log");
  options.standard_error_file = dir.File("dosbox.err");
  options.timeout_seconds = kTimeoutSeconds;
  const testing_support::RunResult ending = testing_support::RunProgram(arguments, options);
  Outcome outcome;
  if (!ending.exited || ending.exit_code != 0) {
    outcome.trouble = "DOSBox: " + testing_support::Describe(ending) + "; " +
                      ReadFile(dir.File("dosbox.log")) + ReadFile(dir.File("dosbox.err"));
  } else if (!testing_support::FileExists(PathIn(results, "OUT.TXT"))) {
    outcome.trouble = "the program did not run: " + ReadFile(dir.File("dosbox.log"));
  } else if (ReadFile(PathIn(results, "ZERO.TXT")).rfind("zero", 0) != 0) {
    outcome.trouble = "the error level was not 0";
  }
  if (testing_support::FileExists(PathIn(results, "OUT.TXT"))) {
    outcome.output = ReadFile(PathIn(results, "OUT.TXT"));
  }
  ListFiles(drive_c, "", outcome.files);
  return outcome;
}

std::vector<std::string> Arguments(const std::string& tail) {
  return testing_support::SplitAt(tail, ' ');
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A name of eight characters under /tmp that leads to the directory, so
// that an absolute name can reach it within the eight-plus-three rules.
struct ShortLink {
  explicit ShortLink(const std::string& target) {
    char pattern[] = "/tmp/GWXXXXXX";
    if (mkdtemp(pattern) != nullptr && rmdir(pattern) == 0 &&
        symlink(target.c_str(), pattern) == 0) {
      path = pattern;
    }
  }
  ~ShortLink() {
    if (!path.empty()) unlink(path.c_str());
  }
  ShortLink(const ShortLink&) = delete;
  ShortLink& operator=(const ShortLink&) = delete;
  std::string path;
};

Outcome RunOnLinux(const DosCase& c, const TempDir& dir) {
  const std::string drive_c = dir.File("linux");
  MakeCaseFiles(c, drive_c);
  const ShortLink link(drive_c);
  const std::string tail =
      c.absolute ? Replaced(c.tail, "C:\\", "C:" + DosPath(link.path) + "\\") : c.tail;
  testing_support::RunOptions options;
  options.program = GONGWISE_LINUX_PROGRAM;
  options.working_directory =
      c.current_directory.empty() ? drive_c : PathIn(drive_c, c.current_directory);
  options.timeout_seconds = kTimeoutSeconds;
  const testing_support::RunResult run = testing_support::RunProgram(Arguments(tail), options);
  Outcome outcome;
  if (!run.exited || run.exit_code != 0) outcome.trouble = testing_support::Describe(run);
  outcome.output = run.standard_output;
  ListFiles(drive_c, "", outcome.files);
  return outcome;
}

std::string Listing(const Files& files) {
  std::string text;
  for (const auto& [name, bytes] : files) {
    text += "\n  " + name + " (" + std::to_string(bytes.size()) + " bytes)";
  }
  return text;
}

void ExpectOutcome(const char* host, const Outcome& outcome, const std::string& output,
                   const Files& files) {
  EXPECT_EQ(outcome.trouble, "") << host;
  EXPECT_EQ(outcome.output, output) << host << ": standard output";
  EXPECT_TRUE(outcome.files == files)
      << host << ": the files under C: are" << Listing(outcome.files) << "\nand should be"
      << Listing(files);
}

class DosTableTest : public ::testing::TestWithParam<DosCase> {};

TEST_P(DosTableTest, UnderDosboxAndOnLinux) {
  const DosCase& c = GetParam();
  TempDir dir;
  const Files expected = ExpectedFiles(c.files, c.written);
  ExpectOutcome("DOS", RunUnderDosbox(c, dir), c.output, expected);

  const Outcome on_linux = RunOnLinux(c, dir);
  const LinuxDifference& difference = c.linux_difference;
  if (difference.reason == nullptr) {
    ExpectOutcome("Linux", on_linux, c.output, expected);
  } else {
    std::cout << "host difference, " << c.name << ": " << difference.reason << "\n";
    ExpectOutcome("Linux", on_linux, difference.output, ExpectedFiles(c.files, difference.written));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosTableTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
