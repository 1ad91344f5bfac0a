// GONGWISE.COM under DOSBox, and the same cases through the Linux program.
//
// Each case gets a fresh directory mounted as drive C:, with the program's
// directory as D: and a directory for the results as E:; a case may add a
// freshly formatted floppy image as A:. DOSBox runs one batch file,
// D:\RUN.BAT: it sets DOS up as the case asks (the version, the memory
// left, the break setting, the screen), has the probe (tests/dos/
// scrprobe.asm) write down the screen, the cursor, the break setting and
// the program's memory block, runs the program with its standard output
// redirected to E:\OUT.TXT or on the screen, writes E:\ZERO.TXT only when
// the error level is 0, has the probe write down the state again and ends
// DOSBox. Afterwards the standard output or the screen, every file under
// C: (and A:) and the state after the run are compared with the case.
//
// DOSBox runs headless (SDL's dummy video and audio drivers, no sound
// devices), but for the few cases that need a key: those run it in a
// window on an X server of their own (Xvfb) and type the keys with
// xdotool.
//
// The Linux program runs the same case on a copy of the same files, with
// the command tail split into arguments at its blanks. Where the two
// hosts differ by design, the case says so and gives the Linux outcome.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <thread>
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

// The start-up messages: on a line of their own between two line ends.
std::string StartUpMessage(const std::string& message) { return "\r\n" + message + "\r\n"; }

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

std::string WithFlag(std::string bytes, char at_115, char at_116) {
  bytes[114] = at_115;
  bytes[115] = at_116;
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

// The memory block DOSBox 0.74-3 gives a program started from RUN.BAT,
// with the settings below (memsize=4), in paragraphs of 16 bytes: 40557
// (633.7 KB), as the probe measures it. LOADFIX -N allocates N KB, 64 * N
// paragraphs, at the low end of that block, and 66 paragraphs more stay
// below the program (where LOADFIX's own program ran), so the block left
// is 40557 - 64 * N - 66 paragraphs:
//   N = 611: 40557 - 39104 - 66 = 1387 paragraphs, 21.7 KB
//   N = 561: 40557 - 35904 - 66 = 4587 paragraphs, 71.7 KB
// The 66 paragraphs vary by one or two with the environment. The probe
// measures the block in every such case, so a DOSBox that counts
// otherwise fails the case's set-up instead of judging the program on a
// block of another size.
constexpr int kFreeParagraphs = 40557;
constexpr int kBelowLoadfix = 66;
constexpr int kLoadfixSlack = 8;
constexpr int BlockLeftByLoadfix(int kb) { return kFreeParagraphs - 64 * kb - kBelowLoadfix; }

// Where a case's DOS stands before the run, beyond its files. The
// defaults: DOS 5.0, all conventional memory free, break checking off,
// standard output redirected to E:\OUT.TXT, no drive A:.
struct DosSetting {
  const char* version = nullptr;  // VER SET's words: "2 0" is DOS 2.0
  int loadfix_kb = 0;             // LOADFIX -N before the run
  bool break_on = false;
  // From 1: the probe paints the screen and puts the cursor at this row
  // and column, and the program's standard output is the console; its
  // standard input is NUL unless console_input. 0: standard output
  // redirected.
  int console_row = 0;
  int console_column = 0;
  bool console_input = false;
  bool floppy = false;  // A: a fresh 1.44 MB FAT image; its files are "A:/NAME"
};

struct DosCase {
  const char* name;
  std::vector<std::string> directories = {};  // made under C: first
  Files files = {};                           // under C: before the run
  std::string tail = {};                      // the command tail as typed
  // Standard output of the run, which the console cases find on the screen.
  std::string output = {};
  Files written = {};                  // files the run creates or replaces
  std::string current_directory = {};  // of C:, '/' between parts
  std::vector<std::string> read_only = {};
  // The tail names C:\ itself: on Linux C:\ is the root of the file
  // system, so the Linux run names the case's directory there instead.
  bool absolute = false;
  LinuxDifference linux_difference = {};
  DosSetting dos = {};
};

void PrintTo(const DosCase& c, std::ostream* out) { *out << c.name; }

const std::string kStatus = "STATUS.DAT";
const std::string kOldLong = std::string(1000, 'o') + "\r\n";
const std::string kDeep = "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567/D1234567";

constexpr char kRunsOnLinux[] =
    "the DOS version and the program's memory block are DOS's; the Linux program runs as always";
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
      {.name = "FlagOneOneIsOff",
       .files = {{kStatus, WithFlag(Record(118, true), '\x01', '\x01')}},
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOff)},
      // The DOS version: below 2.10 the start-up message, before any file.
      {.name = "Dos10Refused",
       .files = on,
       .tail = "status.dat page",
       .output = StartUpMessage("Requires DOS 2.10 or later"),
       .written = {},
       .linux_difference = {kRunsOnLinux, "", Notices("PAGE", kOn)},
       .dos = {.version = "1 0"}},
      {.name = "Dos20Refused",
       .files = on,
       .tail = "status.dat page",
       .output = StartUpMessage("Requires DOS 2.10 or later"),
       .written = {},
       .linux_difference = {kRunsOnLinux, "", Notices("PAGE", kOn)},
       .dos = {.version = "2 0"}},
      {.name = "Dos210Runs",
       .files = on,
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn),
       .dos = {.version = "2 10"}},
      {.name = "Dos330Runs",
       .files = on,
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn),
       .dos = {.version = "3 30"}},
      // The memory block (BlockLeftByLoadfix): too small for the program's
      // data and stack, and more than its one segment.
      {.name = "BlockOf22KbTooSmall",
       .files = on,
       .tail = "status.dat page",
       .output = StartUpMessage("Out of memory"),
       .written = {},
       .linux_difference = {kRunsOnLinux, "", Notices("PAGE", kOn)},
       .dos = {.loadfix_kb = 611}},
      {.name = "BlockOf71KbRuns",
       .files = on,
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn),
       .dos = {.loadfix_kb = 561}},
      // Break checking on before the run is on after it, on either end.
      {.name = "BreakOnStaysOn",
       .files = on,
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn),
       .dos = {.break_on = true}},
      {.name = "BreakOnStaysOnAfterAReport",
       .files = {},
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .written = {},
       .dos = {.break_on = true}},
      // Standard output on the screen, standard input NUL (so no prompt).
      {.name = "ReportOnTheScreen",
       .files = {},
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .written = {},
       .dos = {.console_row = 10, .console_column = 41}},
      {.name = "ReportOnRow24ScrollsRows1To24",
       .files = {},
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .written = {},
       .dos = {.console_row = 24, .console_column = 5}},
      {.name = "ComplaintWrapsAtColumn80",
       .files = on,
       .tail = "",
       .output = kFirstComplaint,
       .written = {},
       .dos = {.console_row = 23, .console_column = 41}},
      // The complaint's 68 characters fill row 23 from column 13 exactly:
      // its line end moves down one row, not two.
      {.name = "ComplaintFillsTheRowExactly",
       .files = on,
       .tail = "",
       .output = kFirstComplaint,
       .written = {},
       .dos = {.console_row = 23, .console_column = 13}},
      {.name = "NormalRunLeavesTheScreen",
       .files = on,
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn),
       .dos = {.console_row = 10, .console_column = 41}},
      // A FAT disk keeps the attributes of a create, which a mounted
      // folder does not.
      {.name = "NoticesOnAFloppy",
       .files = on,
       .tail = "status.dat a:page",
       .output = "",
       .written = {{"A:/PAGE.ANS", AnsiNotice(kOn)}, {"A:/PAGE.BBS", PlainNotice(kOn)}},
       .linux_difference = {"A: is a DOS drive; on Linux the drive is C: alone",
                            Report(68, "0030:0010"),
                            {}},
       .dos = {.floppy = true}},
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
autolock=false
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

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kTextRows = 24;  // the console text's area: rows 1 to 24
constexpr char kConsoleAttribute = '\x07';

// The text screen: character and attribute of each cell, row by row, and
// the cursor, both counted from 0.
struct Screen {
  std::string cells;
  int row = 0;
  int column = 0;
  bool operator==(const Screen&) const = default;
};

// What the probe writes down (SCRPROBE D).
struct MachineState {
  bool taken = false;  // the probe's file was there and whole
  Screen screen;
  int break_setting = 0;
  int block_paragraphs = 0;
  bool key_waiting = false;
};

MachineState ReadMachineState(const std::string& path) {
  MachineState state;
  if (!testing_support::FileExists(path)) return state;
  const std::string bytes = ReadFile(path);
  constexpr std::size_t kCells = std::size_t{2} * kColumns * kRows;
  if (bytes.size() != kCells + 6) return state;
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  state.taken = true;
  state.screen.cells = bytes.substr(0, kCells);
  state.screen.row = byte(kCells);
  state.screen.column = byte(kCells + 1);
  state.break_setting = byte(kCells + 2);
  state.block_paragraphs = byte(kCells + 3) | byte(kCells + 4) << 8;
  state.key_waiting = byte(kCells + 5) != 0;
  return state;
}

// The screen after console text is shown from the cursor on: each
// character at the cursor in attribute 07, the cursor moved on; a
// character with no column left goes to column 1 of the next row; a line
// end moves the cursor to column 1 of the next row; moving on from row 24
// scrolls rows 1 to 24 up by one, the new row 24 blank in attribute 07.
// Row 25 is never touched.
Screen Shown(Screen screen, const std::string& text) {
  auto cell = [&](int row, int column) {
    return 2 * (static_cast<std::size_t>(row) * kColumns + static_cast<std::size_t>(column));
  };
  auto next_row = [&] {
    screen.column = 0;
    if (screen.row < kTextRows - 1) {
      ++screen.row;
      return;
    }
    screen.cells.replace(cell(0, 0), cell(kTextRows - 1, 0),
                         screen.cells.substr(cell(1, 0), cell(kTextRows - 1, 0)));
    for (int column = 0; column < kColumns; ++column) {
      screen.cells[cell(kTextRows - 1, column)] = ' ';
      screen.cells[cell(kTextRows - 1, column) + 1] = kConsoleAttribute;
    }
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\r\n") == 0) {
      next_row();
      ++at;
      continue;
    }
    if (screen.column == kColumns) next_row();
    screen.cells[cell(screen.row, screen.column)] = text[at];
    screen.cells[cell(screen.row, screen.column) + 1] = kConsoleAttribute;
    ++screen.column;
  }
  return screen;
}

std::string Row(const Screen& screen, int row) {
  const std::size_t length = std::size_t{2} * kColumns;
  return screen.cells.substr(length * static_cast<std::size_t>(row), length);
}

// The rows where the two screens differ, their characters and attributes.
std::string ScreenDifference(const Screen& shown, const Screen& expected) {
  std::string text;
  auto show_row = [&](const char* which, const std::string& row) {
    std::string characters;
    std::string attributes;
    for (std::size_t at = 0; at + 1 < row.size(); at += 2) {
      const unsigned char c = static_cast<unsigned char>(row[at]);
      characters += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
      char hex[3];
      static_cast<void>(
          std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(row[at + 1])));
      attributes += hex;
    }
    text += std::string("\n    ") + which + " " + characters + "\n      attributes " + attributes;
  };
  for (int row = 0; row < kRows; ++row) {
    if (shown.cells.size() != expected.cells.size()) break;
    if (Row(shown, row) == Row(expected, row)) continue;
    text += "\n  row " + std::to_string(row + 1) + ":";
    show_row("shown    ", Row(shown, row));
    show_row("should be", Row(expected, row));
  }
  if (shown.row != expected.row || shown.column != expected.column) {
    text += "\n  cursor at row " + std::to_string(shown.row + 1) + ", column " +
            std::to_string(shown.column + 1) + ", should be at row " +
            std::to_string(expected.row + 1) + ", column " + std::to_string(expected.column + 1);
  }
  return text;
}

// The batch that DOSBox runs (see the top of this file). With keys to be
// typed ahead, it writes E:\READY.TXT and has the probe wait until that
// many keys stand in the keyboard buffer, before the program starts.
std::string Batch(const DosCase& c, std::size_t typed_ahead) {
  const DosSetting& dos = c.dos;
  std::string lines = "@echo off\r\n";
  auto line = [&](const std::string& text) { lines += text + "\r\n"; };
  if (dos.version != nullptr) line(std::string("ver set ") + dos.version + " > nul");
  if (dos.loadfix_kb > 0) line("loadfix -" + std::to_string(dos.loadfix_kb) + " > nul");
  if (dos.break_on) line("d:\\scrprobe b");
  if (dos.console_row > 0) {
    line("d:\\scrprobe p " + std::to_string(dos.console_row) + " " +
         std::to_string(dos.console_column));
  }
  line("d:\\scrprobe d e:\\before.bin");
  if (typed_ahead > 0) {
    line("echo ready> e:\\ready.txt");
    line("d:\\scrprobe w " + std::to_string(typed_ahead));
  }
  line("c:");
  if (!c.current_directory.empty()) line("cd \\" + DosPath(c.current_directory));
  std::string run = "d:\\gongwise.com " + c.tail;
  if (dos.console_row == 0) {
    run += " > e:\\out.txt";
  } else if (!dos.console_input) {
    run += " < nul";
  }
  line(run);
  line("if not errorlevel 1 echo zero> e:\\zero.txt");
  line("d:\\scrprobe d e:\\after.bin");
  line("exit");
  return lines;
}

struct Outcome {
  std::string output = {};
  Files files = {};
  std::map<std::string, std::string> attributes = {};  // of the files on A:, as mattrib shows them
  MachineState before = {};
  MachineState after = {};
  std::string trouble = {};  // how the run itself went wrong, empty when it did not
};

testing_support::RunResult RunTool(const std::vector<std::string>& arguments) {
  testing_support::RunOptions options;
  options.program = GONGWISE_MTOOLS;
  options.environment = {"MTOOLS_SKIP_CHECK=1"};
  return testing_support::RunProgram(arguments, options);
}

std::string TroubleOf(const std::string& what, const testing_support::RunResult& run) {
  if (run.exited && run.exit_code == 0) return "";
  return what + ": " + testing_support::Describe(run) + "; " + run.standard_error;
}

// A: as a fresh floppy image, made with mformat.
std::string MakeFloppy(const std::string& image) {
  std::string trouble =
      TroubleOf("mformat", RunTool({"-c", "mformat", "-C", "-f", "1440", "-i", image, "::"}));
  chmod(image.c_str(), 0666);
  return trouble;
}

// The files on the floppy image and their attributes, read with mtools.
std::string ReadFloppy(const std::string& image, const std::string& copies, Outcome& outcome) {
  const testing_support::RunResult listing = RunTool({"-c", "mdir", "-b", "-i", image, "::"});
  if (!listing.exited || listing.exit_code != 0) {
    // mdir fails on an empty disk.
    return listing.standard_error.find("No such file") != std::string::npos
               ? ""
               : TroubleOf("mdir", listing);
  }
  mkdir(copies.c_str(), 0700);
  for (const std::string& name : testing_support::SplitAt(listing.standard_output, '\n')) {
    if (name.rfind("::/", 0) != 0 || name.back() == '/') continue;
    const std::string path = "A:/" + name.substr(3);
    const std::string copy = PathIn(copies, name.substr(3));
    std::string trouble =
        TroubleOf("mcopy", RunTool({"-c", "mcopy", "-n", "-i", image, name, copy}));
    const testing_support::RunResult attributes = RunTool({"-c", "mattrib", "-i", image, name});
    if (trouble.empty()) trouble = TroubleOf("mattrib", attributes);
    if (!trouble.empty()) return trouble;
    outcome.files[path] = ReadFile(copy);
    std::string letters =
        attributes.standard_output.substr(0, attributes.standard_output.find("::"));
    letters.erase(std::remove(letters.begin(), letters.end(), ' '), letters.end());
    outcome.attributes[path] = letters;
  }
  return "";
}

// An X server of the test's own, on the first display number from 50 on
// that no other server holds. Anyone may connect (-ac): DOSBox may run as
// another user.
class XServer {
 public:
  XServer() {
    for (int number = 50 + static_cast<int>(getpid() % 100); number < 400; ++number) {
      testing_support::RunOptions options;
      options.program = GONGWISE_XVFB;
      options.standard_output_file = "/dev/null";
      options.standard_error_file = "/dev/null";
      const std::string display = ":" + std::to_string(number);
      pid_ = testing_support::StartProgram(
          {display, "-ac", "-nolisten", "tcp", "-screen", "0", "800x600x24"}, options);
      if (WaitUntilServing(number)) {
        display_ = display;
        return;
      }
      Stop();
    }
  }
  ~XServer() { Stop(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }  // empty: no server

 private:
  // True once the server's lock file names it and it takes connections
  // on its socket (a socket file may be left from an earlier server);
  // false when it ended (the display was taken) or took too long.
  bool WaitUntilServing(int number) const {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int tries = 0; tries < 200; ++tries) {
      siginfo_t info = {};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_) {
        return false;
      }
      if (std::strtol(ReadFile(lock).c_str(), nullptr, 10) == static_cast<long>(pid_) &&
          TakesConnections(socket_path)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  static bool TakesConnections(const std::string& socket_path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof address.sun_path) return false;
    socket_path.copy(address.sun_path, socket_path.size());
    const int socket_descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_descriptor < 0) return false;
    const bool connected = connect(socket_descriptor, reinterpret_cast<const sockaddr*>(&address),
                                   sizeof address) == 0;
    close(socket_descriptor);
    return connected;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    testing_support::WaitForChild(pid_, 5000);  // kills it when it takes longer
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string display_;
};

// DOSBox, started for a case; killed with its process group when it is
// still running at the end.
struct DosboxRun {
  DosboxRun() = default;
  DosboxRun(const DosboxRun&) = delete;
  DosboxRun& operator=(const DosboxRun&) = delete;
  ~DosboxRun() {
    if (pid > 0) testing_support::WaitForChild(pid, 0);
  }
  bool Running() const {
    siginfo_t info = {};
    return pid > 0 &&
           waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  testing_support::Ending Finish(int timeout_seconds) {
    const testing_support::Ending ending =
        testing_support::WaitForChild(pid, timeout_seconds * 1000);
    pid = -1;
    return ending;
  }
  pid_t pid = -1;
  std::string trouble;  // of the set-up, before DOSBox started
};

// Prepares the case's directory and starts DOSBox on it: headless, or in
// a window on the display given.
void StartDosbox(const DosCase& c, const TempDir& dir, const std::string& display,
                 std::size_t typed_ahead, DosboxRun& run) {
  const std::string drive_c = dir.File("c");
  const std::string results = dir.File("e");
  // The programs and the batch are copied into the case's directory:
  // DOSBox may run as another user, who need not reach the build tree.
  const std::string program_drive = dir.File("d");
  MakeCaseFiles(c, drive_c);
  mkdir(results.c_str(), 0777);
  chmod(results.c_str(), 0777);
  mkdir(program_drive.c_str(), 0755);
  WriteFile(PathIn(program_drive, "GONGWISE.COM"), ReadFile(GONGWISE_DOS_PROGRAM));
  WriteFile(PathIn(program_drive, "SCRPROBE.COM"), ReadFile(GONGWISE_DOS_PROBE));
  WriteFile(PathIn(program_drive, "RUN.BAT"), Batch(c, typed_ahead));
  for (const char* name : {"GONGWISE.COM", "SCRPROBE.COM", "RUN.BAT"}) {
    chmod(PathIn(program_drive, name).c_str(), 0644);
  }
  chmod(dir.path().c_str(), 0777);
  WriteFile(dir.File("dosbox.conf"), kDosboxSettings);
  std::vector<std::string> arguments = {"-conf", dir.File("dosbox.conf"),
                                        "-c",    "mount c \"" + drive_c + "\"",
                                        "-c",    "mount d \"" + program_drive + "\"",
                                        "-c",    "mount e \"" + results + "\""};
  if (c.dos.floppy) {
    run.trouble = MakeFloppy(dir.File("a.img"));
    if (!run.trouble.empty()) return;
    arguments.insert(arguments.end(), {"-c", "imgmount a \"" + dir.File("a.img") + "\" -t floppy"});
  }
  arguments.insert(arguments.end(), {"-c", "d:\\run.bat"});
  testing_support::RunOptions options;
  options.program = GONGWISE_DOSBOX;
  // A host file without write permission is read-only to DOSBox only when
  // DOSBox cannot write it anyway: root could, so root hands DOSBox to an
  // unprivileged user.
  if (geteuid() == 0) {
    options.wrapper = {GONGWISE_SETPRIV, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  }
  // DOSBox keeps a settings file under HOME: one of the case's own.
  options.environment = {"SDL_AUDIODRIVER=dummy", "HOME=" + dir.path()};
  if (display.empty()) {
    options.environment.emplace_back("SDL_VIDEODRIVER=dummy");
  } else {
    options.environment.insert(options.environment.end(),
                               {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display});
  }
  options.standard_output_file = dir.File("dosbox.log");
  options.standard_error_file = dir.File("dosbox.err");
  run.pid = testing_support::StartProgram(arguments, options);
}

// What the DOSBox run left: the outcome of the case.
Outcome CollectDosOutcome(const DosCase& c, const TempDir& dir,
                          const testing_support::Ending& ending) {
  const std::string results = dir.File("e");
  Outcome outcome;
  outcome.before = ReadMachineState(PathIn(results, "BEFORE.BIN"));
  outcome.after = ReadMachineState(PathIn(results, "AFTER.BIN"));
  const bool redirected = c.dos.console_row == 0;
  if (!ending.exited || ending.exit_code != 0) {
    outcome.trouble = "DOSBox: " + testing_support::Describe(ending) + "; " +
                      ReadFile(dir.File("dosbox.log")) + ReadFile(dir.File("dosbox.err"));
  } else if (!outcome.before.taken || !outcome.after.taken) {
    outcome.trouble = "the probe did not write the state down: " + ReadFile(dir.File("dosbox.log"));
  } else if (redirected && !testing_support::FileExists(PathIn(results, "OUT.TXT"))) {
    outcome.trouble = "the program did not run: " + ReadFile(dir.File("dosbox.log"));
  } else if (ReadFile(PathIn(results, "ZERO.TXT")).rfind("zero", 0) != 0) {
    outcome.trouble = "the error level was not 0";
  } else if (c.dos.loadfix_kb > 0 &&
             std::abs(outcome.before.block_paragraphs - BlockLeftByLoadfix(c.dos.loadfix_kb)) >
                 kLoadfixSlack) {
    outcome.trouble = "LOADFIX -" + std::to_string(c.dos.loadfix_kb) + " left a block of " +
                      std::to_string(outcome.before.block_paragraphs) + " paragraphs, not about " +
                      std::to_string(BlockLeftByLoadfix(c.dos.loadfix_kb));
  } else if (c.dos.break_on && outcome.before.break_setting != 1) {
    outcome.trouble = "break checking was not on before the run";
  }
  if (testing_support::FileExists(PathIn(results, "OUT.TXT"))) {
    outcome.output = ReadFile(PathIn(results, "OUT.TXT"));
  }
  ListFiles(dir.File("c"), "", outcome.files);
  if (c.dos.floppy) {
    const std::string trouble = ReadFloppy(dir.File("a.img"), dir.File("a"), outcome);
    if (outcome.trouble.empty()) outcome.trouble = trouble;
  }
  return outcome;
}

Outcome RunUnderDosbox(const DosCase& c, const TempDir& dir) {
  DosboxRun run;
  StartDosbox(c, dir, "", 0, run);
  if (!run.trouble.empty()) return Outcome{.trouble = run.trouble};
  return CollectDosOutcome(c, dir, run.Finish(kTimeoutSeconds));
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

// What the DOS run leaves besides its files: its output on the screen or
// in E:\OUT.TXT, and the machine as the program found it.
void ExpectDosOutcome(const DosCase& c, const Outcome& outcome) {
  const Files expected = ExpectedFiles(c.files, c.written);
  const bool redirected = c.dos.console_row == 0;
  ExpectOutcome("DOS", outcome, redirected ? c.output : "", expected);
  if (!outcome.before.taken || !outcome.after.taken) return;
  const Screen& before = outcome.before.screen;
  const Screen& after = outcome.after.screen;
  if (redirected) {
    EXPECT_TRUE(after == before) << "DOS: the screen changed with standard output redirected:"
                                 << ScreenDifference(after, before);
  } else {
    EXPECT_TRUE(Row(after, kRows - 1) == Row(before, kRows - 1)) << "DOS: row 25 was written";
    const Screen expected_screen = Shown(before, c.output);
    EXPECT_TRUE(after == expected_screen)
        << "DOS: the screen after the run differs:" << ScreenDifference(after, expected_screen);
  }
  EXPECT_EQ(outcome.after.break_setting, outcome.before.break_setting)
      << "DOS: the break setting after the run";
  EXPECT_FALSE(outcome.after.key_waiting) << "DOS: a key is left for the next program";
  for (const auto& [name, attributes] : outcome.attributes) {
    EXPECT_TRUE(attributes.find_first_of("RHS") == std::string::npos)
        << "DOS: " << name << " has the attributes " << attributes;
  }
}

class DosTableTest : public ::testing::TestWithParam<DosCase> {};

TEST_P(DosTableTest, UnderDosboxAndOnLinux) {
  const DosCase& c = GetParam();
  TempDir dir;
  ExpectDosOutcome(c, RunUnderDosbox(c, dir));

  const Outcome on_linux = RunOnLinux(c, dir);
  const LinuxDifference& difference = c.linux_difference;
  if (difference.reason == nullptr) {
    ExpectOutcome("Linux", on_linux, c.output, ExpectedFiles(c.files, c.written));
  } else {
    std::cout << "host difference, " << c.name << ": " << difference.reason << "\n";
    ExpectOutcome("Linux", on_linux, difference.output, ExpectedFiles(c.files, difference.written));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosTableTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The pause prompt with both standard handles on the console: DOSBox in a
// window, the keys typed into it by xdotool. The plain notice is
// read-only, so the run writes the ANSI notice, fails at the plain one and
// shows the report and the prompt.
struct KeyCase {
  const char* name;
  std::string typed_ahead;  // typed before the program starts (xdotool type)
  std::string key;          // the key that ends the prompt (xdotool key)
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

std::vector<KeyCase> KeyCases() {
  return {
      // An extended key comes as 00 and its code: both are taken.
      {"ExtendedKeyEndsThePrompt", "", "F1"},
      // Break checking is off: Ctrl-C is a key like any other.
      {"CtrlCEndsThePrompt", "", "ctrl+c"},
      {"KeysTypedAheadAreDropped", "abc", "x"},
  };
}

DosCase PromptCase() {
  return {.name = "Prompt",
          .files = {{kStatus, Record(118, true)}, {"PAGE.BBS", kOldLong}},
          .tail = "status.dat page",
          .output = Report(75, "0040:0010") + expected::kPausePrompt + expected::kLineEnd,
          .written = {{"PAGE.ANS", AnsiNotice(kOn)}},
          .read_only = {"PAGE.BBS"},
          .dos = {.console_row = 10, .console_column = 41, .console_input = true}};
}

// Waits until the file holds the bytes, or the time is up.
bool WaitForFile(const std::string& path, const std::string& bytes, int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (testing_support::FileExists(path) && ReadFile(path) == bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// xdotool on the display: finds DOSBox's window (waiting for it), gives
// it the keyboard, then types into it through the X server's test
// extension, as a keyboard would (keys sent to a window named in the
// command come as synthetic events, which SDL may ignore).
std::string Xdotool(const std::string& display, const std::vector<std::string>& command) {
  testing_support::RunOptions options;
  options.program = GONGWISE_XDOTOOL;
  options.environment = {"DISPLAY=" + display};
  options.timeout_seconds = kTimeoutSeconds;
  std::string trouble = TroubleOf(
      "xdotool", testing_support::RunProgram({"search", "--sync", "--onlyvisible", "--name",
                                              "^DOSBox", "windowfocus", "--sync", "%1"},
                                             options));
  if (!trouble.empty()) return trouble;
  return TroubleOf("xdotool", testing_support::RunProgram(command, options));
}

// True when DOSBox ended within two seconds because it could not open
// the display; it has then been waited for.
bool EndsForWantOfTheDisplay(DosboxRun& run, const TempDir& dir) {
  for (int tries = 0; tries < 40 && run.Running(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (run.Running()) return false;
  const std::string log = ReadFile(dir.File("dosbox.log")) + ReadFile(dir.File("dosbox.err"));
  if (log.find("Couldn't open X11 display") == std::string::npos) return false;
  run.Finish(0);
  return true;
}

class DosKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DosKeyTest, InADosboxWindow) {
  if (std::string(GONGWISE_XVFB).empty() || std::string(GONGWISE_XDOTOOL).empty()) {
    GTEST_SKIP() << "Xvfb and xdotool are needed to type keys into DOSBox";
  }
  const KeyCase& key_case = GetParam();
  const DosCase c = PromptCase();
  const XServer server;
  ASSERT_NE(server.display(), "") << "Xvfb did not start";
  TempDir dir;
  DosboxRun run;
  // Now and then DOSBox finds a new server not ready for it although the
  // server takes connections, and ends at once ("Couldn't open X11
  // display"); it is started again then, at most twice.
  for (int attempt = 0;; ++attempt) {
    StartDosbox(c, dir, server.display(), key_case.typed_ahead.size(), run);
    ASSERT_EQ(run.trouble, "");
    if (attempt == 2 || !EndsForWantOfTheDisplay(run, dir)) break;
  }
  const std::string results = dir.File("e");
  if (!key_case.typed_ahead.empty()) {
    ASSERT_TRUE(WaitForFile(PathIn(results, "READY.TXT"), "ready\r\n", kTimeoutSeconds))
        << "the batch did not come to the keys typed ahead: " << ReadFile(dir.File("dosbox.log"))
        << ReadFile(dir.File("dosbox.err"));
    ASSERT_EQ(Xdotool(server.display(), {"type", "--delay", "100", key_case.typed_ahead}), "");
  }
  // The ANSI notice is whole once the run is on its way to the prompt;
  // a while later the program still waits there.
  ASSERT_TRUE(WaitForFile(PathIn(dir.File("c"), "PAGE.ANS"), AnsiNotice(kOn), kTimeoutSeconds))
      << "the program did not write the ANSI notice; DOSBox " << (run.Running() ? "runs" : "ended")
      << ": " << ReadFile(dir.File("dosbox.log")) << ReadFile(dir.File("dosbox.err"));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const bool ended = !run.Running();
  EXPECT_FALSE(ended) << "DOSBox ended before a key was pressed";
  EXPECT_FALSE(testing_support::FileExists(PathIn(results, "ZERO.TXT")))
      << "the program ended before a key was pressed";
  if (!ended) {
    ASSERT_EQ(Xdotool(server.display(), {"key", key_case.key}), "");
  }
  ExpectDosOutcome(c, CollectDosOutcome(c, dir, run.Finish(kTimeoutSeconds)));
}

INSTANTIATE_TEST_SUITE_P(Keys, DosKeyTest, ::testing::ValuesIn(KeyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
