#include "table/table_rows.h"

#include "expected_output.h"

namespace table {
namespace {

using expected::AnsiNotice;
using expected::PlainNotice;
using expected::Report;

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

// A row of how DOS stands (its version, the program's memory block), which
// the Linux and Windows programs do not meet: they run as always, writing
// the notices of the bell on.
TableRow DosSettingRow(TableRow row) {
  row.linux_difference = {kRunsOnLinux, "", Notices("PAGE", kOn)};
  row.windows_difference = {kRunsOnWindows, "", Notices("PAGE", kOn)};
  return row;
}

// A row of drive B:, which Linux and the wine prefix lack: there the run
// reports the report given and writes nothing. DOSBox raises no critical
// error, so only a row of a fresh diskette runs there.
TableRow DriveBRow(TableRow row, const std::string& elsewhere) {
  row.linux_difference = {kNoDriveB, elsewhere};
  row.windows_difference = {kNoDriveBUnderWine, elsewhere};
  if (row.dos.second != SecondDrive::kDiskette) row.not_on_dosbox = kNoCriticalErrors;
  return row;
}

// A row that runs on MS-DOS alone, whose Linux and Windows runs go as
// always: its files and notices as the row's files and the notices of the
// bell on.
TableRow ShareRow(TableRow row) {
  const Files always = Notices("PAGE", kOn);
  row.linux_difference = {kNoHolderOnLinux, "", always};
  row.windows_difference = {kNoHolderOnWindows, "", always};
  row.not_on_dosbox = kNoShareInDosbox;
  row.not_on_freedos = kShareOnMsDosOnly;
  return row;
}

}  // namespace

std::vector<TableRow> TableRows() {
  const Files on = {{kStatus, Record(116, true)}};
  return {
      {.name = "BellOn116",
       .files = on,
       .tail = "status.dat page",
       .written = Notices("PAGE", kOn)},
      {.name = "BellOff116",
       .files = {{kStatus, Record(116, false)}},
       .tail = "status.dat page",
       .written = Notices("PAGE", kOff)},
      {.name = "Record115",
       .files = {{kStatus, Record(115, true)}},
       .tail = "status.dat page",
       .written = Notices("PAGE", kOff)},
      {.name = "Record118",
       .files = {{kStatus, Record(118, true)}},
       .tail = "status.dat page",
       .written = Notices("PAGE", kOn)},
      {.name = "EndByteInFirst114",
       .files = {{kStatus, WithEndByteAt(Record(118, true), 60)}},
       .tail = "status.dat page",
       .written = Notices("PAGE", kOff)},
      {.name = "EmptyStatusFile",
       .files = {{kStatus, ""}},
       .tail = "status.dat page",
       .written = Notices("PAGE", kOff)},
      {.name = "LongerOldNoticesReplacedWhole",
       .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}, {"PAGE.BBS", kOldLong}},
       .tail = "status.dat page",
       .written = Notices("PAGE", kOn)},
      {.name = "LowerCaseNamesTyped",
       .directories = {"bbs"},
       .files = {{"bbs/status.dat", Record(118, true)}, {"bbs/page.ans", kOldLong}},
       .tail = "bbs\\status.dat bbs\\page",
       .written = {{"bbs/page.ans", AnsiNotice(kOn)}, {"bbs/PAGE.BBS", PlainNotice(kOn)}}},
      {.name = "AbsoluteNames",
       .directories = {"BBS", "BBS/TXT"},
       .files = {{"BBS/STATUS.DAT", Record(118, true)}},
       .tail = "C:\\BBS\\STATUS.DAT C:\\BBS\\TXT\\PAGE",
       .written = Notices("BBS/TXT/PAGE", kOn),
       .absolute = true},
      {.name = "NoNames", .files = on, .tail = "", .output = kFirstComplaint},
      {.name = "OneName",
       .files = on,
       .tail = "status.dat",
       .output = kFirstComplaint,
       .freedos_difference = {kFreeComBlank, Report(64, "0030:0010")},
       .msdos_difference = {kCommandComBlank, Report(64, "0030:0010")}},
      {.name = "ExtensionOnNoticeBase",
       .files = on,
       .tail = "status.dat page.txt",
       .output = kSecondComplaint},
      {.name = "MissingStatusFile", .tail = "missing.dat page", .output = Report(53, "0020:0010")},
      {.name = "MissingDirectory",
       .files = on,
       .tail = "status.dat nodir\\page",
       .output = Report(76, "0030:0010")},
      {.name = "NoticeBaseEndsInSeparator",
       .directories = {"TXT"},
       .files = on,
       .tail = "status.dat txt\\",
       .output = Report(64, "0030:0010")},
      // A last part of one blank before the extension names no file (FreeCOM
      // hands the blank before a redirection over, as this tail does).
      {.name = "NoticeBaseOfOneBlank",
       .directories = {"TXT"},
       .files = on,
       .tail = "status.dat txt\\ ",
       .output = Report(64, "0030:0010")},
      {.name = "DirectoryAsStatusFile",
       .directories = {"BBS"},
       .tail = "bbs page",
       .output = Report(75, "0020:0010")},
      {.name = "ReadOnlyNotice",
       .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
       .tail = "status.dat page",
       .output = Report(75, "0030:0010"),
       .read_only = {"PAGE.ANS"}},
      {.name = "WildcardInStatusName",
       .files = on,
       .tail = "stat*.dat page",
       .output = Report(64, "0020:0010")},
      {.name = "NinthCharacterOfNoticeBase",
       .files = on,
       .tail = "status.dat abcdefghi",
       .output = Report(64, "0030:0010")},
      {.name = "ExtensionOverThreeCharacters",
       .files = on,
       .tail = "status.data page",
       .written = Notices("PAGE", kOn)},
      {.name = "SecondPoint",
       .files = on,
       .tail = "status.dat.x page",
       .output = Report(64, "0020:0010")},
      {.name = "ParentAboveTheRoot",
       .files = on,
       .tail = "\\..\\status.dat page",
       .output = Report(64, "0020:0010")},
      {.name = "ResolvedNameOver128",
       .directories = {"D1234567", "D1234567/D1234567", "D1234567/D1234567/D1234567",
                       "D1234567/D1234567/D1234567/D1234567",
                       "D1234567/D1234567/D1234567/D1234567/D1234567",
                       "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567", kDeep},
       .files = {{kDeep + "/" + kStatus, Record(118, true)}},
       .tail = "status.dat abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh",
       .output = Report(64, "0030:0010"),
       .current_directory = kDeep},
      {.name = "RelativeNameOnAMissingDrive",
       .files = on,
       .tail = "status.dat q:page",
       .output = Report(68, "0030:0010")},
      {.name = "AbsoluteNameOnAMissingDrive",
       .files = on,
       .tail = "status.dat q:\\page",
       .output = Report(76, "0030:0010")},
      {.name = "NulAsStatusFile", .tail = "nul page", .written = Notices("PAGE", kOff)},
      {.name = "NulAsNoticeBase", .files = on, .tail = "status.dat nul"},
      {.name = "FlagOneOneIsOff",
       .files = {{kStatus, WithFlag(Record(118, true), '\x01', '\x01')}},
       .tail = "status.dat page",
       .written = Notices("PAGE", kOff)},
      // The DOS version: below 2.10 the start-up message, before any file.
      DosSettingRow({.name = "Dos10Refused",
                     .files = on,
                     .tail = "status.dat page",
                     .output = StartUpMessage("Requires DOS 2.10 or later"),
                     .dos = {.version = "1 0"}}),
      // MS-DOS 1.25: a minor of 10 or more, still below 2.10.
      DosSettingRow({.name = "Dos125Refused",
                     .files = on,
                     .tail = "status.dat page",
                     .output = StartUpMessage("Requires DOS 2.10 or later"),
                     .written = {},
                     .dos = {.version = "1 25"}}),
      DosSettingRow({.name = "Dos20Refused",
                     .files = on,
                     .tail = "status.dat page",
                     .output = StartUpMessage("Requires DOS 2.10 or later"),
                     .dos = {.version = "2 0"}}),
      {.name = "Dos210Runs",
       .files = on,
       .tail = "status.dat page",
       .written = Notices("PAGE", kOn),
       .dos = {.version = "2 10"}},
      {.name = "Dos330Runs",
       .files = on,
       .tail = "status.dat page",
       .written = Notices("PAGE", kOn),
       .dos = {.version = "3 30"}},
      // The extended error (59h) is asked from MS-DOS 3 on only: a refused
      // open on 2.10 is judged by its answer alone.
      {.name = "ReadOnlyNoticeOnDos210",
       .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
       .tail = "status.dat page",
       .output = Report(75, "0030:0010"),
       .read_only = {"PAGE.ANS"},
       .dos = {.version = "2 10", .asks_for_extended_error = false}},
      {.name = "ReadOnlyNoticeOnDos330",
       .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
       .tail = "status.dat page",
       .output = Report(75, "0030:0010"),
       .read_only = {"PAGE.ANS"},
       .dos = {.version = "3 30", .asks_for_extended_error = true}},
      // Function 59h may change DS and ES, as its documentation allows: the
      // run goes on with its own.
      {.name = "ExtendedErrorThatChangesDs",
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .written = {},
       .dos = {.asks_for_extended_error = true, .extended_error_spoils_registers = true}},
      // The memory block (BlockLeftByLoadfix): too small for the program's
      // data and stack, and more than its one segment.
      DosSettingRow({.name = "BlockOf32KbTooSmall",
                     .files = on,
                     .tail = "status.dat page",
                     .output = StartUpMessage("Out of memory"),
                     .not_on_freedos = kNoLoadfix,
                     .not_on_msdos = kNoLoadfixOnMsDos,
                     .dos = {.loadfix_kb = 601}}),
      {.name = "BlockOf71KbRuns",
       .files = on,
       .tail = "status.dat page",
       .written = Notices("PAGE", kOn),
       .not_on_freedos = kNoLoadfix,
       .not_on_msdos = kNoLoadfixOnMsDos,
       .dos = {.loadfix_kb = 561}},
      // A block of exactly the need, and one paragraph less: the stack is
      // put at the block's top, so a block under 64 KiB must hold it.
      DosSettingRow({.name = "BlockOneParagraphShort",
                     .files = on,
                     .tail = "status.dat page",
                     .output = StartUpMessage("Out of memory"),
                     .dos = {.block_beyond_need = -1}}),
      {.name = "BlockOfTheNeedRuns",
       .files = on,
       .tail = "status.dat page",
       .written = Notices("PAGE", kOn),
       .dos = {.block_beyond_need = 0}},
      {.name = "BlockOfTheNeedReportsAFailure",
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .dos = {.block_beyond_need = 0}},
      // Break checking on before the run is on after it, on either end.
      {.name = "BreakOnStaysOn",
       .files = on,
       .tail = "status.dat page",
       .written = Notices("PAGE", kOn),
       .dos = {.break_on = true}},
      {.name = "BreakOnStaysOnAfterAReport",
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .dos = {.break_on = true}},
      // Standard output on the screen, standard input NUL (so no prompt).
      {.name = "ReportOnTheScreen",
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .dos = {.console_row = 10, .console_column = 41}},
      {.name = "ReportOnRow24ScrollsRows1To24",
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .dos = {.console_row = 24, .console_column = 5}},
      {.name = "ComplaintWrapsAtColumn80",
       .files = on,
       .tail = "",
       .output = kFirstComplaint,
       .dos = {.console_row = 23, .console_column = 41}},
      // The complaint's 68 characters fill row 23 from column 13 exactly:
      // its line end moves down one row, not two.
      {.name = "ComplaintFillsTheRowExactly",
       .files = on,
       .tail = "",
       .output = kFirstComplaint,
       .dos = {.console_row = 23, .console_column = 13}},
      {.name = "NormalRunLeavesTheScreen",
       .files = on,
       .tail = "status.dat page",
       .written = Notices("PAGE", kOn),
       .dos = {.console_row = 10, .console_column = 41}},
      // A FAT disk keeps the attributes of a create, which a mounted
      // folder does not.
      DriveBRow({.name = "NoticesOnADiskette",
                 .files = on,
                 .tail = "status.dat b:page",
                 .written = {{"B:/PAGE.ANS", AnsiNotice(kOn)}, {"B:/PAGE.BBS", PlainNotice(kOn)}},
                 .dos = {.second = SecondDrive::kDiskette}},
                Report(68, "0030:0010")),
      // A character device that is not ready at the ANSI notice's first
      // write: the handler takes the device's attribute word from the
      // header DOS names and fails the write; a device's not ready is a
      // timeout.
      {.name = "DeviceNotReadyAtTheAnsiWrite",
       .files = on,
       .tail = "status.dat nul",
       .output = Report(24, "0030:0020"),
       .linux_difference = {kNoRaisedErrorOnLinux},
       .windows_difference = {kNoRaisedErrorOnWindows},
       .dos = {.device_not_ready = true}},
      // Start-up messages on the console: between two line ends in the
      // text area, the last row untouched.
      DosSettingRow({.name = "Dos20RefusedOnTheScreen",
                     .files = on,
                     .tail = "status.dat page",
                     .output = StartUpMessage("Requires DOS 2.10 or later"),
                     .dos = {.version = "2 0", .console_row = 24, .console_column = 30}}),
      DosSettingRow({.name = "OutOfMemoryOnTheScreen",
                     .files = on,
                     .tail = "status.dat page",
                     .output = StartUpMessage("Out of memory"),
                     .dos = {.block_beyond_need = -1, .console_row = 24, .console_column = 30}}),
      // Standard output on NUL, a character device but not the console: the
      // message goes there through 09h, the screen stays as it was.
      DosSettingRow({.name = "OutOfMemoryOnNul",
                     .files = on,
                     .tail = "status.dat page",
                     .output = "",
                     .written = {},
                     .dos = {.block_beyond_need = -1, .output_on_nul = true}}),
      // The screen in every text mode: the text area is every row but the
      // last, as wide as the mode.
      {.name = "ReportOnRow24In40Columns",
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .dos = {.mode = 1, .console_row = 24, .console_column = 5}},
      {.name = "ReportOnRow40Of50",
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .dos = {.mode = 50, .console_row = 40, .console_column = 5}},
      {.name = "ReportOnRow49Of50ScrollsRows1To49",
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .dos = {.mode = 50, .console_row = 49, .console_column = 5}},
      {.name = "ReportOnRow24InMode7",
       .tail = "missing.dat page",
       .output = Report(53, "0020:0010"),
       .dos = {.mode = 7, .console_row = 24, .console_column = 5}},
      // Real critical errors, which DOSBox never raises: a drive without a
      // diskette (general failure, 0Ch) and a write-protected diskette
      // (00h), at the opens and closes of each file. What the run leaves
      // on the diskette is compared too.
      DriveBRow({.name = "EmptyDriveAtTheStatusOpen",
                 .files = on,
                 .tail = "b:\\status.dat page",
                 .output = Report(57, "0020:0010"),
                 .dos = {.second = SecondDrive::kEmpty}},
                Report(76, "0020:0010")),
      DriveBRow({.name = "EmptyDriveAtTheStatusDirectory",
                 .files = on,
                 .tail = "b:status.dat page",
                 .output = Report(68, "0020:0010"),
                 .dos = {.second = SecondDrive::kEmpty}},
                Report(68, "0020:0010")),
      DriveBRow({.name = "EmptyDriveAtTheAnsiOpen",
                 .files = on,
                 .tail = "status.dat b:\\page",
                 .output = Report(57, "0030:0010"),
                 .dos = {.second = SecondDrive::kEmpty}},
                Report(76, "0030:0010")),
      DriveBRow({.name = "WriteProtectedStatusIsRead",
                 .files = {{"B:/STATUS.DAT", Record(118, true)}},
                 .tail = "b:\\status.dat page",
                 .written = Notices("PAGE", kOn),
                 .dos = {.second = SecondDrive::kWriteProtected}},
                Report(76, "0020:0010")),
      DriveBRow({.name = "WriteProtectedAtTheAnsiCreate",
                 .files = on,
                 .tail = "status.dat b:\\page",
                 .output = Report(70, "0030:0010"),
                 .dos = {.second = SecondDrive::kWriteProtected}},
                Report(76, "0030:0010")),
      DriveBRow({.name = "WriteProtectedAtTheAnsiClose",
                 .files = {{kStatus, Record(118, true)}, {"B:/PAGE.ANS", kOldLong}},
                 .tail = "status.dat b:\\page",
                 .output = Report(70, "0030:0030"),
                 .dos = {.second = SecondDrive::kWriteProtected}},
                Report(76, "0030:0010")),
      // SHARE, and another program holding a file: denying all others
      // (a sharing violation at the open) or with a region locked (a lock
      // violation at the read, or where the write reaches the disk: at the
      // close). MS-DOS raises a critical error for each (AH 1Ch, 1Eh,
      // 1Fh); only the extended error asked inside the handler names it.
      ShareRow({.name = "StatusHeldByAnotherProgram",
                .files = on,
                .tail = "status.dat page",
                .output = Report(70, "0020:0010"),
                .dos = {.holder = "h c:\\status.dat"}}),
      ShareRow({.name = "AnsiNoticeHeldByAnotherProgram",
                .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
                .tail = "status.dat page",
                .output = Report(70, "0030:0010"),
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
                .dos = {.holder = "l c:\\status.dat 0 118"}}),
      ShareRow({.name = "AnsiNoticeRegionLocked",
                .files = {{kStatus, Record(118, true)}, {"PAGE.ANS", kOldLong}},
                .tail = "status.dat page",
                .output = Report(70, "0030:0030"),
                .dos = {.holder = "l c:\\page.ans 48 48"}}),
  };
}

TableRow PromptRow() {
  return {.name = "Prompt",
          .files = {{kStatus, Record(118, true)}, {"PAGE.BBS", kOldLong}},
          .tail = "status.dat page",
          .output = Report(75, "0040:0010") + expected::kPausePrompt + expected::kLineEnd,
          .written = {{"PAGE.ANS", AnsiNotice(kOn)}},
          .read_only = {"PAGE.BBS"},
          .dos = {.console_row = 10, .console_column = 41, .console_input = true}};
}

}  // namespace table
