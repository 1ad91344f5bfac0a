// The MS-DOS host (src/platform/dos/) with the whole program on the
// simulated DOS: every answer a request can give and the error it becomes,
// the critical-error road, the break setting and the vectors, the console
// test, the pause prompt, the screen writer and the start-up checks.
#include "platform/dos/dos_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dos_sim.h"
#include "expected_output.h"
#include "test_support.h"

namespace {

using dos_sim::Dos;
using dos_sim::Standard;
using testing_support::PathIn;

constexpr char kStatus[] = "STATUS.DAT";
const std::string kOldNotice = "old notice\r\n";

using dos_sim::Version;
constexpr Version kDos210{2, 10};
constexpr Version kDos330{3, 30};

std::string Named(Version v) { return std::to_string(v.major) + "." + std::to_string(v.minor); }

// One machine per test: drive C: in a fresh directory with the status
// record (page bell on), the notices present or not.
class DosMachine : public ::testing::Test {
 protected:
  testing_support::TempDir dir_;

  void Boot(Version version, bool notices_exist = false,
            const std::string& tail = "status.dat page") {
    for (const std::string& name : testing_support::ListDirectory(dir_.path())) {
      std::filesystem::remove_all(Path(name));
    }
    dos_sim::Boot(dir_.path(), tail);
    Dos().major = version.major;
    Dos().minor = version.minor;
    testing_support::WriteFile(Path(kStatus), expected::BellOnRecord());
    if (notices_exist) {
      testing_support::WriteFile(Path("PAGE.ANS"), kOldNotice);
      testing_support::WriteFile(Path("PAGE.BBS"), kOldNotice);
    }
  }
  std::string Path(const std::string& name) const { return PathIn(dir_.path(), name); }
  std::string Read(const std::string& name) const { return testing_support::ReadFile(Path(name)); }

  // Runs the program; it must end with exit code 0 by 4Ch, having done
  // nothing that DOS refuses a program, and leave no handle of its own open.
  static dos_sim::ProgramEnded Run() {
    const dos_sim::ProgramEnded ended = dos_sim::RunProgram();
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(Dos().faults, std::vector<std::string>{});
    for (const auto& [handle, file] : Dos().handles) {
      EXPECT_LT(handle, 5) << "handle " << handle << " left open on " << file.path;
    }
    return ended;
  }

  // The number of the request in a clean run of the same set-up.
  int RequestNumber(Version version, bool notices_exist, std::uint8_t ah, int al, int nth) {
    Boot(version, notices_exist);
    dos_sim::RunProgram();
    return dos_sim::FindRequest(ah, al, nth);
  }

  void ExpectNoticesWritten() {
    EXPECT_EQ(Read("PAGE.ANS"), expected::AnsiNotice(expected::kBellOnMessage));
    EXPECT_EQ(Read("PAGE.BBS"), expected::PlainNotice(expected::kBellOnMessage));
  }
};

// --- Every request x every answer ------------------------------------------

// An answer with carry: the code, the extended error that 59h then gives
// (-1: the code itself), and the error on DOS 2.10 (no 59h) and on 3.30.
struct CarryRow {
  std::uint16_t code;
  int extended;
  int on_dos2;
  int on_dos3;
};

const std::vector<CarryRow> kReadingOpen = {{2, -1, 53, 53}, {3, -1, 76, 76}, {4, -1, 53, 53},
                                            {5, -1, 75, 75}, {5, 32, 75, 70}, {5, 33, 75, 70},
                                            {5, 82, 75, 75}, {12, -1, 53, 53}};
// 0: none, the run goes on (the first open's "file not found" creates it).
const std::vector<CarryRow> kFirstWritingOpen = {{2, -1, 0, 0},   {3, -1, 76, 76}, {4, -1, 67, 67},
                                                 {5, -1, 75, 75}, {5, 32, 75, 70}, {5, 33, 75, 70},
                                                 {5, 82, 75, 75}, {12, -1, 67, 67}};
const std::vector<CarryRow> kCreate = {{2, -1, 53, 53}, {3, -1, 67, 67}, {4, -1, 67, 67},
                                       {5, -1, 67, 75}, {5, 32, 67, 75}, {5, 33, 67, 75},
                                       {5, 82, 67, 67}, {12, -1, 67, 67}};
const std::vector<CarryRow> kSecondWritingOpen = {{2, -1, 53, 53}, {3, -1, 67, 67}, {4, -1, 67, 67},
                                                  {5, -1, 75, 75}, {5, 32, 75, 70}, {5, 33, 75, 70},
                                                  {5, 82, 75, 75}, {12, -1, 67, 67}};
const std::vector<CarryRow> kTransfer = {{2, -1, 75, 75}, {3, -1, 75, 75}, {4, -1, 75, 75},
                                         {5, -1, 75, 75}, {5, 32, 75, 70}, {5, 33, 75, 70},
                                         {5, 82, 75, 75}, {12, -1, 75, 75}};

struct RequestRow {
  const char* name;
  bool notices_exist;
  std::uint8_t ah;
  int al;   // -1: any
  int nth;  // of the requests with that function
  const char* address;
  const std::vector<CarryRow>* answers;
};

const std::vector<RequestRow> kRequests = {
    {"status open", false, 0x3D, 0, 1, "0020:0010", &kReadingOpen},
    {"status device word", false, 0x44, 0, 3, "0020:0010", &kTransfer},
    {"status read", false, 0x3F, -1, 1, "0020:0020", &kTransfer},
    {"status close", false, 0x3E, -1, 1, "0020:0040", &kTransfer},
    {"ANSI first open", true, 0x3D, 1, 1, "0030:0010", &kFirstWritingOpen},
    {"ANSI create", false, 0x3C, -1, 1, "0030:0010", &kCreate},
    {"ANSI second open", false, 0x3D, 1, 2, "0030:0010", &kSecondWritingOpen},
    {"ANSI device word", true, 0x44, 0, 4, "0030:0010", &kTransfer},
    {"ANSI cut", true, 0x40, -1, 1, "0030:0030", &kTransfer},
    {"ANSI write", true, 0x40, -1, 2, "0030:0030", &kTransfer},
    {"ANSI close", true, 0x3E, -1, 2, "0030:0030", &kTransfer},
    {"plain first open", true, 0x3D, 1, 2, "0040:0010", &kFirstWritingOpen},
    {"plain create", false, 0x3C, -1, 2, "0040:0010", &kCreate},
    {"plain second open", false, 0x3D, 1, 4, "0040:0010", &kSecondWritingOpen},
    {"plain cut", true, 0x40, -1, 3, "0040:0030", &kTransfer},
    {"plain write", true, 0x40, -1, 4, "0040:0030", &kTransfer},
    {"plain close", true, 0x3E, -1, 3, "0040:0030", &kTransfer},
};

TEST_F(DosMachine, EveryRequestTurnsEveryAnswerIntoItsError) {
  for (const RequestRow& request : kRequests) {
    for (const Version version : {kDos210, kDos330}) {
      const int number =
          RequestNumber(version, request.notices_exist, request.ah, request.al, request.nth);
      ASSERT_NE(number, 0) << request.name;
      for (const CarryRow& answer : *request.answers) {
        SCOPED_TRACE(std::string(request.name) + " on DOS " + Named(version) + ", answer " +
                     std::to_string(answer.code) + " extended " + std::to_string(answer.extended));
        Boot(version, request.notices_exist);
        Dos().plants = {{number, false, dos_sim::Carry(answer.code, answer.extended)}};
        Run();
        const int error = version.major < 3 ? answer.on_dos2 : answer.on_dos3;
        EXPECT_EQ(Dos().standard_output,
                  error == 0 ? "" : expected::Report(error, request.address));
        EXPECT_EQ(Dos().extended_errors_given.empty(), version.major < 3);
        EXPECT_EQ(Read(kStatus), expected::BellOnRecord());
      }
    }
  }
}

// The hardware-failure table for a disk, by condition 0 to 0Ch.
const int kDiskConditionErrors[13] = {70, 68, 71, 57, 57, 57, 57, 72, 57, 27, 25, 57, 57};

TEST_F(DosMachine, EveryRequestTurnsEveryCriticalConditionIntoItsError) {
  for (const RequestRow& request : kRequests) {
    for (const Version version : {kDos210, kDos330}) {
      const int number =
          RequestNumber(version, request.notices_exist, request.ah, request.al, request.nth);
      for (std::uint8_t condition = 0; condition <= 0x0C; ++condition) {
        for (const int extended : {-1, 32, 33}) {
          if (extended >= 0 && version.major < 3) continue;
          SCOPED_TRACE(std::string(request.name) + " on DOS " + Named(version) + ", condition " +
                       std::to_string(condition) + " extended " + std::to_string(extended));
          Boot(version, request.notices_exist);
          Dos().plants = {{number, false, dos_sim::Critical(condition, extended)}};
          Run();
          const int error = extended >= 0 ? 70 : kDiskConditionErrors[condition];
          EXPECT_EQ(Dos().standard_output, expected::Report(error, request.address));
          // The handler answers "fail" where DOS allows it, else "ignore".
          EXPECT_EQ(
              Dos().handler_answers,
              std::vector<std::uint8_t>{static_cast<std::uint8_t>(version.major < 3 ? 0 : 3)});
          EXPECT_EQ(Dos().disk_resets, condition == 0 ? 1 : 0);
          EXPECT_EQ(Read(kStatus), expected::BellOnRecord());
        }
      }
    }
  }
}

// A write-protected disk: the extended error is asked inside the handler
// (where it still tells the failed request's condition), and the disks
// are reset (0Dh) after the handler, once the request is back.
TEST_F(DosMachine, WriteProtectedDiskResetsTheDisks) {
  const int number = RequestNumber(kDos330, true, 0x40, -1, 2);
  Boot(kDos330, true);
  Dos().plants = {{number, false, dos_sim::Critical(0)}};
  Run();
  EXPECT_EQ(Dos().standard_output, expected::Report(70, "0030:0030"));
  EXPECT_EQ(Dos().disk_resets, 1);
  EXPECT_EQ(Dos().requests.at(static_cast<std::size_t>(number)).ah, 0x0D);
  EXPECT_EQ(Dos().extended_errors_given, std::vector<std::uint16_t>{0x13});
  EXPECT_EQ(Dos().requests.at(static_cast<std::size_t>(number) + 1).ah, 0x3E)
      << "the ANSI notice is closed after its failed write";
}

// A critical error during a request whose answer the program does not
// take (the console test) is not seen by the next request.
TEST_F(DosMachine, ALaterRequestDoesNotSeeAnOldCriticalError) {
  for (const Version version : {kDos210, kDos330}) {
    SCOPED_TRACE(Named(version));
    const int console_test = RequestNumber(version, false, 0x44, 0, 1);
    Boot(version);
    Dos().plants = {{console_test, false, dos_sim::Critical(2)}};
    Run();
    EXPECT_EQ(Dos().handler_answers.size(), 1U);
    EXPECT_EQ(Dos().standard_output, "");
    ExpectNoticesWritten();
  }
}

// What the system offers the handler in AH (from DOS 3.1 on) decides its
// answer: "fail" where it is allowed, else "ignore"; either way the run
// ends with the condition's error at the failing step.
struct OfferRow {
  const char* name;
  std::uint8_t offered;  // AH bits 3 to 5, on a read of a disk
  std::uint8_t answer;
};

TEST_F(DosMachine, TheHandlerAnswersWhatTheSystemAllows) {
  using dos_sim::kFailAllowed;
  using dos_sim::kIgnoreAllowed;
  using dos_sim::kRetryAllowed;
  const std::vector<OfferRow> rows = {
      {"all three", kIgnoreAllowed | kRetryAllowed | kFailAllowed, 3},
      {"fail alone", kFailAllowed, 3},
      {"fail and retry", kFailAllowed | kRetryAllowed, 3},
      {"fail and ignore", kFailAllowed | kIgnoreAllowed, 3},
      {"retry and ignore", kRetryAllowed | kIgnoreAllowed, 0},
      {"ignore alone", kIgnoreAllowed, 0},
      {"retry alone", kRetryAllowed, 0},
      {"none", 0, 0},
  };
  const int number = RequestNumber(kDos330, false, 0x3F, -1, 1);
  for (const OfferRow& row : rows) {
    SCOPED_TRACE(row.name);
    Boot(kDos330);
    Dos().plants = {{number, false, dos_sim::CriticalWith(2, row.offered, 0)}};
    Run();
    EXPECT_EQ(Dos().handler_answers, std::vector<std::uint8_t>{row.answer});
    EXPECT_EQ(Dos().standard_output, expected::Report(71, "0020:0020"));
  }
}

// AH bit 7 is set for a character device and for an error in a disk's FAT
// as it stands in memory: the device's attribute word (bit 15 set for a
// character device) tells them apart, and a FAT-area error is a disk's.
struct DeviceKindRow {
  const char* name;
  std::uint8_t handler_ah;
  std::uint16_t attributes;
  int not_ready_error;      // condition 2
  int unknown_media_error;  // condition 7
};

TEST_F(DosMachine, AFatAreaErrorIsADisksError) {
  using dos_sim::kFatArea;
  using dos_sim::kNotADisk;
  constexpr std::uint8_t kOffered = 0x38;
  const std::vector<DeviceKindRow> rows = {
      {"a disk's data area", kOffered | 0x06, 0x0000, 71, 72},
      {"a disk's FAT in memory", kNotADisk | kOffered | kFatArea, 0x0000, 71, 72},
      {"a disk's FAT, a driver with other attributes", kNotADisk | kOffered | kFatArea, 0x4842, 71,
       72},
      {"a character device", kNotADisk | kOffered, 0x8000, 24, 57},
      {"a character device, bit 7 of AH clear", kOffered, 0x8000, 71, 72},
  };
  const int number = RequestNumber(kDos330, false, 0x3F, -1, 1);
  for (const DeviceKindRow& row : rows) {
    for (const auto& [condition, error] :
         {std::pair{2, row.not_ready_error}, std::pair{7, row.unknown_media_error}}) {
      SCOPED_TRACE(std::string(row.name) + ", condition " + std::to_string(condition));
      Boot(kDos330);
      Dos().plants = {{number, false,
                       dos_sim::CriticalWith(static_cast<std::uint8_t>(condition), row.handler_ah,
                                             row.attributes)}};
      Run();
      EXPECT_EQ(Dos().standard_output, expected::Report(error, "0020:0020"));
    }
  }
}

// A critical error at any request of a run ends it with the error of the
// step that made the request; the requests beyond the file operations:
// the current directory (47h) of a name's drive, and the device word
// asked again inside the raw mode of a character device.
struct AnyRequestRow {
  const char* name;
  std::uint8_t ah;
  int al;
  int nth;
  bool status_is_a_device;
  const char* report;  // for condition 2, drive not ready, on DOS 2.10 and 3.30
};

TEST_F(DosMachine, ACriticalErrorAtAnyRequestEndsTheRun) {
  const std::vector<AnyRequestRow> rows = {
      {"the status name's directory", 0x47, -1, 1, false, "0020:0010"},
      {"the notice base's directory", 0x47, -1, 2, false, "0030:0010"},
      {"the device word inside raw mode", 0x44, 0, 4, true, "0020:0010"},
      {"raw mode", 0x44, 1, 1, true, "0020:0010"},
  };
  for (const AnyRequestRow& row : rows) {
    for (const Version version : {kDos210, kDos330}) {
      SCOPED_TRACE(std::string(row.name) + " on DOS " + Named(version));
      auto set_up = [&] {
        Boot(version);
        if (row.status_is_a_device) Dos().character_devices = {Path(kStatus)};
      };
      set_up();
      dos_sim::RunProgram();
      const int number = dos_sim::FindRequest(row.ah, row.al, row.nth);
      ASSERT_NE(number, 0);
      set_up();
      Dos().plants = {{number, false, dos_sim::Critical(2)}};
      Run();
      // The current directory that cannot be had is a drive's failure
      // (68); a device that is not ready, a device's timeout (24).
      const int error = row.ah == 0x47 ? 68 : 24;
      EXPECT_EQ(Dos().standard_output, expected::Report(error, row.report));
      EXPECT_FALSE(testing_support::FileExists(Path("PAGE.BBS")));
    }
  }
}

// Raw mode asks for the device word again (4400h) and sets it with the
// raw bit (4401h): a refusal of either is error 57.
TEST_F(DosMachine, ARefusalInsideRawModeIsADeviceError) {
  for (const int al : {0, 1}) {
    for (const Version version : {kDos210, kDos330}) {
      SCOPED_TRACE("44" + std::string(al == 0 ? "00" : "01") + "h on DOS " + Named(version));
      auto set_up = [&] {
        Boot(version);
        Dos().character_devices = {Path(kStatus)};
      };
      set_up();
      dos_sim::RunProgram();
      const int number = dos_sim::FindRequest(0x44, al, al == 0 ? 4 : 1);
      ASSERT_NE(number, 0);
      set_up();
      Dos().plants = {{number, false, dos_sim::Carry(1)}};
      Run();
      EXPECT_EQ(Dos().standard_output, expected::Report(57, "0020:0010"));
      EXPECT_EQ(dos_sim::FindRequest(0x44, 1), al == 0 ? 0 : number);
    }
  }
}

// --- What the requests ask -----------------------------------------------------

TEST_F(DosMachine, ACreateAsksForNormalAttributes) {
  Boot(kDos330);
  Run();
  EXPECT_EQ(Dos().create_attributes, (std::vector<std::uint16_t>{0, 0}));
  ExpectNoticesWritten();
}

TEST_F(DosMachine, OpensAskForCompatibilityModeAndTheirAccess) {
  Boot(kDos330, true);
  Run();
  std::vector<std::pair<int, std::string>> opens;
  for (const dos_sim::Request& r : Dos().requests) {
    if (r.ah == 0x3D) opens.emplace_back(r.al, r.path);
  }
  const std::string root = "C:\\";
  EXPECT_EQ(opens, (std::vector<std::pair<int, std::string>>{
                       {0, root + "STATUS.DAT"}, {1, root + "PAGE.ANS"}, {1, root + "PAGE.BBS"}}));
}

// A status file that DOS opens as a character device: its device word is
// taken from DX, and raw mode is asked with DH 0 and the raw bit in DL.
TEST_F(DosMachine, ACharacterDeviceIsPutIntoRawModeWithDhZero) {
  Boot(kDos330);
  Dos().character_devices = {Path(kStatus)};
  Run();
  const int set = dos_sim::FindRequest(0x44, 1, 1);
  ASSERT_NE(set, 0);
  const dos_sim::Request& r = Dos().requests.at(static_cast<std::size_t>(set - 1));
  EXPECT_EQ(r.before.dx >> 8, 0);
  EXPECT_EQ(r.before.dx & 0xFF, 0x84 | 0x20);
  // Nothing read from the device: the page bell is off.
  EXPECT_EQ(Read("PAGE.BBS"), expected::PlainNotice(expected::kBellOffMessage));
}

// --- Break setting and vectors --------------------------------------------------

enum class WayOut { kNormal, kUsage, kReport, kReportWithPrompt };

TEST_F(DosMachine, BreakSettingAndVectorsAreGivenBackOnEveryWayOut) {
  for (const WayOut way :
       {WayOut::kNormal, WayOut::kUsage, WayOut::kReport, WayOut::kReportWithPrompt}) {
    for (const bool break_on : {false, true}) {
      SCOPED_TRACE("way out " + std::to_string(static_cast<int>(way)) + ", break " +
                   (break_on ? "on" : "off"));
      Boot(kDos330, false, way == WayOut::kUsage ? "status.dat" : "status.dat page");
      if (way == WayOut::kReport || way == WayOut::kReportWithPrompt) {
        std::filesystem::remove(Path(kStatus));
      }
      if (way == WayOut::kReportWithPrompt) {
        Dos().input = Standard::kConsole;
        Dos().output = Standard::kConsole;
        Dos().pressed_later = {'x'};
      }
      Dos().break_on = break_on;
      Run();
      const int get = dos_sim::FindRequest(0x33, 0, 1);
      const int off = dos_sim::FindRequest(0x33, 1, 1);
      const int back = dos_sim::FindRequest(0x33, 1, 2);
      ASSERT_TRUE(get != 0 && off != 0 && back != 0);
      EXPECT_LT(get, off) << "saved before it is switched off";
      EXPECT_EQ(Dos().requests.at(static_cast<std::size_t>(off - 1)).before.dx & 0xFF, 0);
      EXPECT_EQ(Dos().requests.at(static_cast<std::size_t>(back - 1)).before.dx & 0xFF,
                break_on ? 1 : 0);
      EXPECT_EQ(Dos().break_on, break_on);
      for (const std::uint8_t vector : {0x23, 0x24}) {
        EXPECT_EQ(Dos().vectors[vector].segment, dos_sim::SystemVector(vector).segment);
        EXPECT_EQ(Dos().vectors[vector].offset, dos_sim::SystemVector(vector).offset);
      }
    }
  }
}

// --- The console test and the pause prompt --------------------------------------

struct ConsoleRow {
  Standard input;
  Standard output;
  bool prompt;
};

TEST_F(DosMachine, ThePausePromptNeedsBothHandlesOnTheConsole) {
  const std::vector<ConsoleRow> rows = {
      {Standard::kConsole, Standard::kConsole, true}, {Standard::kConsole, Standard::kFile, false},
      {Standard::kFile, Standard::kConsole, false},   {Standard::kNul, Standard::kConsole, false},
      {Standard::kConsole, Standard::kNul, false},    {Standard::kFile, Standard::kFile, false}};
  for (const ConsoleRow& row : rows) {
    SCOPED_TRACE("input " + std::to_string(static_cast<int>(row.input)) + ", output " +
                 std::to_string(static_cast<int>(row.output)));
    Boot(kDos330);
    std::filesystem::remove(Path(kStatus));
    Dos().input = row.input;
    Dos().output = row.output;
    if (row.prompt) Dos().pressed_later = {'x'};
    Run();
    EXPECT_EQ(Dos().keys_read, row.prompt ? 1 : 0);
    const std::string report = expected::Report(53, "0020:0010");
    EXPECT_EQ(Dos().standard_output, row.output == Standard::kFile ? report : "");
    // On the console the report is on the screen, straight from the program.
    const bool on_screen = row.output == Standard::kConsole;
    EXPECT_EQ(
        dos_sim::RowText(2).substr(0, report.size() - 4),
        on_screen ? report.substr(2, report.size() - 4) : std::string(report.size() - 4, ' '));
  }
}

struct PromptRow {
  const char* name;
  std::deque<std::uint8_t> typed_ahead;
  std::deque<std::uint8_t> pressed_later;
  int keys_read;
};

TEST_F(DosMachine, ThePausePromptDropsTypedAheadKeysAndTakesOneKeyWhole) {
  const std::vector<PromptRow> rows = {
      {"an ordinary key", {}, {'a'}, 1},
      {"Ctrl-C, like any key", {}, {0x03}, 1},
      {"an extended key, 00 and its code", {}, {0x00, 0x3B}, 2},
      {"typed-ahead keys dropped", {'x', 'y', 0x00}, {'a'}, 1},
  };
  for (const PromptRow& row : rows) {
    SCOPED_TRACE(row.name);
    Boot(kDos330);
    std::filesystem::remove(Path(kStatus));
    Dos().input = Standard::kConsole;
    Dos().output = Standard::kConsole;
    Dos().typed_ahead = row.typed_ahead;
    Dos().pressed_later = row.pressed_later;
    Run();
    EXPECT_EQ(Dos().keys_read, row.keys_read);
    EXPECT_TRUE(Dos().pressed_later.empty());
    const int discard = dos_sim::FindRequest(0x0C);
    const int key = dos_sim::FindRequest(0x07);
    EXPECT_TRUE(discard != 0 && discard < key);
    EXPECT_EQ(dos_sim::RowText(4).substr(0, 31), "Hit any key to return to system");
    EXPECT_EQ(Dos().cursor_row, 4) << "the prompt's line is ended";
    EXPECT_EQ(Dos().cursor_column, 0);
  }
}

// --- The screen writer ---------------------------------------------------------

struct ScreenRow {
  const char* name;
  int row, column;  // the cursor before, from 1
  std::string bytes;
  std::vector<std::tuple<int, int, std::string>> texts;  // row, column, text
  int end_row, end_column;
  int scrolls;  // of rows 1 to 24
};

TEST_F(DosMachine, TheScreenWriterKeepsToRowsOneTo24InLightGrey) {
  const std::string eighty(80, 'w');
  const std::vector<ScreenRow> rows = {
      {"at the cursor", 5, 11, "abc", {{5, 1, "PPPPPPPPPPabcP"}}, 5, 14, 0},
      {"a line end to column 1 of the next row",
       5,
       11,
       "ab\r\ncd",
       {{5, 11, "abP"}, {6, 1, "cdP"}},
       6,
       3,
       0},
      {"a line longer than the columns left goes on in the next row",
       3,
       76,
       "abcdefg",
       {{3, 75, "Pabcde"}, {4, 1, "fgP"}},
       4,
       3,
       0},
      {"eighty columns fill the row", 7, 1, eighty + "x", {{7, 1, eighty}, {8, 1, "xP"}}, 8, 2, 0},
      {"a line that fits the columns left and its line end move down one row",
       7,
       1,
       eighty + "\r\ny",
       {{7, 1, eighty}, {8, 1, "yP"}},
       8,
       2,
       0},
      {"an exact fit on row 24 and its line end scroll once",
       24,
       41,
       std::string(40, 'v') + "\r\nz",
       {{23, 1, std::string(40, 'P') + std::string(40, 'v')}, {24, 1, "z "}},
       24,
       2,
       1},
      {"a line end on row 24 scrolls rows 1 to 24",
       24,
       1,
       "last\r\nnew",
       {{23, 1, "lastP"}, {24, 1, "new "}},
       24,
       4,
       1},
      {"a cursor on row 25 writes on row 24", 25, 1, "x", {{24, 1, "xP"}}, 24, 2, 0},
  };
  for (const ScreenRow& row : rows) {
    SCOPED_TRACE(row.name);
    Boot(kDos330);
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c)
        Dos().screen[r][c] = {r == 24 ? 'S' : 'P',
                              r == 24 ? std::uint8_t{0x70} : std::uint8_t{0x1F}};
    }
    Dos().cursor_row = static_cast<std::uint8_t>(row.row - 1);
    Dos().cursor_column = static_cast<std::uint8_t>(row.column - 1);
    host::dos::WriteToScreen(row.bytes);
    for (const auto& [number, column, text] : row.texts) {
      EXPECT_EQ(dos_sim::RowText(number).substr(static_cast<std::size_t>(column - 1), text.size()),
                text)
          << "row " << number;
    }
    // Every cell the writer changed is light grey on black, and row 25 is
    // as it was.
    for (int r = 1; r <= 24; ++r) {
      const std::string text = dos_sim::RowText(r);
      const std::string attributes = dos_sim::RowAttributes(r);
      for (std::size_t c = 0; c < 80; ++c) {
        if (text[c] != 'P') {
          EXPECT_EQ(attributes.substr(2 * c, 2), "07") << "row " << r << " column " << c + 1;
        }
      }
    }
    EXPECT_EQ(dos_sim::RowText(25), std::string(80, 'S'));
    EXPECT_EQ(dos_sim::RowAttributes(25), [] {
      std::string a;
      for (int i = 0; i < 80; ++i) a += "70";
      return a;
    }());
    EXPECT_EQ(Dos().cursor_row + 1, row.end_row);
    EXPECT_EQ(Dos().cursor_column + 1, row.end_column);
    int scrolls = 0;
    for (const std::string& call : Dos().video) {
      if (call.rfind("06", 0) != 0) continue;
      ++scrolls;
      EXPECT_EQ(call, "06 1 07 1,1-24,80");
    }
    EXPECT_EQ(scrolls, row.scrolls);
    EXPECT_EQ(Dos().faults, std::vector<std::string>{});
  }
}

// The report's line end comes in a write of its own: an exact fit before
// it still moves down one row only, while the cursor stands where the
// writer left it; a write that goes on without a line end starts on the
// next row.
TEST_F(DosMachine, AnExactFitWaitsForTheNextWrite) {
  struct FitRow {
    const char* name;
    std::vector<std::string> writes;  // after 80 columns from row 7, column 1
    int y_row;                        // where the 'y' of the last write lands
  };
  const std::vector<FitRow> rows = {
      {"a line end, then more", {"\r\n", "y"}, 8},
      {"more without a line end", {"y"}, 8},
      {"a line end and more in one write", {"\r\ny"}, 8},
  };
  for (const FitRow& row : rows) {
    SCOPED_TRACE(row.name);
    Boot(kDos330);
    Dos().cursor_row = 6;
    Dos().cursor_column = 0;
    host::dos::WriteToScreen(std::string(80, 'w'));
    EXPECT_EQ(Dos().cursor_row + 1, 7);
    for (const std::string& bytes : row.writes) host::dos::WriteToScreen(bytes);
    EXPECT_EQ(dos_sim::RowText(7), std::string(80, 'w'));
    EXPECT_EQ(dos_sim::RowText(row.y_row).substr(0, 2), "y ");
    EXPECT_EQ(Dos().cursor_row + 1, row.y_row);
    EXPECT_EQ(Dos().cursor_column + 1, 2);
  }
}

// Every text mode: the text area is every row but the last, as wide as
// the mode's columns (the BIOS's word at 40:4Ah), its rows from the byte
// at 40:84h on an EGA or later, 25 on an older adapter whatever that byte
// holds.
struct ModeRow {
  const char* name;
  std::uint8_t columns, rows;
  bool ega;
  std::optional<std::uint16_t> columns_word = std::nullopt;  // 40:4Ah when not the columns
  std::optional<std::uint8_t> rows_byte = std::nullopt;      // 40:84h when not the rows less one
  int row, column;                                           // the cursor before, from 1
  std::string bytes;
  std::vector<std::tuple<int, int, std::string>> texts;  // row, column, text
  int end_row, end_column;
  std::string scroll;  // each scroll of the text area; empty: none
};

TEST_F(DosMachine, TheScreenWriterKeepsToTheTextAreaOfEveryMode) {
  const std::string report = "File not found in module GONGWISE at address 0020:0010";
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>('a' + i % 26));
  const std::vector<ModeRow> rows = {
      {.name = "a columns word of 0: the mode is taken for 80 columns",
       .columns = 80,
       .rows = 25,
       .ega = true,
       .columns_word = 0,
       .row = 5,
       .column = 1,
       .bytes = hundred,
       .texts = {{5, 1, hundred.substr(0, 80)}, {6, 1, hundred.substr(80) + "P"}},
       .end_row = 6,
       .end_column = 21,
       .scroll = ""},
      {.name = "40x25: a cursor right of the text area writes in its row's last column",
       .columns = 40,
       .rows = 25,
       .ega = true,
       .row = 10,
       .column = 60,
       .bytes = "ab",
       .texts = {{10, 39, "Pa"}, {11, 1, "bP"}},
       .end_row = 11,
       .end_column = 2,
       .scroll = ""},
      {.name = "132x25: a scroll moves all 132 columns",
       .columns = 132,
       .rows = 25,
       .ega = true,
       .row = 24,
       .column = 1,
       .bytes = "last\r\nnew",
       .texts = {{23, 1, "last" + std::string(128, 'P')}, {24, 1, "new" + std::string(129, ' ')}},
       .end_row = 24,
       .end_column = 4,
       .scroll = "06 1 07 1,1-24,132"},
      {.name = "40x25: a line wraps at column 40",
       .columns = 40,
       .rows = 25,
       .ega = true,
       .row = 5,
       .column = 31,
       .bytes = "abcdefghijkl",
       .texts = {{5, 31, "abcdefghij"}, {6, 1, "klP"}},
       .end_row = 6,
       .end_column = 3,
       .scroll = ""},
      {.name = "40x25: the report on row 24 scrolls rows 1 to 24 of 40 columns",
       .columns = 40,
       .rows = 25,
       .ega = true,
       .row = 24,
       .column = 1,
       .bytes = "\r\n" + report + "\r\n",
       .texts = {{22, 1, report.substr(0, 40)}, {23, 1, report.substr(40) + "  "}},
       .end_row = 24,
       .end_column = 1,
       .scroll = "06 1 07 1,1-24,40"},
      {.name = "80x25 on an EGA: rows 1 to 24",
       .columns = 80,
       .rows = 25,
       .ega = true,
       .row = 24,
       .column = 1,
       .bytes = "last\r\nnew",
       .texts = {{23, 1, "lastP"}, {24, 1, "new "}},
       .end_row = 24,
       .end_column = 4,
       .scroll = "06 1 07 1,1-24,80"},
      {.name = "80x43: the cursor on row 40 writes there",
       .columns = 80,
       .rows = 43,
       .ega = true,
       .row = 40,
       .column = 1,
       .bytes = "\r\n" + report + "\r\n",
       .texts = {{41, 1, report + "P"}, {40, 1, "PP"}},
       .end_row = 42,
       .end_column = 1,
       .scroll = ""},
      {.name = "80x43: a line end on row 42 scrolls rows 1 to 42",
       .columns = 80,
       .rows = 43,
       .ega = true,
       .row = 42,
       .column = 1,
       .bytes = "last\r\nnew",
       .texts = {{41, 1, "lastP"}, {42, 1, "new "}},
       .end_row = 42,
       .end_column = 4,
       .scroll = "06 1 07 1,1-42,80"},
      {.name = "80x50: a cursor on row 50 writes on row 49",
       .columns = 80,
       .rows = 50,
       .ega = true,
       .row = 50,
       .column = 1,
       .bytes = "x\r\n",
       .texts = {{48, 1, "xP"}, {49, 1, "  "}},
       .end_row = 49,
       .end_column = 1,
       .scroll = "06 1 07 1,1-49,80"},
      {.name = "80x25 on an EGA whose BIOS leaves 0 at 40:84h: rows 1 to 24",
       .columns = 80,
       .rows = 25,
       .ega = true,
       .rows_byte = 0,
       .row = 24,
       .column = 1,
       .bytes = "last\r\nnew",
       .texts = {{23, 1, "lastP"}, {24, 1, "new "}},
       .end_row = 24,
       .end_column = 4,
       .scroll = "06 1 07 1,1-24,80"},
      {.name = "mode 7 on a monochrome adapter: 25 rows, whatever 40:84h holds",
       .columns = 80,
       .rows = 25,
       .ega = false,
       .row = 24,
       .column = 1,
       .bytes = "last\r\nnew",
       .texts = {{23, 1, "lastP"}, {24, 1, "new "}},
       .end_row = 24,
       .end_column = 4,
       .scroll = "06 1 07 1,1-24,80"},
  };
  for (const ModeRow& row : rows) {
    SCOPED_TRACE(row.name);
    Boot(kDos330);
    Dos().columns = row.columns;
    Dos().rows = row.rows;
    Dos().ega = row.ega;
    Dos().columns_word = row.columns_word;
    Dos().rows_byte = row.rows_byte;
    const int last = row.rows;
    for (int r = 0; r < last; ++r) {
      for (int c = 0; c < row.columns; ++c) {
        Dos().screen[r][c] = {r == last - 1 ? 'S' : 'P',
                              r == last - 1 ? std::uint8_t{0x70} : std::uint8_t{0x1F}};
      }
    }
    Dos().cursor_row = static_cast<std::uint8_t>(row.row - 1);
    Dos().cursor_column = static_cast<std::uint8_t>(row.column - 1);
    host::dos::WriteToScreen(row.bytes);
    for (const auto& [number, column, text] : row.texts) {
      EXPECT_EQ(dos_sim::RowText(number).substr(static_cast<std::size_t>(column - 1), text.size()),
                text)
          << "row " << number;
    }
    EXPECT_EQ(dos_sim::RowText(last), std::string(row.columns, 'S')) << "the last row";
    EXPECT_EQ(Dos().cursor_row + 1, row.end_row);
    EXPECT_EQ(Dos().cursor_column + 1, row.end_column);
    std::vector<std::string> scrolls;
    for (const std::string& call : Dos().video) {
      if (call.rfind("06", 0) == 0) scrolls.push_back(call);
    }
    for (const std::string& scroll : scrolls) EXPECT_EQ(scroll, row.scroll);
    EXPECT_EQ(scrolls.empty(), row.scroll.empty());
    EXPECT_EQ(Dos().faults, std::vector<std::string>{});
  }
}

// A whole run with standard output on the console: the report on the
// screen at the cursor, no byte through handle 1, row 25 untouched.
TEST_F(DosMachine, TheReportGoesStraightToTheScreen) {
  Boot(kDos330);
  std::filesystem::remove(Path(kStatus));
  Dos().output = Standard::kConsole;
  for (int c = 0; c < 80; ++c) Dos().screen[24][c] = {'S', 0x70};
  Dos().cursor_row = 23;
  Run();
  const std::string line = "File not found in module GONGWISE at address 0020:0010";
  EXPECT_EQ(dos_sim::RowText(23).substr(0, line.size()), line);
  EXPECT_EQ(dos_sim::RowAttributes(23).substr(0, 2 * line.size()), [&] {
    std::string a;
    for (std::size_t i = 0; i < line.size(); ++i) a += "07";
    return a;
  }());
  EXPECT_EQ(dos_sim::RowText(25), std::string(80, 'S'));
  EXPECT_EQ(Dos().cursor_row, 23);
  EXPECT_EQ(Dos().cursor_column, 0);
  for (const dos_sim::Request& r : Dos().requests) {
    EXPECT_FALSE(r.ah == 0x40 && r.before.bx == 1) << "console text through handle 1";
  }
}

// --- Start-up -------------------------------------------------------------------

struct StartRow {
  const char* name;
  Version version;
  int short_by;  // paragraphs the block lacks (negative: to spare)
  std::string output;
  bool dos1_end;
  bool version_table = false;  // 30h answered by a resident table, as on DOS 1 it is not
};

TEST_F(DosMachine, StartUpChecksTheVersionThenTheMemoryBlock) {
  const std::string old = "\r\nRequires DOS 2.10 or later\r\n";
  const std::string memory = "\r\nOut of memory\r\n";
  const std::vector<StartRow> rows = {
      {"DOS 1.0", {1, 0}, 0, old, true},
      {"DOS 1.25", {1, 25}, 0, old, true, true},
      {"DOS 2.0", {2, 0}, 0, old, true},
      {"DOS 2.0 short of memory too", {2, 0}, 1, old, true},
      {"DOS 2.10", {2, 10}, 0, "", false},
      {"DOS 3.30", {3, 30}, 0, "", false},
      {"one paragraph short", {5, 0}, 1, memory, false},
      {"the exact need", {5, 0}, 0, "", false},
      {"to spare", {5, 0}, -100, "", false},
  };
  for (const StartRow& row : rows) {
    SCOPED_TRACE(row.name);
    Boot(row.version);
    Dos().version_table = row.version_table;
    Dos().paragraphs_needed = 0x0900;
    dos_sim::SetBlock(static_cast<std::uint16_t>(0x0900 - row.short_by));
    const dos_sim::ProgramEnded ended = Run();
    EXPECT_EQ(ended.dos1_end, row.dos1_end);
    EXPECT_EQ(Dos().standard_output, row.output);
    if (!row.output.empty()) {
      // Nothing but the version, what standard output is (from DOS 2 on),
      // the message and the end was asked for.
      std::vector<int> asked;
      for (const dos_sim::Request& r : Dos().requests) asked.push_back(r.ah);
      const std::vector<int> expected =
          row.version.major < 2 ? std::vector<int>{0x30, 0x09} : std::vector<int>{0x30, 0x44, 0x09};
      EXPECT_EQ(asked, expected);
      EXPECT_FALSE(testing_support::FileExists(Path("PAGE.ANS")));
    } else {
      ExpectNoticesWritten();
    }
  }
}

// With standard output on the console, a start-up message goes to the
// screen as console text does, between two line ends: at the cursor, in
// the text area, the last row never written or scrolled. MS-DOS 1 has no
// way to tell the console, so its message goes through 09h.
struct StartScreenRow {
  const char* name;
  Version version;
  int short_by;
  std::uint8_t rows;
  std::string message;
  bool through_09h;
};

TEST_F(DosMachine, StartUpMessagesOnTheConsoleGoToTheTextArea) {
  const std::vector<StartScreenRow> rows = {
      {"DOS 2.0 on 25 rows", {2, 0}, 0, 25, "Requires DOS 2.10 or later", false},
      {"out of memory on 25 rows", {5, 0}, 1, 25, "Out of memory", false},
      {"out of memory on 50 rows", {5, 0}, 1, 50, "Out of memory", false},
      {"DOS 1.0", {1, 0}, 0, 25, "Requires DOS 2.10 or later", true},
  };
  for (const StartScreenRow& row : rows) {
    SCOPED_TRACE(row.name);
    Boot(row.version);
    Dos().output = Standard::kConsole;
    Dos().rows = row.rows;
    Dos().paragraphs_needed = 0x0900;
    dos_sim::SetBlock(static_cast<std::uint16_t>(0x0900 - row.short_by));
    const int last = row.rows;
    for (int c = 0; c < 80; ++c) Dos().screen[last - 1][c] = {'S', 0x70};
    Dos().cursor_row = static_cast<std::uint8_t>(last - 2);
    Run();
    const bool via_09h = dos_sim::FindRequest(0x09) != 0;
    EXPECT_EQ(via_09h, row.through_09h);
    if (row.through_09h) continue;
    // From the last row of the text area: a line end, the message, a line end.
    EXPECT_EQ(dos_sim::RowText(last - 2).substr(0, row.message.size() + 1), row.message + " ");
    EXPECT_EQ(dos_sim::RowAttributes(last - 2).substr(0, 2), "07");
    EXPECT_EQ(dos_sim::RowText(last - 1), std::string(80, ' '));
    EXPECT_EQ(dos_sim::RowText(last), std::string(80, 'S'));
    EXPECT_EQ(Dos().cursor_row + 1, last - 1);
    EXPECT_EQ(Dos().cursor_column, 0);
  }
}

}  // namespace
