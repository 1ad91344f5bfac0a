// GONGWISE.COM under DOSBox and under FreeDOS in qemu, and the same cases
// through the Linux program and through the Windows program under wine:
// one table of cases, one driver, each row's host differences beside it.
// make check-dos runs the first three (GONGWISE_TABLE_HOSTS "dos"), make
// check-win64 the last ("windows").
//
// DOSBox: each case gets a fresh directory mounted as drive C:, with the
// program's directory as D: and a directory for the results as E:; a case
// may add a freshly formatted diskette image as B:. DOSBox runs one batch
// file, D:\RUN.BAT.
//
// FreeDOS (tests/host/dos/freedos_machine.h): the boot diskette, copied for the
// case, is A: and holds the programs and the results; the case's files
// are on a FAT hard disk made for it, C:; B: is a second diskette drive
// when the case asks for one (fresh, write-protected, or empty).
// AUTOEXEC.BAT is the batch, CONFIG.SYS sets the version (VERSION=). The
// diskette's path comes from GONGWISE_FREEDOS_IMAGE; without it the
// FreeDOS cases are skipped, saying so.
//
// The batch, on either DOS: it sets DOS up as the case asks (the version,
// the memory block, the break setting, the text mode, the screen), has
// the probe (tests/host/dos/scrprobe.asm) write down the screen, the cursor,
// the break setting, the program's memory block and the vectors 23h and
// 24h, runs the program with its standard output redirected to OUT.TXT or
// on the screen, writes ZERO.TXT only when the error level is 0, has the
// probe write down the state again and ends the machine. Afterwards the
// standard output or the screen, every file under C: (and B:) and the
// state after the run are compared with the case.
//
// DOSBox runs headless (SDL's dummy video and audio drivers, no sound
// devices), but for the few cases that need a key: those run it in a
// window on an X server of their own (Xvfb) and type the keys with
// xdotool. FreeDOS takes its keys through qemu's monitor.
//
// The Linux program runs the same case on a copy of the same files, with
// the command tail split into arguments at its blanks. Where the hosts
// differ by design, the case says so and gives the other host's outcome.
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
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "host/dos/freedos_machine.h"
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

// How another host's run of a case differs from the one the case gives,
// when it does by design (the README's host notes).
struct HostDifference {
  const char* reason = nullptr;  // none: the same outcome
  std::string output;
  Files written;
};

// The memory block DOSBox 0.74-3 gives a program started from RUN.BAT,
// with the settings below (memsize=4), in paragraphs of 16 bytes: 40557
// (633.7 KB), as the probe measures it. LOADFIX -N allocates N KB, 64 * N
// paragraphs, at the low end of that block, and 66 paragraphs more stay
// below the program (where LOADFIX's own program ran), so the block left
// is 40557 - 64 * N - 66 paragraphs:
//   N = 601: 40557 - 38464 - 66 = 2027 paragraphs, 31.7 KB
//   N = 561: 40557 - 35904 - 66 = 4587 paragraphs, 71.7 KB
// The 66 paragraphs vary by one or two with the environment. The probe
// measures the block in every such case, so a DOSBox that counts
// otherwise fails the case's set-up instead of judging the program on a
// block of another size. FreeDOS has no LOADFIX; on both, the probe's X
// verb runs the program in a block of an exact size.
constexpr int kFreeParagraphs = 40557;
constexpr int kBelowLoadfix = 66;
constexpr int kLoadfixSlack = 8;
constexpr int BlockLeftByLoadfix(int kb) { return kFreeParagraphs - 64 * kb - kBelowLoadfix; }

using freedos::SecondDrive;

// Where a case's DOS stands before the run, beyond its files. The
// defaults: DOS 5.0 (DOSBox) or the kernel's own version (FreeDOS), all
// conventional memory free, break checking as the DOS starts (off on
// DOSBox, on on FreeDOS), standard output redirected, no drive B:.
struct DosSetting {
  const char* version = nullptr;  // VER SET's words: "2 0" is DOS 2.0 (VERSION=2.00)
  int loadfix_kb = 0;             // LOADFIX -N before the run (DOSBox only)
  // The program run by the probe in a block of the paragraphs it needs
  // (gongwise.ld) and these more.
  std::optional<int> block_beyond_need = std::nullopt;
  // The probe counts the program's requests for the extended error (59h):
  // whether there are any.
  std::optional<bool> asks_for_extended_error = std::nullopt;
  // The probe raises a critical error of a character device that is not
  // ready at the program's first write to a file or device of its own
  // (R), as neither DOS here raises one for a device.
  bool device_not_ready = false;
  bool break_on = false;
  int mode = 0;  // the probe sets this text mode first (M); 0: as the DOS starts
  // From 1: the probe paints the screen and puts the cursor at this row
  // and column, and the program's standard output is the console; its
  // standard input is NUL unless console_input. 0: standard output
  // redirected.
  int console_row = 0;
  int console_column = 0;
  bool console_input = false;
  // B: a 1.44 MB diskette drive; the case's files "B:/NAME" are on it.
  SecondDrive second = SecondDrive::kNone;
  // SHARE is loaded, then RESIDENT.COM (tests/host/dos/resident.asm) with
  // these words holds a file of C: for the rest of the run (MS-DOS only).
  const char* holder = nullptr;
};

struct DosCase {
  const char* name;
  std::vector<std::string> directories = {};  // made under C: first
  Files files = {};                           // under C: (and B:) before the run
  std::string tail = {};                      // the command tail as typed
  // Standard output of the run, which the console cases find on the screen.
  std::string output = {};
  Files written = {};                  // files the run creates or replaces
  std::string current_directory = {};  // of C:, '/' between parts
  std::vector<std::string> read_only = {};
  // The tail names C:\ itself: on Linux C:\ is the root of the file
  // system, so the Linux run names the case's directory there instead.
  bool absolute = false;
  HostDifference linux_difference = {};
  HostDifference freedos_difference = {};
  HostDifference msdos_difference = {};
  HostDifference windows_difference = {};
  // Why the case does not run there; none: it does.
  const char* not_on_dosbox = nullptr;
  const char* not_on_freedos = nullptr;
  const char* not_on_msdos = nullptr;
  const char* not_on_linux = nullptr;
  const char* not_on_windows = nullptr;
  DosSetting dos = {};
};

const std::string kStatus = "STATUS.DAT";
const std::string kOldLong = std::string(1000, 'o') + "\r\n";
const std::string kDeep = "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567/D1234567";

constexpr char kRunsOnLinux[] =
    "the DOS version and the program's memory block are DOS's; the Linux program runs as always";
// FreeCOM hands the program the blank before a redirection: "status.dat"
// comes as a second name of one blank, refused like an empty one.
constexpr char kFreeComBlank[] =
    "FreeCOM hands the program the blank before a redirection, which ends the tail";
// COMMAND.COM of MS-DOS 4.00 does the same.
constexpr char kCommandComBlank[] =
    "COMMAND.COM hands the program the blank before a redirection, which ends the tail";
constexpr char kNoLoadfix[] = "the FreeDOS diskette has no LOADFIX; the probe's blocks stand in";
constexpr char kNoLoadfixOnMsDos[] =
    "the MS-DOS diskette has no LOADFIX; the probe's blocks stand in";
constexpr char kShareOnMsDosOnly[] = "SHARE is on the MS-DOS diskette only";
constexpr char kNoShareInDosbox[] =
    "DOSBox has no SHARE: its files are shared as the host shares them";
constexpr char kNoHolderOnLinux[] =
    "the file is held by a DOS program under SHARE; the Linux program runs as always";
constexpr char kNoHolderOnWindows[] =
    "the file is held by a DOS program under SHARE; the Windows program runs as always";
constexpr char kNoDriveB[] = "B: is a DOS drive; on Linux the drive is C: alone";
constexpr char kRunsOnWindows[] =
    "the DOS version and the program's memory block are DOS's; the Windows program runs as always";
constexpr char kNoDriveBUnderWine[] = "B: is a DOS diskette drive; the wine prefix has none";
constexpr char kNoRaisedErrorOnLinux[] =
    "the probe raises the device's critical error on DOS; on Linux NUL is always ready";
constexpr char kNoRaisedErrorOnWindows[] =
    "the probe raises the device's critical error on DOS; on Windows NUL is always ready";
constexpr char kNoCriticalErrors[] =
    "DOSBox raises no critical error: its drives are always ready and writable";
// A row that runs on MS-DOS alone, whose Linux and Windows runs go as
// always: its files and notices as the row's files and the notices of the
// bell on.
DosCase ShareRow(DosCase row) {
  const Files always = Notices("PAGE", kOn);
  row.linux_difference = {kNoHolderOnLinux, "", always};
  row.windows_difference = {kNoHolderOnWindows, "", always};
  row.not_on_dosbox = kNoShareInDosbox;
  row.not_on_freedos = kShareOnMsDosOnly;
  return row;
}

std::vector<DosCase> Cases() {
  const Files on = {{kStatus, Record(116, true)}};
  return {
      {.name = "BellOn116",
       .files = on,
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn)},
      {.name = "BellOff116",
       .files = {{kStatus, Record(116, false)}},
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOff)},
      {.name = "Record115",
       .files = {{kStatus, Record(115, true)}},
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOff)},
      {.name = "Record118",
       .files = {{kStatus, Record(118, true)}},
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn)},
      {.name = "EndByteInFirst114",
       .files = {{kStatus, WithEndByteAt(Record(118, true), 60)}},
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOff)},
      {.name = "EmptyStatusFile",
       .files = {{kStatus, ""}},
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOff)},
      {.name = "LongerOldNoticesReplacedWhole",
       .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}, {"PAGE.BBS", kOldLong}},
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn)},
      {.name = "LowerCaseNamesTyped",
       .directories = {"bbs"},
       .files = {{"bbs/status.dat", Record(118, true)}, {"bbs/page.ans", kOldLong}},
       .tail = "bbs\\status.dat bbs\\page",
       .output = "",
       .written = {{"bbs/page.ans", AnsiNotice(kOn)}, {"bbs/PAGE.BBS", PlainNotice(kOn)}}},
      {.name = "AbsoluteNames",
       .directories = {"BBS", "BBS/TXT"},
       .files = {{"BBS/STATUS.DAT", Record(118, true)}},
       .tail = "C:\\BBS\\STATUS.DAT C:\\BBS\\TXT\\PAGE",
       .output = "",
       .written = Notices("BBS/TXT/PAGE", kOn),
       .absolute = true},
      {.name = "NoNames", .files = on, .tail = "", .output = kFirstComplaint, .written = {}},
      {.name = "OneName",
       .files = on,
       .tail = "status.dat",
       .output = kFirstComplaint,
       .written = {},
       .freedos_difference = {kFreeComBlank, Report(64, "0030:0010"), {}},
       .msdos_difference = {kCommandComBlank, Report(64, "0030:0010"), {}}},
      {.name = "ExtensionOnNoticeBase",
       .files = on,
       .tail = "status.dat page.txt",
       .output = kSecondComplaint,
       .written = {}},
      {.name = "MissingStatusFile",
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .written = {}},
      {.name = "MissingDirectory",
       .files = on,
       .tail = "status.dat nodir\\page",
       .output = Report(76, "0030:0010"),
       .written = {}},
      {.name = "NoticeBaseEndsInSeparator",
       .directories = {"TXT"},
       .files = on,
       .tail = "status.dat txt\\",
       .output = Report(64, "0030:0010"),
       .written = {}},
      // A last part of one blank before the extension names no file (FreeCOM
      // hands the blank before a redirection over, as this tail does).
      {.name = "NoticeBaseOfOneBlank",
       .directories = {"TXT"},
       .files = on,
       .tail = "status.dat txt\\ ",
       .output = Report(64, "0030:0010"),
       .written = {}},
      {.name = "DirectoryAsStatusFile",
       .directories = {"BBS"},
       .tail = "bbs page",
       .output = Report(75, "0020:0010"),
       .written = {}},
      {.name = "ReadOnlyNotice",
       .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
       .tail = "status.dat page",
       .output = Report(75, "0030:0010"),
       .written = {},
       .read_only = {"PAGE.ANS"}},
      {.name = "WildcardInStatusName",
       .files = on,
       .tail = "stat*.dat page",
       .output = Report(64, "0020:0010"),
       .written = {}},
      {.name = "NinthCharacterOfNoticeBase",
       .files = on,
       .tail = "status.dat abcdefghi",
       .output = Report(64, "0030:0010"),
       .written = {}},
      {.name = "ExtensionOverThreeCharacters",
       .files = on,
       .tail = "status.data page",
       .output = "",
       .written = Notices("PAGE", kOn)},
      {.name = "SecondPoint",
       .files = on,
       .tail = "status.dat.x page",
       .output = Report(64, "0020:0010"),
       .written = {}},
      {.name = "ParentAboveTheRoot",
       .files = on,
       .tail = "\\..\\status.dat page",
       .output = Report(64, "0020:0010"),
       .written = {}},
      {.name = "ResolvedNameOver128",
       .directories = {"D1234567", "D1234567/D1234567", "D1234567/D1234567/D1234567",
                       "D1234567/D1234567/D1234567/D1234567",
                       "D1234567/D1234567/D1234567/D1234567/D1234567",
                       "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567", kDeep},
       .files = {{kDeep + "/" + kStatus, Record(118, true)}},
       .tail = "status.dat abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh",
       .output = Report(64, "0030:0010"),
       .written = {},
       .current_directory = kDeep},
      {.name = "RelativeNameOnAMissingDrive",
       .files = on,
       .tail = "status.dat q:page",
       .output = Report(68, "0030:0010"),
       .written = {}},
      {.name = "AbsoluteNameOnAMissingDrive",
       .files = on,
       .tail = "status.dat q:\\page",
       .output = Report(76, "0030:0010"),
       .written = {}},
      {.name = "NulAsStatusFile",
       .tail = "nul page",
       .output = "",
       .written = Notices("PAGE", kOff)},
      {.name = "NulAsNoticeBase",
       .files = on,
       .tail = "status.dat nul",
       .output = "",
       .written = {}},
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
       .windows_difference = {kRunsOnWindows, "", Notices("PAGE", kOn)},
       .dos = {.version = "1 0"}},
      {.name = "Dos20Refused",
       .files = on,
       .tail = "status.dat page",
       .output = StartUpMessage("Requires DOS 2.10 or later"),
       .written = {},
       .linux_difference = {kRunsOnLinux, "", Notices("PAGE", kOn)},
       .windows_difference = {kRunsOnWindows, "", Notices("PAGE", kOn)},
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
      // The extended error (59h) is asked from MS-DOS 3 on only: a refused
      // open on 2.10 is judged by its answer alone.
      {.name = "ReadOnlyNoticeOnDos210",
       .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
       .tail = "status.dat page",
       .output = Report(75, "0030:0010"),
       .written = {},
       .read_only = {"PAGE.ANS"},
       .dos = {.version = "2 10", .asks_for_extended_error = false}},
      {.name = "ReadOnlyNoticeOnDos330",
       .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
       .tail = "status.dat page",
       .output = Report(75, "0030:0010"),
       .written = {},
       .read_only = {"PAGE.ANS"},
       .dos = {.version = "3 30", .asks_for_extended_error = true}},
      // The memory block (BlockLeftByLoadfix): too small for the program's
      // data and stack, and more than its one segment.
      {.name = "BlockOf32KbTooSmall",
       .files = on,
       .tail = "status.dat page",
       .output = StartUpMessage("Out of memory"),
       .written = {},
       .linux_difference = {kRunsOnLinux, "", Notices("PAGE", kOn)},
       .windows_difference = {kRunsOnWindows, "", Notices("PAGE", kOn)},
       .not_on_freedos = kNoLoadfix,
       .not_on_msdos = kNoLoadfixOnMsDos,
       .dos = {.loadfix_kb = 601}},
      {.name = "BlockOf71KbRuns",
       .files = on,
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn),
       .not_on_freedos = kNoLoadfix,
       .not_on_msdos = kNoLoadfixOnMsDos,
       .dos = {.loadfix_kb = 561}},
      // A block of exactly the need, and one paragraph less: the stack is
      // put at the block's top, so a block under 64 KiB must hold it.
      {.name = "BlockOneParagraphShort",
       .files = on,
       .tail = "status.dat page",
       .output = StartUpMessage("Out of memory"),
       .written = {},
       .linux_difference = {kRunsOnLinux, "", Notices("PAGE", kOn)},
       .windows_difference = {kRunsOnWindows, "", Notices("PAGE", kOn)},
       .dos = {.block_beyond_need = -1}},
      {.name = "BlockOfTheNeedRuns",
       .files = on,
       .tail = "status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn),
       .dos = {.block_beyond_need = 0}},
      {.name = "BlockOfTheNeedReportsAFailure",
       .files = {},
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .written = {},
       .dos = {.block_beyond_need = 0}},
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
      {.name = "NoticesOnADiskette",
       .files = on,
       .tail = "status.dat b:page",
       .output = "",
       .written = {{"B:/PAGE.ANS", AnsiNotice(kOn)}, {"B:/PAGE.BBS", PlainNotice(kOn)}},
       .linux_difference = {kNoDriveB, Report(68, "0030:0010"), {}},
       .windows_difference = {kNoDriveBUnderWine, Report(68, "0030:0010"), {}},
       .dos = {.second = SecondDrive::kDiskette}},
      // A character device that is not ready at the ANSI notice's first
      // write: the handler takes the device's attribute word from the
      // header DOS names and fails the write; a device's not ready is a
      // timeout.
      {.name = "DeviceNotReadyAtTheAnsiWrite",
       .files = on,
       .tail = "status.dat nul",
       .output = Report(24, "0030:0020"),
       .written = {},
       .linux_difference = {kNoRaisedErrorOnLinux, "", {}},
       .windows_difference = {kNoRaisedErrorOnWindows, "", {}},
       .dos = {.device_not_ready = true}},
      // Start-up messages on the console: between two line ends in the
      // text area, the last row untouched.
      {.name = "Dos20RefusedOnTheScreen",
       .files = on,
       .tail = "status.dat page",
       .output = StartUpMessage("Requires DOS 2.10 or later"),
       .written = {},
       .linux_difference = {kRunsOnLinux, "", Notices("PAGE", kOn)},
       .windows_difference = {kRunsOnWindows, "", Notices("PAGE", kOn)},
       .dos = {.version = "2 0", .console_row = 24, .console_column = 30}},
      {.name = "OutOfMemoryOnTheScreen",
       .files = on,
       .tail = "status.dat page",
       .output = StartUpMessage("Out of memory"),
       .written = {},
       .linux_difference = {kRunsOnLinux, "", Notices("PAGE", kOn)},
       .windows_difference = {kRunsOnWindows, "", Notices("PAGE", kOn)},
       .dos = {.block_beyond_need = -1, .console_row = 24, .console_column = 30}},
      // The screen in every text mode: the text area is every row but the
      // last, as wide as the mode.
      {.name = "ReportOnRow24In40Columns",
       .files = {},
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .written = {},
       .dos = {.mode = 1, .console_row = 24, .console_column = 5}},
      {.name = "ReportOnRow40Of50",
       .files = {},
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .written = {},
       .dos = {.mode = 50, .console_row = 40, .console_column = 5}},
      {.name = "ReportOnRow49Of50ScrollsRows1To49",
       .files = {},
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .written = {},
       .dos = {.mode = 50, .console_row = 49, .console_column = 5}},
      {.name = "ReportOnRow24InMode7",
       .files = {},
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .written = {},
       .dos = {.mode = 7, .console_row = 24, .console_column = 5}},
      // Real critical errors, which DOSBox never raises: a drive without a
      // diskette (general failure, 0Ch) and a write-protected diskette
      // (00h), at the opens and closes of each file. What the run leaves
      // on the diskette is compared too.
      {.name = "EmptyDriveAtTheStatusOpen",
       .files = on,
       .tail = "b:\\status.dat page",
       .output = Report(57, "0020:0010"),
       .written = {},
       .linux_difference = {kNoDriveB, Report(76, "0020:0010"), {}},
       .windows_difference = {kNoDriveBUnderWine, Report(76, "0020:0010"), {}},
       .not_on_dosbox = kNoCriticalErrors,
       .dos = {.second = SecondDrive::kEmpty}},
      {.name = "EmptyDriveAtTheStatusDirectory",
       .files = on,
       .tail = "b:status.dat page",
       .output = Report(68, "0020:0010"),
       .written = {},
       .linux_difference = {kNoDriveB, Report(68, "0020:0010"), {}},
       .windows_difference = {kNoDriveBUnderWine, Report(68, "0020:0010"), {}},
       .not_on_dosbox = kNoCriticalErrors,
       .dos = {.second = SecondDrive::kEmpty}},
      {.name = "EmptyDriveAtTheAnsiOpen",
       .files = on,
       .tail = "status.dat b:\\page",
       .output = Report(57, "0030:0010"),
       .written = {},
       .linux_difference = {kNoDriveB, Report(76, "0030:0010"), {}},
       .windows_difference = {kNoDriveBUnderWine, Report(76, "0030:0010"), {}},
       .not_on_dosbox = kNoCriticalErrors,
       .dos = {.second = SecondDrive::kEmpty}},
      {.name = "WriteProtectedStatusIsRead",
       .files = {{"B:/STATUS.DAT", Record(118, true)}},
       .tail = "b:\\status.dat page",
       .output = "",
       .written = Notices("PAGE", kOn),
       .linux_difference = {kNoDriveB, Report(76, "0020:0010"), {}},
       .windows_difference = {kNoDriveBUnderWine, Report(76, "0020:0010"), {}},
       .not_on_dosbox = kNoCriticalErrors,
       .dos = {.second = SecondDrive::kWriteProtected}},
      {.name = "WriteProtectedAtTheAnsiCreate",
       .files = on,
       .tail = "status.dat b:\\page",
       .output = Report(70, "0030:0010"),
       .written = {},
       .linux_difference = {kNoDriveB, Report(76, "0030:0010"), {}},
       .windows_difference = {kNoDriveBUnderWine, Report(76, "0030:0010"), {}},
       .not_on_dosbox = kNoCriticalErrors,
       .dos = {.second = SecondDrive::kWriteProtected}},
      {.name = "WriteProtectedAtTheAnsiClose",
       .files = {{kStatus, Record(118, true)}, {"B:/PAGE.ANS", kOldLong}},
       .tail = "status.dat b:\\page",
       .output = Report(70, "0030:0030"),
       .written = {},
       .linux_difference = {kNoDriveB, Report(76, "0030:0010"), {}},
       .windows_difference = {kNoDriveBUnderWine, Report(76, "0030:0010"), {}},
       .not_on_dosbox = kNoCriticalErrors,
       .dos = {.second = SecondDrive::kWriteProtected}},
      // SHARE, and another program holding a file: denying all others
      // (a sharing violation at the open) or with a region locked (a lock
      // violation at the read, or where the write reaches the disk: at the
      // close). MS-DOS raises a critical error for each (AH 1Ch, 1Eh,
      // 1Fh); only the extended error asked inside the handler names it.
      ShareRow({.name = "StatusHeldByAnotherProgram",
                .files = on,
                .tail = "status.dat page",
                .output = Report(70, "0020:0010"),
                .written = {},
                .dos = {.holder = "h c:\\status.dat"}}),
      ShareRow({.name = "AnsiNoticeHeldByAnotherProgram",
                .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
                .tail = "status.dat page",
                .output = Report(70, "0030:0010"),
                .written = {},
                .dos = {.holder = "h c:\\page.ans"}}),
      ShareRow({.name = "PlainNoticeHeldByAnotherProgram",
                .files = {{kStatus, Record(118, true)}, {"PAGE.BBS", kOldLong}},
                .tail = "status.dat page",
                .output = Report(70, "0040:0010"),
                .written = {{"PAGE.ANS", AnsiNotice(kOn)}},
                .dos = {.holder = "h c:\\page.bbs"}}),
      ShareRow({.name = "StatusBytesLocked",
                .files = {{kStatus, Record(118, true)}},
                .tail = "status.dat page",
                .output = Report(70, "0020:0020"),
                .written = {},
                .dos = {.holder = "l c:\\status.dat 0 118"}}),
      ShareRow({.name = "AnsiNoticeRegionLocked",
                .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
                .tail = "status.dat page",
                .output = Report(70, "0030:0030"),
                .written = {},
                .dos = {.holder = "l c:\\page.ans 48 48"}}),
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

// The files but those on B: ("B:/NAME").
Files WithoutDriveB(const Files& files) {
  Files others;
  for (const auto& [name, bytes] : files) {
    if (name.rfind("B:/", 0) != 0) others[name] = bytes;
  }
  return others;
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
  for (const auto& [name, bytes] : WithoutDriveB(c.files)) {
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

constexpr char kConsoleAttribute = '\x07';

// The text screen: its columns and rows, the character and attribute of
// each cell, row by row, and the cursor, both counted from 0.
struct Screen {
  int columns = 80;
  int rows = 25;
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
  std::string vectors;  // 23h and 24h, offset and segment of each
};

MachineState ReadMachineState(const std::string& bytes) {
  MachineState state;
  if (bytes.size() < 2) return state;
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  state.screen.columns = byte(0);
  state.screen.rows = byte(1);
  const std::size_t cells = std::size_t{2} * byte(0) * byte(1);
  if (bytes.size() != 2 + cells + 14) return state;
  state.taken = true;
  state.screen.cells = bytes.substr(2, cells);
  const std::size_t at = 2 + cells;
  state.screen.row = byte(at);
  state.screen.column = byte(at + 1);
  state.break_setting = byte(at + 2);
  state.block_paragraphs = byte(at + 3) | byte(at + 4) << 8;
  state.key_waiting = byte(at + 5) != 0;
  state.vectors = bytes.substr(at + 6, 8);
  return state;
}

// The screen after console text is shown from the cursor on: each
// character at the cursor in attribute 07, the cursor moved on; a
// character with no column left goes to column 1 of the next row; a line
// end moves the cursor to column 1 of the next row; moving on from the
// last row of the text area (every row but the last) scrolls the text
// area up by one, its new last row blank in attribute 07. The last row is
// never touched.
Screen Shown(Screen screen, const std::string& text) {
  const int text_rows = screen.rows - 1;
  auto cell = [&](int row, int column) {
    return 2 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(screen.columns) +
                static_cast<std::size_t>(column));
  };
  auto next_row = [&] {
    screen.column = 0;
    if (screen.row < text_rows - 1) {
      ++screen.row;
      return;
    }
    screen.cells.replace(cell(0, 0), cell(text_rows - 1, 0),
                         screen.cells.substr(cell(1, 0), cell(text_rows - 1, 0)));
    for (int column = 0; column < screen.columns; ++column) {
      screen.cells[cell(text_rows - 1, column)] = ' ';
      screen.cells[cell(text_rows - 1, column) + 1] = kConsoleAttribute;
    }
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\r\n") == 0) {
      next_row();
      ++at;
      continue;
    }
    if (screen.column == screen.columns) next_row();
    screen.cells[cell(screen.row, screen.column)] = text[at];
    screen.cells[cell(screen.row, screen.column) + 1] = kConsoleAttribute;
    ++screen.column;
  }
  return screen;
}

std::string Row(const Screen& screen, int row) {
  const std::size_t length = std::size_t{2} * static_cast<std::size_t>(screen.columns);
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
  if (shown.columns != expected.columns || shown.rows != expected.rows) {
    text += "\n  " + std::to_string(shown.columns) + "x" + std::to_string(shown.rows) +
            ", should be " + std::to_string(expected.columns) + "x" + std::to_string(expected.rows);
  }
  for (int row = 0; row < expected.rows; ++row) {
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

// The paragraphs the program needs, as gongwise.ld counts them from the
// end of its BSS, which the link map beside the program gives: 4 KiB of
// stack above the BSS, rounded up to a paragraph.
int ParagraphsNeeded() {
  const std::string map_path =
      std::string(GONGWISE_DOS_PROGRAM).substr(0, std::string(GONGWISE_DOS_PROGRAM).rfind('/')) +
      "/GONGWISE.map";
  for (const std::string& line : testing_support::SplitAt(ReadFile(map_path), '\n')) {
    if (line.find("__bss_end = .") == std::string::npos) continue;
    const long bss_end = std::strtol(line.c_str(), nullptr, 16);
    return static_cast<int>((bss_end + 0x1000 + 15) / 16);
  }
  return 0;
}

// How a DOS is told the version a row asks for: by its own VER SET, by
// VERSION= in CONFIG.SYS, or by RESIDENT.COM run first from the batch
// (MS-DOS 4.00 has neither).
enum class VersionBy { kVerSet, kConfigSys, kResident };

// Where the programs and the results are, and how the batch ends, on a DOS.
struct BatchDrives {
  const char* programs;
  const char* results;
  const char* end;
  VersionBy version_by;
};
constexpr BatchDrives kDosboxDrives = {"d:", "e:", "exit", VersionBy::kVerSet};
constexpr BatchDrives kFreeDosDrives = {"a:", "a:", "a:\\qexit.com", VersionBy::kConfigSys};
constexpr BatchDrives kMsDosDrives = {"a:", "a:", "a:\\qexit.com", VersionBy::kResident};

// The batch that runs a case (see the top of this file). With keys to be
// typed ahead, it writes READY.TXT and has the probe wait until that many
// keys stand in the keyboard buffer, before the program starts.
std::string Batch(const DosCase& c, const BatchDrives& drives, std::size_t typed_ahead) {
  const DosSetting& dos = c.dos;
  const std::string programs = drives.programs;
  const std::string results = drives.results;
  const std::string probe = programs + "\\scrprobe";
  std::string lines = "@echo off\r\n";
  auto line = [&](const std::string& text) { lines += text + "\r\n"; };
  if (dos.version != nullptr && drives.version_by == VersionBy::kVerSet) {
    line(std::string("ver set ") + dos.version + " > nul");
  }
  if (dos.version != nullptr && drives.version_by == VersionBy::kResident) {
    line(programs + "\\resident v " + dos.version);
  }
  if (dos.holder != nullptr) {
    line("a:\\share");
    line(programs + "\\resident " + dos.holder);
  }
  if (dos.loadfix_kb > 0) line("loadfix -" + std::to_string(dos.loadfix_kb) + " > nul");
  if (dos.break_on) line(probe + " b");
  if (dos.mode != 0) line(probe + " m " + std::to_string(dos.mode));
  if (dos.console_row > 0) {
    line(probe + " p " + std::to_string(dos.console_row) + " " +
         std::to_string(dos.console_column));
  }
  line(probe + " d " + results + "\\before.bin");
  if (typed_ahead > 0) {
    line("echo ready> " + results + "\\ready.txt");
    line(probe + " w " + std::to_string(typed_ahead));
  }
  line("c:");
  if (!c.current_directory.empty()) line("cd \\" + DosPath(c.current_directory));
  std::string run = programs + "\\gongwise.com " + c.tail;
  if (dos.block_beyond_need.has_value() || dos.asks_for_extended_error.has_value() ||
      dos.device_not_ready) {
    const int block = dos.block_beyond_need.has_value()
                          ? ParagraphsNeeded() + *dos.block_beyond_need
                          : 0;  // the block DOS gives
    run = probe + (dos.device_not_ready ? " r " : " x ") + std::to_string(block) + " " + results +
          "\\ext.bin " + run;
  }
  if (dos.console_row == 0) {
    run += " > " + results + "\\out.txt";
  } else if (!dos.console_input) {
    run += " < nul";
  }
  line(run);
  line("if not errorlevel 1 echo zero> " + results + "\\zero.txt");
  line(probe + " d " + results + "\\after.bin");
  line(drives.end);
  return lines;
}

// CONFIG.SYS of the MS-DOS diskette: as it comes, and the command
// processor from A: with an environment of FreeCOM's size.
constexpr char kMsDosConfig[] = "FILES=20\r\nBUFFERS=20\r\nSHELL=A:\\COMMAND.COM /E:512 /P\r\n";

// CONFIG.SYS of the FreeDOS diskette for a case: no boot menu, the
// command processor from A:, and the version the case asks for.
std::string FreeDosConfig(const DosCase& c) {
  std::string lines =
      "SWITCHES=/N\r\nFILES=20\r\nBUFFERS=20\r\nSHELL=A:\\COMMAND.COM /E:512 /P\r\n";
  if (c.dos.version != nullptr) {
    std::string version = c.dos.version;  // "2 0" -> "2.00"
    const std::size_t blank = version.find(' ');
    std::string minor = version.substr(blank + 1);
    if (minor.size() < 2) minor += "0";
    lines += "VERSION=" + version.substr(0, blank) + "." + minor + "\r\n";
  }
  return lines;
}

struct Outcome {
  std::string output = {};
  Files files = {};
  std::map<std::string, std::string> attributes = {};  // of the files on B:, as mattrib shows them
  MachineState before = {};
  MachineState after = {};
  int extended_error_requests = -1;  // counted by the probe, when it was asked to
  std::string trouble = {};          // how the run itself went wrong, empty when it did not
};

std::string TroubleOf(const std::string& what, const testing_support::RunResult& run) {
  if (run.exited && run.exit_code == 0) return "";
  return what + ": " + testing_support::Describe(run) + "; " + run.standard_error;
}

// The case's files on B: ("B:/NAME"), by their path there, and the rest.
freedos::Disk DisketteFiles(const DosCase& c) {
  freedos::Disk disk;
  for (const auto& [name, bytes] : c.files) {
    if (name.rfind("B:/", 0) == 0) disk.files[name.substr(3)] = bytes;
  }
  return disk;
}

// What the diskette in B: holds after the run, into the outcome.
void ReadDiskette(const std::string& directory, Outcome& outcome) {
  const freedos::Listing listing = freedos::ReadDisk(directory, "b");
  for (const auto& [name, bytes] : listing.files) outcome.files["B:/" + name] = bytes;
  for (const auto& [name, letters] : listing.attributes) outcome.attributes["B:/" + name] = letters;
  if (outcome.trouble.empty()) outcome.trouble = listing.trouble;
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

// DOSBox or qemu, started for a case; killed with its process group when
// it is still running at the end.
struct EmulatorRun {
  EmulatorRun() = default;
  EmulatorRun(const EmulatorRun&) = delete;
  EmulatorRun& operator=(const EmulatorRun&) = delete;
  ~EmulatorRun() {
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

// What an emulator may take beyond the test's own waits before its own
// time limit ends it (freedos::LimitEmulator): a run of a row is waited
// for once, a run that types keys through several waits.
constexpr int kRunLimitSeconds = kTimeoutSeconds + 10;
constexpr int kKeysRunLimitSeconds = 4 * kTimeoutSeconds;

// Prepares the case's directory and starts DOSBox on it: headless, or in
// a window on the display given.
void StartDosbox(const DosCase& c, const TempDir& dir, const std::string& display,
                 std::size_t typed_ahead, EmulatorRun& run) {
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
  WriteFile(PathIn(program_drive, "RUN.BAT"), Batch(c, kDosboxDrives, typed_ahead));
  for (const char* name : {"GONGWISE.COM", "SCRPROBE.COM", "RUN.BAT"}) {
    chmod(PathIn(program_drive, name).c_str(), 0644);
  }
  chmod(dir.path().c_str(), 0777);
  WriteFile(dir.File("dosbox.conf"), kDosboxSettings);
  std::vector<std::string> arguments = {"-conf", dir.File("dosbox.conf"),
                                        "-c",    "mount c \"" + drive_c + "\"",
                                        "-c",    "mount d \"" + program_drive + "\"",
                                        "-c",    "mount e \"" + results + "\""};
  if (c.dos.second == SecondDrive::kDiskette) {
    run.trouble = freedos::MakeDiskette(dir.path(), DisketteFiles(c));
    if (!run.trouble.empty()) return;
    arguments.insert(arguments.end(), {"-c", "imgmount b \"" + dir.File("b.img") + "\" -t floppy"});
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
  freedos::LimitEmulator(display.empty() ? kRunLimitSeconds : kKeysRunLimitSeconds, options);
  run.pid = testing_support::StartProgram(arguments, options);
}

// What a DOS run shows of its own set-up going wrong, from the probe's
// states and ZERO.TXT.
std::string TroubleOfTheRun(const DosCase& c, const Outcome& outcome, const std::string& zero,
                            const std::string& log) {
  if (!outcome.before.taken || !outcome.after.taken) {
    return "the probe did not write the state down: " + log;
  }
  if (zero.rfind("zero", 0) != 0) return "the error level was not 0: " + log;
  if (c.dos.loadfix_kb > 0 && std::abs(outcome.before.block_paragraphs -
                                       BlockLeftByLoadfix(c.dos.loadfix_kb)) > kLoadfixSlack) {
    return "LOADFIX -" + std::to_string(c.dos.loadfix_kb) + " left a block of " +
           std::to_string(outcome.before.block_paragraphs) + " paragraphs, not about " +
           std::to_string(BlockLeftByLoadfix(c.dos.loadfix_kb));
  }
  if (c.dos.break_on && outcome.before.break_setting != 1) {
    return "break checking was not on before the run";
  }
  return "";
}

// The count of requests for the extended error that the probe wrote
// (EXT.BIN); -1 when it wrote none.
int ExtendedErrorRequests(const std::string& bytes) {
  if (bytes.size() != 2) return -1;
  return static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
}

// What the DOSBox run left: the outcome of the case.
Outcome CollectDosOutcome(const DosCase& c, const TempDir& dir,
                          const testing_support::Ending& ending) {
  const std::string results = dir.File("e");
  const std::string log = ReadFile(dir.File("dosbox.log")) + ReadFile(dir.File("dosbox.err"));
  Outcome outcome;
  outcome.before = ReadMachineState(ReadFile(PathIn(results, "BEFORE.BIN")));
  outcome.after = ReadMachineState(ReadFile(PathIn(results, "AFTER.BIN")));
  const bool redirected = c.dos.console_row == 0;
  if (!ending.exited || ending.exit_code != 0) {
    outcome.trouble = "DOSBox: " + testing_support::Describe(ending) + "; " + log;
  } else if (redirected && !testing_support::FileExists(PathIn(results, "OUT.TXT"))) {
    outcome.trouble = "the program did not run: " + log;
  } else {
    outcome.trouble = TroubleOfTheRun(c, outcome, ReadFile(PathIn(results, "ZERO.TXT")), log);
  }
  if (testing_support::FileExists(PathIn(results, "OUT.TXT"))) {
    outcome.output = ReadFile(PathIn(results, "OUT.TXT"));
  }
  outcome.extended_error_requests = ExtendedErrorRequests(ReadFile(PathIn(results, "EXT.BIN")));
  ListFiles(dir.File("c"), "", outcome.files);
  if (c.dos.second == SecondDrive::kDiskette) ReadDiskette(dir.path(), outcome);
  return outcome;
}

Outcome RunUnderDosbox(const DosCase& c, const TempDir& dir) {
  EmulatorRun run;
  StartDosbox(c, dir, "", 0, run);
  if (!run.trouble.empty()) return Outcome{.trouble = run.trouble};
  return CollectDosOutcome(c, dir, run.Finish(kTimeoutSeconds));
}

// --- FreeDOS and MS-DOS under qemu ------------------------------------

// The kernels booted under qemu, each from a diskette whose path the build
// was given (GONGWISE_FREEDOS_IMAGE, GONGWISE_MSDOS_IMAGE).
enum class Kernel { kFreeDos, kMsDos };

struct KernelDiskette {
  const char* name;      // as a report names it
  const char* what;      // what the diskette is
  const char* variable;  // the build's setting that gives its path
  const char* image;
  const BatchDrives* drives;
};

KernelDiskette DisketteOf(Kernel kernel) {
  if (kernel == Kernel::kMsDos) {
    return {"MS-DOS", "an MS-DOS boot diskette", "GONGWISE_MSDOS_IMAGE", GONGWISE_MSDOS_IMAGE,
            &kMsDosDrives};
  }
  return {"FreeDOS", "a FreeDOS boot diskette", "GONGWISE_FREEDOS_IMAGE", GONGWISE_FREEDOS_IMAGE,
          &kFreeDosDrives};
}

// Why the kernel's rows cannot run here; empty when they can.
std::string KernelMissing(Kernel kernel) {
  const KernelDiskette diskette = DisketteOf(kernel);
  const std::string image = diskette.image;
  if (image.empty()) {
    return std::string("no ") + diskette.name + " diskette: set " + diskette.variable +
           " to the path of " + diskette.what;
  }
  if (!testing_support::FileExists(image)) {
    return std::string("the ") + diskette.name + " diskette " + image + " is missing";
  }
  if (std::string(GONGWISE_QEMU).empty()) {
    return std::string("qemu-system-i386 is needed for ") + diskette.name;
  }
  return "";
}

freedos::Setup QemuSetup(Kernel kernel, const DosCase& c, std::size_t typed_ahead) {
  const KernelDiskette diskette = DisketteOf(kernel);
  freedos::Setup setup;
  setup.boot_image = diskette.image;
  setup.boot_files = {
      {"GONGWISE.COM", ReadFile(GONGWISE_DOS_PROGRAM)},
      {"SCRPROBE.COM", ReadFile(GONGWISE_DOS_PROBE)},
      {"QEXIT.COM", ReadFile(GONGWISE_DOS_QEXIT)},
      {"CONFIG.SYS", kernel == Kernel::kMsDos ? std::string(kMsDosConfig) : FreeDosConfig(c)},
      {"AUTOEXEC.BAT", Batch(c, *diskette.drives, typed_ahead)}};
  if (kernel == Kernel::kMsDos) setup.boot_files["RESIDENT.COM"] = ReadFile(GONGWISE_DOS_RESIDENT);
  setup.c = {c.directories, WithoutDriveB(c.files), c.read_only};
  setup.second = c.dos.second;
  setup.b = DisketteFiles(c);
  return setup;
}

void StartQemu(Kernel kernel, const DosCase& c, const TempDir& dir, std::size_t typed_ahead,
               int limit_seconds, EmulatorRun& run) {
  const freedos::Setup setup = QemuSetup(kernel, c, typed_ahead);
  run.trouble = freedos::MakeImages(setup, dir.path());
  if (run.trouble.empty()) run.pid = freedos::StartMachine(setup, dir.path(), limit_seconds);
}

Outcome CollectQemuOutcome(const DosCase& c, const TempDir& dir,
                           const testing_support::Ending& ending) {
  const std::string log = ReadFile(dir.File("qemu.log")) + ReadFile(dir.File("qemu.err"));
  auto result = [&](const char* name) { return freedos::ReadDiskFile(dir.path(), "a", name); };
  Outcome outcome;
  outcome.before = ReadMachineState(result("BEFORE.BIN"));
  outcome.after = ReadMachineState(result("AFTER.BIN"));
  if (!freedos::EndedByTheProbe(ending.exited, ending.exit_code)) {
    outcome.trouble = "qemu: " + testing_support::Describe(ending) + "; " + log;
  } else {
    outcome.trouble = TroubleOfTheRun(c, outcome, result("ZERO.TXT"), log);
  }
  outcome.output = result("OUT.TXT");
  outcome.extended_error_requests = ExtendedErrorRequests(result("EXT.BIN"));
  const freedos::Listing c_drive = freedos::ReadDisk(dir.path(), "c");
  outcome.files = c_drive.files;
  if (outcome.trouble.empty()) outcome.trouble = c_drive.trouble;
  if (c.dos.second == SecondDrive::kDiskette || c.dos.second == SecondDrive::kWriteProtected) {
    ReadDiskette(dir.path(), outcome);
  }
  return outcome;
}

// A run takes a second or two. Now and then, with every processor busy
// (DOSBox runs at full speed beside it), qemu boots into a machine that
// never gets on: a run that has not ended in this time is started once
// more, on fresh images, and says so with the row's name.
constexpr int kQemuRunSeconds = 25;

Outcome RunUnderQemu(Kernel kernel, const DosCase& c, const TempDir& dir) {
  for (int attempt = 0;; ++attempt) {
    EmulatorRun run;
    StartQemu(kernel, c, dir, 0, kRunLimitSeconds, run);
    if (!run.trouble.empty()) return Outcome{.trouble = run.trouble};
    const testing_support::Ending ending = run.Finish(kQemuRunSeconds);
    if (!ending.timed_out || attempt == 1) return CollectQemuOutcome(c, dir, ending);
    std::cout << "started again, " << c.name << ": qemu did not end in " << kQemuRunSeconds
              << " s\n";
  }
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

// The Linux program, or the Windows program under wine (the program the
// end-to-end tests run, GONGWISE_PROGRAM: check-win64's runner), where C:
// is wine's own and the case's directory is on Z:, wine's drive for /.
Outcome RunOnLinux(const DosCase& c, const TempDir& dir, bool windows) {
  const std::string drive_c = dir.File("linux");
  MakeCaseFiles(c, drive_c);
  const ShortLink link(drive_c);
  const std::string drive = windows ? "Z:" : "C:";
  const std::string tail =
      c.absolute ? Replaced(c.tail, "C:\\", drive + DosPath(link.path) + "\\") : c.tail;
  testing_support::RunOptions options;
  options.program = windows ? testing_support::ProgramPath() : GONGWISE_LINUX_PROGRAM;
  options.working_directory =
      c.current_directory.empty() ? drive_c : PathIn(drive_c, c.current_directory);
  options.timeout_seconds = kTimeoutSeconds;
  const testing_support::RunResult run = testing_support::RunProgram(Arguments(tail), options);
  Outcome outcome;
  if (!run.exited || run.exit_code != 0) outcome.trouble = testing_support::Describe(run);
  // Console text goes to standard output only.
  if (!run.standard_error.empty()) outcome.trouble += "standard error: " + run.standard_error;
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
// in OUT.TXT, and the machine as the program found it.
void ExpectDosOutcome(const DosCase& c, const HostDifference& difference, const Outcome& outcome) {
  const std::string& output = difference.reason == nullptr ? c.output : difference.output;
  const Files& written = difference.reason == nullptr ? c.written : difference.written;
  const bool redirected = c.dos.console_row == 0;
  Files expected = ExpectedFiles(c.files, written);
  // An empty drive has no files to show.
  if (c.dos.second == SecondDrive::kEmpty) expected = WithoutDriveB(expected);
  ExpectOutcome("DOS", outcome, redirected ? output : "", expected);
  if (!outcome.before.taken || !outcome.after.taken) return;
  const Screen& before = outcome.before.screen;
  const Screen& after = outcome.after.screen;
  if (redirected) {
    EXPECT_TRUE(after == before) << "DOS: the screen changed with standard output redirected:"
                                 << ScreenDifference(after, before);
  } else {
    EXPECT_TRUE(Row(after, after.rows - 1) == Row(before, before.rows - 1))
        << "DOS: the last row was written";
    const Screen expected_screen = Shown(before, output);
    EXPECT_TRUE(after == expected_screen)
        << "DOS: the screen after the run differs:" << ScreenDifference(after, expected_screen);
  }
  EXPECT_EQ(outcome.after.break_setting, outcome.before.break_setting)
      << "DOS: the break setting after the run";
  EXPECT_TRUE(outcome.after.vectors == outcome.before.vectors)
      << "DOS: vectors 23h and 24h after the run";
  EXPECT_FALSE(outcome.after.key_waiting) << "DOS: a key is left for the next program";
  if (c.dos.asks_for_extended_error.has_value()) {
    EXPECT_NE(outcome.extended_error_requests, -1) << "DOS: the probe counted nothing";
    EXPECT_EQ(outcome.extended_error_requests > 0, *c.dos.asks_for_extended_error)
        << "DOS: " << outcome.extended_error_requests << " requests for the extended error";
  }
  for (const auto& [name, attributes] : outcome.attributes) {
    EXPECT_TRUE(attributes.find_first_of("RHS") == std::string::npos)
        << "DOS: " << name << " has the attributes " << attributes;
  }
}

// The hosts that one table of cases runs on: the DOS ones and the Linux
// program in make check-dos, the Windows program under wine in make
// check-win64 (GONGWISE_TABLE_HOSTS).
enum class Host { kDosbox, kFreeDos, kMsDos, kLinux, kWindows };

struct HostCase {
  Host host;
  DosCase c;
};

const char* HostName(Host host) {
  switch (host) {
    case Host::kDosbox:
      return "Dosbox";
    case Host::kFreeDos:
      return "FreeDos";
    case Host::kMsDos:
      return "MsDos";
    case Host::kWindows:
      return "Windows";
    case Host::kLinux:
      break;
  }
  return "Linux";
}

void PrintTo(const HostCase& hc, std::ostream* out) {
  *out << HostName(hc.host) << " " << hc.c.name;
}

std::vector<HostCase> HostCases() {
  std::vector<HostCase> cases;
  const std::vector<Host> hosts =
      std::string_view(GONGWISE_TABLE_HOSTS) == "windows"
          ? std::vector<Host>{Host::kWindows}
          : std::vector<Host>{Host::kDosbox, Host::kFreeDos, Host::kMsDos, Host::kLinux};
  for (const Host host : hosts) {
    for (const DosCase& c : Cases()) cases.push_back({host, c});
  }
  return cases;
}

class DosTableTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(DosTableTest, RunsAsTheRowSays) {
  const Host host = GetParam().host;
  const DosCase& c = GetParam().c;
  TempDir dir;
  switch (host) {
    case Host::kDosbox:
      if (c.not_on_dosbox != nullptr) GTEST_SKIP() << c.not_on_dosbox;
      ExpectDosOutcome(c, {}, RunUnderDosbox(c, dir));
      return;
    case Host::kFreeDos:
    case Host::kMsDos: {
      const Kernel kernel = host == Host::kMsDos ? Kernel::kMsDos : Kernel::kFreeDos;
      const std::string missing = KernelMissing(kernel);
      if (!missing.empty()) GTEST_SKIP() << missing;
      const char* not_here = host == Host::kMsDos ? c.not_on_msdos : c.not_on_freedos;
      if (not_here != nullptr) GTEST_SKIP() << not_here;
      const HostDifference& difference =
          host == Host::kMsDos ? c.msdos_difference : c.freedos_difference;
      if (difference.reason != nullptr) {
        std::cout << "host difference, " << c.name << ": " << difference.reason << "\n";
      }
      ExpectDosOutcome(c, difference, RunUnderQemu(kernel, c, dir));
      return;
    }
    case Host::kLinux:
    case Host::kWindows:
      break;
  }
  const bool windows = host == Host::kWindows;
  const char* not_here = windows ? c.not_on_windows : c.not_on_linux;
  if (not_here != nullptr) GTEST_SKIP() << not_here;
  const Outcome outcome = RunOnLinux(c, dir, windows);
  const HostDifference& difference = windows ? c.windows_difference : c.linux_difference;
  const char* name = HostName(host);
  if (difference.reason == nullptr) {
    ExpectOutcome(name, outcome, c.output, WithoutDriveB(ExpectedFiles(c.files, c.written)));
  } else {
    std::cout << "host difference, " << c.name << ": " << difference.reason << "\n";
    ExpectOutcome(name, outcome, difference.output,
                  WithoutDriveB(ExpectedFiles(c.files, difference.written)));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosTableTest, ::testing::ValuesIn(HostCases()),
                         [](const auto& info) {
                           return std::string(HostName(info.param.host)) + "_" + info.param.c.name;
                         });

// The pause prompt with both standard handles on the console: DOSBox in a
// window, the keys typed into it by xdotool; FreeDOS with the keys sent
// through qemu's monitor. The plain notice is read-only, so the run writes
// the ANSI notice, fails at the plain one and shows the report and the
// prompt.
struct KeyCase {
  const char* name;
  std::string typed_ahead;  // typed before the program starts, one key a character
  std::string key;          // the key that ends the prompt, as xdotool names it
  std::string qemu_key;     // and as qemu's sendkey does
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

std::vector<KeyCase> KeyCases() {
  return {
      // An extended key comes as 00 and its code: both are taken.
      {"ExtendedKeyEndsThePrompt", "", "F1", "f1"},
      // Break checking is off: Ctrl-C is a key like any other.
      {"CtrlCEndsThePrompt", "", "ctrl+c", "ctrl-c"},
      {"KeysTypedAheadAreDropped", "abc", "x", "x"},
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
bool EndsForWantOfTheDisplay(EmulatorRun& run, const TempDir& dir) {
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
  EmulatorRun run;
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
  ExpectDosOutcome(c, {}, CollectDosOutcome(c, dir, run.Finish(kTimeoutSeconds)));
}

// Waits until the file on an image of the FreeDOS machine holds the
// bytes, or the time is up.
bool WaitForDiskFile(const TempDir& dir, const std::string& drive, const std::string& path,
                     const std::string& bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (freedos::ReadDiskFile(dir.path(), drive, path) == bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST_P(DosKeyTest, ThroughQemusMonitor) {
  const std::string missing = KernelMissing(Kernel::kFreeDos);
  if (!missing.empty()) GTEST_SKIP() << missing;
  const KeyCase& key_case = GetParam();
  const DosCase c = PromptCase();
  TempDir dir;
  EmulatorRun run;
  StartQemu(Kernel::kFreeDos, c, dir, key_case.typed_ahead.size(), kKeysRunLimitSeconds, run);
  ASSERT_EQ(run.trouble, "");
  if (!key_case.typed_ahead.empty()) {
    ASSERT_TRUE(WaitForDiskFile(dir, "a", "READY.TXT", "ready\r\n"))
        << "the batch did not come to the keys typed ahead: " << ReadFile(dir.File("qemu.err"));
    for (const char key : key_case.typed_ahead) {
      ASSERT_EQ(freedos::SendKey(dir.path(), std::string(1, key)), "");
    }
  }
  ASSERT_TRUE(WaitForDiskFile(dir, "c", "PAGE.ANS", AnsiNotice(kOn)))
      << "the program did not write the ANSI notice; qemu " << (run.Running() ? "runs" : "ended")
      << ": " << ReadFile(dir.File("qemu.err"));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const bool ended = !run.Running();
  EXPECT_FALSE(ended) << "qemu ended before a key was pressed";
  EXPECT_EQ(freedos::ReadDiskFile(dir.path(), "a", "ZERO.TXT"), "")
      << "the program ended before a key was pressed";
  if (!ended) {
    ASSERT_EQ(freedos::SendKey(dir.path(), key_case.qemu_key), "");
  }
  ExpectDosOutcome(c, {}, CollectQemuOutcome(c, dir, run.Finish(kTimeoutSeconds)));
}

INSTANTIATE_TEST_SUITE_P(Keys, DosKeyTest, ::testing::ValuesIn(KeyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits every emulator runs under are the child's own: its address
// space is bounded, and it is killed when its time is up although no test
// waits for it.
TEST(EmulatorLimits, HoldInTheChild) {
  if (std::string(GONGWISE_TIMEOUT).empty()) GTEST_SKIP() << "no emulator runs here";
  testing_support::RunOptions options;
  options.program = "/bin/sh";
  freedos::LimitEmulator(1, options);
  const auto started = std::chrono::steady_clock::now();
  const testing_support::RunResult run =
      testing_support::RunProgram({"-c", "ulimit -v; exec sleep 30"}, options);
  EXPECT_EQ(run.standard_output, std::to_string(freedos::kEmulatorMemory / 1024) + "\n");
  EXPECT_FALSE(run.timed_out) << "the test's own wait ended it, not the emulator's limit";
  EXPECT_FALSE(run.exited && run.exit_code == 0) << testing_support::Describe(run);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
