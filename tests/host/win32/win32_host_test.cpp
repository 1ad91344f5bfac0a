// The run-time's services on the real Windows host: the answers of its
// file services on real files, its sharing rule, its devices, its drives
// and current directories, and the chain from a system error code to the
// error number a user sees.
#include "platform/win32/win32_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "host/win32/input_records.h"
#include "platform/host.h"
#include "runtime/failure_translation.h"

namespace {

// --- From a system error code to the error number -------------------------

enum class At { kReadingOpen, kWritingOpen, kCreate, kWrite, kRead };

// One row of the table: a system error code means different things by where it arises, so a row
// also holds the operation and the kind of handle. ERROR_DISK_FULL, for one, is expected as 61 at
// a write and as 67 at a create.
struct ErrorCase {
  const char* name;
  DWORD system_error;
  // Used twice: RequestOf turns it into the request the host is told of, and ErrorNumberFor picks
  // the run-time's function by it.
  At at;
  bool character_device;
  int error_number;  // the documented error the user sees
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase; without it a failed row would be shown as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << c.name << " (system error " << c.system_error << ")";
}

// Folds the five operations into the three requests the host tells apart. The kinds of open become
// one here; ErrorNumberFor separates them again, since the run-time gives them different numbers.
host::win32::Request RequestOf(At at) {
  switch (at) {
    case At::kReadingOpen:
    case At::kWritingOpen:
    case At::kCreate:
      return host::win32::Request::kOpen;
    case At::kWrite:
      return host::win32::Request::kWrite;
    // Leaves the switch instead of returning, so that the function ends in a return on all paths.
    // With no default label, a compiler that checks switches can still point out a new enumerator
    // that has no case.
    case At::kRead:
      break;
  }
  return host::win32::Request::kTransfer;
}

// The step of the channel whose reply the request's failure becomes.
RequestStep StepOf(At at) {
  switch (at) {
    case At::kReadingOpen:
      return RequestStep::kReadingOpen;
    case At::kWritingOpen:
      return RequestStep::kFirstOpen;
    case At::kCreate:
      return RequestStep::kCreate;
    case At::kWrite:
    case At::kRead:
      break;
  }
  return RequestStep::kTransfer;
}

class SystemErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SystemErrorTest, ReachesTheDocumentedErrorNumber) {
  const ErrorCase& c = GetParam();
  const host::Reply reply =
      host::win32::ReplyForError(c.system_error, RequestOf(c.at), c.character_device);
  EXPECT_NE(reply.kind, host::ReplyKind::kDone);
  EXPECT_EQ(ErrorForReply(reply, StepOf(c.at), c.character_device), c.error_number);
}

// Several codes appear twice with one circumstance changed, to pin what the number depends on:
// ERROR_NOT_READY is 71 at an open on a disk and 24 at a write to a device, ERROR_NO_DATA is 75 on
// a file and 57 on a device. The row names become parts of the test names, so they must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, SystemErrorTest,
    ::testing::Values(
        ErrorCase{"FileNotFoundReading", ERROR_FILE_NOT_FOUND, At::kReadingOpen, false, 53},
        ErrorCase{"PathNotFoundReading", ERROR_PATH_NOT_FOUND, At::kReadingOpen, false, 76},
        ErrorCase{"PathNotFoundWriting", ERROR_PATH_NOT_FOUND, At::kWritingOpen, false, 76},
        ErrorCase{"InvalidDrive", ERROR_INVALID_DRIVE, At::kReadingOpen, false, 76},
        ErrorCase{"InvalidName", ERROR_INVALID_NAME, At::kWritingOpen, false, 76},
        ErrorCase{"NotADirectory", ERROR_DIRECTORY, At::kReadingOpen, false, 76},
        ErrorCase{"AccessDeniedReading", ERROR_ACCESS_DENIED, At::kReadingOpen, false, 75},
        ErrorCase{"AccessDeniedWriting", ERROR_ACCESS_DENIED, At::kWritingOpen, false, 75},
        ErrorCase{"TooManyOpenFilesWriting", ERROR_TOO_MANY_OPEN_FILES, At::kWritingOpen, false,
                  67},
        ErrorCase{"SharingViolationReading", ERROR_SHARING_VIOLATION, At::kReadingOpen, false, 70},
        ErrorCase{"SharingViolationWriting", ERROR_SHARING_VIOLATION, At::kWritingOpen, false, 70},
        ErrorCase{"LockViolationReading", ERROR_LOCK_VIOLATION, At::kRead, false, 70},
        ErrorCase{"LockViolationWriting", ERROR_LOCK_VIOLATION, At::kWrite, false, 70},
        ErrorCase{"WriteProtected", ERROR_WRITE_PROTECT, At::kWritingOpen, false, 70},
        ErrorCase{"BadUnit", ERROR_BAD_UNIT, At::kReadingOpen, false, 68},
        ErrorCase{"NotReadyDisk", ERROR_NOT_READY, At::kReadingOpen, false, 71},
        ErrorCase{"NotReadyDevice", ERROR_NOT_READY, At::kWrite, true, 24},
        ErrorCase{"NoMediaInDrive", ERROR_NO_MEDIA_IN_DRIVE, At::kReadingOpen, false, 71},
        ErrorCase{"DataErrorDisk", ERROR_CRC, At::kRead, false, 57},
        ErrorCase{"UnknownMedia", ERROR_NOT_DOS_DISK, At::kReadingOpen, false, 72},
        ErrorCase{"OutOfPaper", ERROR_OUT_OF_PAPER, At::kWrite, true, 27},
        ErrorCase{"WriteFault", ERROR_WRITE_FAULT, At::kWrite, false, 25},
        ErrorCase{"GeneralFailureDisk", ERROR_GEN_FAILURE, At::kRead, false, 57},
        ErrorCase{"GeneralFailureDevice", ERROR_GEN_FAILURE, At::kRead, true, 57},
        ErrorCase{"DeviceIoError", ERROR_IO_DEVICE, At::kWrite, false, 57},
        ErrorCase{"DiskFullWriting", ERROR_DISK_FULL, At::kWrite, false, 61},
        ErrorCase{"HandleDiskFullWriting", ERROR_HANDLE_DISK_FULL, At::kWrite, false, 61},
        ErrorCase{"DiskFullAtCreate", ERROR_DISK_FULL, At::kCreate, false, 67},
        ErrorCase{"BrokenPipeWriting", ERROR_NO_DATA, At::kWrite, false, 75},
        ErrorCase{"DeviceRefusesWrite", ERROR_NO_DATA, At::kWrite, true, 57}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Real files ----------------------------------------------------------

// A fresh directory under the system's temporary directory, removed with
// its files at the end.
class Win32FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH];
    char name[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, base), 0U);
    // With 0 as its number the system picks an unused name and creates an empty file to hold it.
    // That file has to go before a directory can take the name.
    ASSERT_NE(GetTempFileNameA(base, "gw", 0, name), 0U);
    ASSERT_TRUE(DeleteFileA(name));
    ASSERT_TRUE(CreateDirectoryA(name, nullptr));
    // Set last, so that it names a directory that was really made.
    dir_ = name;
  }

  // RemoveDirectoryA removes empty directories only, hence the order: files, then the directories
  // made in the test, then the one that holds them all. A file missing from made_ would leave its
  // directory behind.
  void TearDown() override {
    for (const std::string& handle_name : made_) {
      // DeleteFileA refuses a file with the read-only attribute, which one of the tests sets.
      SetFileAttributesA(handle_name.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(handle_name.c_str());
    }
    // Backwards, so that a directory made inside an earlier one goes before its parent.
    for (auto it = directories_.rbegin(); it != directories_.rend(); ++it) {
      RemoveDirectoryA(it->c_str());
    }
    RemoveDirectoryA(dir_.c_str());
  }

  // Builds a name and nothing more: no file is made or noted for removal, and blanks in the name
  // stay as they are.
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }

  // Makes the file with the system's own calls, not the host services under test, and closes it
  // before returning, so that no handle of the fixture affects the sharing tests.
  std::string MakeFile(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions can stand only in functions
    // that return void.
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    // CREATE_ALWAYS already leaves an empty file, so there is nothing to write for empty contents.
    if (!bytes.empty()) {
      EXPECT_TRUE(
          WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }
    ::CloseHandle(file);
    made_.push_back(path);
    return path;
  }

  std::string MakeDirectory(const std::string& name) {
    const std::string path = Path(name);
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    directories_.push_back(path);
    return path;
  }

  // Reads the file past the host services, so a fault in them cannot hide itself. A file that
  // cannot be opened gives a marker text, which keeps it apart from an empty file.
  static std::string Contents(const std::string& path) {
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // A successful read of zero bytes is the end of the file; a failed read ends the loop too,
    // with the bytes got so far.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
      bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
  }

  // For opens that must succeed: the value of the reply is then the handle, and the caller has to
  // close it.
  host::Handle Open(const std::string& path, host::AccessCode access) {
    const host::Reply reply = host::OpenFile(path, access);
    EXPECT_EQ(reply.kind, host::ReplyKind::kDone) << path;
    return reply.value;
  }

  // Checks both numbers of a refusal, the answer and the finer extended error. The text in what
  // names the step, since a failure is reported at the lines in here and not at the call.
  static void ExpectRefused(const char* what, const host::Reply& reply, std::uint16_t answer,
                            int extended) {
    EXPECT_EQ(reply.kind, host::ReplyKind::kRefused) << what;
    EXPECT_EQ(reply.value, answer) << what;
    EXPECT_EQ(reply.extended_error, extended) << what;
  }

  std::string dir_;
  // Full paths to delete at the end. MakeFile adds its own; a test that creates a file through the
  // host must add it by hand.
  std::vector<std::string> made_;
  // In the order they were made, which TearDown relies on.
  std::vector<std::string> directories_;
};

// The answers expected are 2 for a missing file, 3 for a missing directory on the way to it, and 5
// for a directory opened as a file or a read-only file opened for writing; the extended error is
// the same number in these cases.
TEST_F(Win32FileTest, OpenAnswersForMissingFilesDirectoriesAndReadOnlyFiles) {
  ExpectRefused("missing file", host::OpenFile(Path("MISSING.DAT"), host::AccessCode::kReadOnly), 2,
                2);
  ExpectRefused("missing directory, reading",
                host::OpenFile(Path("NODIR\\X.DAT"), host::AccessCode::kReadOnly), 3, 3);
  ExpectRefused("missing directory, writing",
                host::OpenFile(Path("NODIR\\X.DAT"), host::AccessCode::kWriteOnly), 3, 3);
  // A create does not make the directories that lead to the file.
  ExpectRefused("missing directory, create", host::CreateFile(Path("NODIR\\X.DAT")), 3, 3);
  MakeDirectory("SUB");
  ExpectRefused("directory", host::OpenFile(Path("SUB"), host::AccessCode::kReadOnly), 5, 5);

  const std::string read_only = MakeFile("RO.DAT", "kept");
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  ExpectRefused("read-only file", host::OpenFile(read_only, host::AccessCode::kWriteOnly), 5, 5);
  // The same file opens for reading, so the refusal above came from the wish to write.
  const host::Handle reading = Open(read_only, host::AccessCode::kReadOnly);
  EXPECT_EQ(host::CloseHandle(reading).kind, host::ReplyKind::kDone);
  EXPECT_EQ(Contents(read_only), "kept");
}

// The system looks names up ignoring case: an existing file is found under
// the upper-case name the run-time resolves to.
TEST_F(Win32FileTest, UpperCaseNameFindsLowerCaseFile) {
  MakeFile("page.ans", "lower");
  const host::Handle handle = Open(Path("PAGE.ANS"), host::AccessCode::kReadOnly);
  unsigned char buffer[16] = {};
  const host::Reply read = host::ReadHandle(handle, buffer, sizeof buffer);
  EXPECT_EQ(read.kind, host::ReplyKind::kDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read.value), "lower");
  host::CloseHandle(handle);
}

// Reading lets others read and write; writing lets others only read, so
// a second writer is refused as a sharing violation, error 70.
TEST_F(Win32FileTest, SecondWriterMeetsASharingViolation) {
  const std::string path = MakeFile("NOTICE.ANS", "old");
  const host::Handle writer = Open(path, host::AccessCode::kWriteOnly);

  const host::Reply second = host::OpenFile(path, host::AccessCode::kWriteOnly);
  ExpectRefused("second writer", second, 5, 32);
  EXPECT_EQ(ErrorForReply(second, RequestStep::kFirstOpen, false), 70);
  const host::Handle reader = Open(path, host::AccessCode::kReadOnly);
  EXPECT_EQ(host::CloseHandle(reader).kind, host::ReplyKind::kDone);
  EXPECT_EQ(host::CloseHandle(writer).kind, host::ReplyKind::kDone);

  const host::Handle first_reader = Open(path, host::AccessCode::kReadOnly);
  const host::Handle later_writer = Open(path, host::AccessCode::kWriteOnly);
  host::CloseHandle(later_writer);
  host::CloseHandle(first_reader);
}

// The create only follows an open that found no file: a file that stands
// by then keeps its bytes.
TEST_F(Win32FileTest, CreateKeepsAFileThatAppearedMeanwhile) {
  const host::Reply created = host::CreateFile(Path("NEW.BBS"));
  ASSERT_EQ(created.kind, host::ReplyKind::kDone);
  host::CloseHandle(created.value);
  // Made through the host and not by MakeFile, so it has to be noted for removal here.
  made_.push_back(Path("NEW.BBS"));
  EXPECT_EQ(Contents(Path("NEW.BBS")), "");

  const std::string existing = MakeFile("OTHER.BBS", "another node's notice");
  // The create must succeed and give a usable handle, yet leave the old bytes; a create that
  // emptied the file would fail the check of the contents.
  const host::Reply reopened = host::CreateFile(existing);
  ASSERT_EQ(reopened.kind, host::ReplyKind::kDone);
  host::CloseHandle(reopened.value);
  EXPECT_EQ(Contents(existing), "another node's notice");
}

// Blanks at the end of a name part or an extension are padding, as a batch
// line "gongwise.exe STATUS.DAT TXT\PAGE >> LOG.TXT" hands them over:
// "TXT \PAGE .ANS " names TXT\PAGE.ANS; a name part of blanks only before
// its point names nothing, and nothing is created.
TEST_F(Win32FileTest, BlanksAtTheEndOfANamePartArePadding) {
  const std::string txt = MakeDirectory("TXT");
  // Blanks stand at the end of all three parts: the directory, the name before the point and the
  // extension.
  const host::Reply created = host::CreateFile(Path("TXT \\PAGE .ANS "));
  ASSERT_EQ(created.kind, host::ReplyKind::kDone);
  host::CloseHandle(created.value);
  made_.push_back(txt + "\\PAGE.ANS");
  // Looks for the name with its inner blank. The system itself drops blanks at the very end of a
  // name but keeps one before the point, so a host that passed the name on would have made this
  // file.
  EXPECT_EQ(GetFileAttributesA((txt + "\\PAGE .ANS").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA((txt + "\\PAGE.ANS").c_str()), INVALID_FILE_ATTRIBUTES);
  // A bad name has a reply kind of its own, apart from a refusal by the system.
  EXPECT_EQ(host::CreateFile(Path("TXT\\  .ANS")).kind, host::ReplyKind::kBadName);
  EXPECT_EQ(GetFileAttributesA((txt + "\\.ANS").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A write of zero bytes cuts the file where the handle stands.
TEST_F(Win32FileTest, ZeroByteWriteCutsAtTheCurrentPosition) {
  // Much longer than the new text, so that a missing cut shows: after three bytes written at the
  // start, the file would be "new" and 997 old characters.
  const std::string longer = MakeFile("LONG.ANS", std::string(1000, '#'));
  host::Handle handle = Open(longer, host::AccessCode::kWriteOnly);
  const unsigned char bytes[3] = {'n', 'e', 'w'};
  EXPECT_EQ(host::WriteHandle(handle, bytes, 3).value, 3);
  // The handle stands at 3 after the write, so the cut leaves three bytes. With a count of zero
  // the buffer may be null.
  EXPECT_EQ(host::WriteHandle(handle, nullptr, 0).kind, host::ReplyKind::kDone);
  host::CloseHandle(handle);
  EXPECT_EQ(Contents(longer), "new");

  // A new handle stands at 0, so the cut comes before the first byte and empties the file.
  handle = Open(longer, host::AccessCode::kWriteOnly);
  EXPECT_EQ(host::WriteHandle(handle, nullptr, 0).kind, host::ReplyKind::kDone);
  host::CloseHandle(handle);
  EXPECT_EQ(Contents(longer), "");
}

// The system's own device name, in any directory, is its character device.
TEST_F(Win32FileTest, NulIsACharacterDevice) {
  // Tried bare and with a directory before it, since the system knows the device by the last part
  // of the name.
  for (const std::string& name : {std::string("NUL"), Path("NUL")}) {
    SCOPED_TRACE(name);
    const host::Handle writer = Open(name, host::AccessCode::kWriteOnly);
    const host::Reply information = host::GetDeviceInformation(writer);
    EXPECT_EQ(information.kind, host::ReplyKind::kDone);
    EXPECT_NE(information.value & host::kDeviceIsCharacter, 0);
    EXPECT_EQ(host::SetBinaryMode(writer).kind, host::ReplyKind::kDone);
    const unsigned char byte = 'x';
    EXPECT_EQ(host::WriteHandle(writer, &byte, 1).value, 1);
    // A device has no length to cut, but the call must still report success.
    EXPECT_EQ(host::WriteHandle(writer, nullptr, 0).kind, host::ReplyKind::kDone);
    host::CloseHandle(writer);

    const host::Handle reader = Open(name, host::AccessCode::kReadOnly);
    unsigned char buffer[1] = {};
    // Reading NUL gives the end of the file at once: success with zero bytes, not a refusal.
    const host::Reply read = host::ReadHandle(reader, buffer, 1);
    EXPECT_EQ(read.kind, host::ReplyKind::kDone);
    EXPECT_EQ(read.value, 0);
    host::CloseHandle(reader);
  }
  // The counter-check: on a disk file the same bit must be clear.
  const std::string file = MakeFile("FILE.DAT", "x");
  const host::Handle handle = Open(file, host::AccessCode::kReadOnly);
  EXPECT_EQ(host::GetDeviceInformation(handle).value & host::kDeviceIsCharacter, 0);
  host::CloseHandle(handle);
}

TEST_F(Win32FileTest, ClosedHandleIsRefused) {
  const host::Handle handle = Open(MakeFile("ONCE.DAT", ""), host::AccessCode::kReadOnly);
  EXPECT_EQ(host::CloseHandle(handle).kind, host::ReplyKind::kDone);
  // Nothing is opened between the two closes, so the handle's value cannot have been given out
  // again.
  EXPECT_EQ(host::CloseHandle(handle).kind, host::ReplyKind::kRefused);
}

// --- Drives and current directories --------------------------------------

// The current directory of the drive, through the host's fixed buffer.
bool CurrentDirectory(char drive, std::string& directory) {
  char buffer[MAX_PATH];
  std::size_t length = 0;
  // On failure the caller's string keeps its old value.
  if (!host::GetCurrentDirectory(drive, buffer, sizeof buffer, length)) return false;
  // Takes the text by its length, not up to a terminator, and never more than the buffer holds.
  directory.assign(buffer, std::min(length, sizeof buffer));
  return true;
}

// The current directory belongs to the whole process, so a test that moves it must put it back for
// the tests after it.
class Win32DriveTest : public Win32FileTest {
 protected:
  void SetUp() override {
    Win32FileTest::SetUp();
    char saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, saved), 0U);
    saved_ = saved;
  }
  void TearDown() override {
    // Before the base class cleans up: Windows does not remove a directory that is a process's
    // current one.
    SetCurrentDirectoryA(saved_.c_str());
    Win32FileTest::TearDown();
  }
  std::string saved_;
};

TEST_F(Win32DriveTest, CurrentDirectoryWithoutDriveAndLeadingSeparator) {
  const std::string sub = MakeDirectory("Node1");
  ASSERT_TRUE(SetCurrentDirectoryA(sub.c_str()));
  const char drive = host::GetCurrentDrive();
  // Clears the bit that tells a small ASCII letter from its capital, 'c' (0x63) to 'C' (0x43),
  // because the host is expected to name the drive by its capital.
  const char expected_drive = static_cast<char>(sub[0] & ~0x20);
  EXPECT_EQ(drive, expected_drive);
  std::string directory;
  ASSERT_TRUE(CurrentDirectory(drive, directory));
  // As the system keeps it, case included.
  EXPECT_EQ(directory, sub.substr(3));
  // The last six characters are the separator and "Node1"; a host that changed the name to
  // capitals would fail here.
  EXPECT_EQ(directory.substr(directory.size() - 6), "\\Node1");

  // At the root nothing is left once the drive and the separator are taken off: the call succeeds
  // with an empty text.
  const char root[] = {sub[0], ':', '\\', '\0'};
  ASSERT_TRUE(SetCurrentDirectoryA(root));
  ASSERT_TRUE(CurrentDirectory(drive, directory));
  EXPECT_EQ(directory, "");
}

// Needs a drive letter that is not in use, and searches from Z down for one.
TEST_F(Win32DriveTest, NoCurrentDirectoryOnAMissingDrive) {
  const DWORD drives = GetLogicalDrives();
  char missing = 0;
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    // Bit 0 of the mask stands for A and bit 25 for Z; a clear bit means that there is no such
    // drive.
    if ((drives & (1UL << (letter - 'A'))) == 0) {
      missing = letter;
      break;
    }
  }
  ASSERT_NE(missing, 0) << "every drive letter is in use";
  std::string directory = "unchanged";
  EXPECT_FALSE(CurrentDirectory(missing, directory));
  // A character that is no drive letter fails in the same way as a missing drive.
  EXPECT_FALSE(CurrentDirectory('1', directory));
  // An absolute name there reaches the system, which finds no path.
  const std::string name = std::string(1, missing) + ":\\X.DAT";
  // The answer is 3, path not found, and not 2, because the drive itself is missing and not just
  // the file.
  ExpectRefused("missing drive, reading", host::OpenFile(name, host::AccessCode::kReadOnly), 3, 3);
  ExpectRefused("missing drive, writing", host::OpenFile(name, host::AccessCode::kWriteOnly), 3, 3);
}

// --- The pause prompt's key ----------------------------------------------------

using input_records::KeyEvent;

// One event, judged by itself, and whether the pause must end at it.
struct PromptKeyRow {
  const char* name;
  INPUT_RECORD event;
  bool ends_the_wait;
};

// The wait ends at the first key-down of a key that gives a character or
// a code of its own: a modifier pressed before it (Shift for a capital
// letter), a key-up and events of other kinds go by.
TEST(Win32PromptKeyTest, TheWaitEndsAtAKeyDownThatIsNoModifier) {
  // Only the type is set: an event of another kind must be passed over whatever the rest of the
  // record holds.
  INPUT_RECORD mouse = {};
  mouse.EventType = MOUSE_EVENT;
  // The character alone cannot decide: F1 and Shift both carry 0, yet F1 ends the wait and Shift
  // does not, so the virtual key has to be looked at. Ctrl-C, character 3, counts as a key like
  // others, and the lock keys and the Windows key go by like modifiers. The key-up of X carries
  // the same character as its key-down, so the direction matters too.
  const std::vector<PromptKeyRow> rows = {
      {"a letter", KeyEvent('X', 'x', true), true},
      {"a capital, once Shift is down", KeyEvent('X', 'X', true), true},
      {"F1", KeyEvent(VK_F1, 0, true), true},
      {"Ctrl-C", KeyEvent('C', 0x03, true), true},
      {"Shift down", KeyEvent(VK_SHIFT, 0, true), false},
      {"Ctrl down", KeyEvent(VK_CONTROL, 0, true), false},
      {"Alt down", KeyEvent(VK_MENU, 0, true), false},
      {"Caps Lock", KeyEvent(VK_CAPITAL, 0, true), false},
      {"Num Lock", KeyEvent(VK_NUMLOCK, 0, true), false},
      {"Scroll Lock", KeyEvent(VK_SCROLL, 0, true), false},
      {"a Windows key", KeyEvent(VK_LWIN, 0, true), false},
      {"a letter's key-up", KeyEvent('X', 'x', false), false},
      {"the mouse", mouse, false},
  };
  for (const PromptKeyRow& row : rows) {
    EXPECT_EQ(host::win32::EndsThePause(row.event), row.ends_the_wait) << row.name;
  }
}

// An event of another kind shares the key event's place in the record:
// a focus change's bSetFocus, a mouse's position, a menu's command and a
// new buffer size lie where bKeyDown does, and none may pass for a key.
TEST(Win32PromptKeyTest, EventsOfOtherKindsNeverEndTheWait) {
  INPUT_RECORD menu = {};
  menu.EventType = MENU_EVENT;
  menu.Event.MenuEvent.dwCommandId = 0x100;
  INPUT_RECORD size = {};
  size.EventType = WINDOW_BUFFER_SIZE_EVENT;
  size.Event.WindowBufferSizeEvent.dwSize = {80, 25};
  const std::vector<PromptKeyRow> rows = {
      {"the window gains the focus", input_records::FocusGained(), false},
      {"a click at a place on the screen", input_records::MouseClick(), false},
      {"a menu command", menu, false},
      {"a new buffer size", size, false},
  };
  for (const PromptKeyRow& row : rows) {
    ASSERT_NE(row.event.Event.KeyEvent.bKeyDown, FALSE) << row.name << " lies over a key-down";
    EXPECT_EQ(host::win32::EndsThePause(row.event), row.ends_the_wait) << row.name;
  }
}

// --- The interrupt keys ---------------------------------------------------------

// Ctrl-C and Ctrl-Break, from the keyboard or sent to the run's process
// group, do not end the run; the console's close and the end of the
// session still do.
TEST(Win32InterruptTest, CtrlCAndCtrlBreakAreTakenOthersLeftToTheSystem) {
  const struct {
    const char* name;
    DWORD event;
    bool taken;
  } rows[] = {
      {"Ctrl-C", CTRL_C_EVENT, true},
      {"Ctrl-Break", CTRL_BREAK_EVENT, true},
      {"the console closed", CTRL_CLOSE_EVENT, false},
      {"a log-off", CTRL_LOGOFF_EVENT, false},
      {"a shut-down", CTRL_SHUTDOWN_EVENT, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(host::win32::IsInterrupt(row.event), row.taken) << row.name;
}

// The handler the run installs, as it hands it to the system: it takes
// Ctrl-C and Ctrl-Break and leaves the rest to the system, and the run
// removes that same handler at its end. (Wine sends no control event to a
// console without a window, so no real event reaches it here.)
struct Registration {
  PHANDLER_ROUTINE handler;
  BOOL add;
};

std::vector<Registration> registrations;

BOOL WINAPI WatchRegistration(PHANDLER_ROUTINE handler, BOOL add) {
  registrations.push_back({handler, add});
  return TRUE;
}

TEST(Win32InterruptTest, TheRunsHandlerTakesTheInterruptKeysUntilItIsRemoved) {
  registrations.clear();
  const host::win32::ControlHandlerRegistration system = host::win32::register_control_handler;
  host::win32::register_control_handler = WatchRegistration;
  host::SwitchBreakCheckingOff();
  host::RestoreBreakChecking();
  host::win32::register_control_handler = system;
  ASSERT_EQ(registrations.size(), 2U);
  const PHANDLER_ROUTINE handler = registrations[0].handler;
  ASSERT_NE(handler, nullptr) << "no handler of the run's own";
  EXPECT_TRUE(registrations[0].add);
  EXPECT_EQ(registrations[1].handler, handler);
  EXPECT_FALSE(registrations[1].add);
  const struct {
    const char* name;
    DWORD event;
    BOOL answer;
  } rows[] = {
      {"Ctrl-C", CTRL_C_EVENT, TRUE},
      {"Ctrl-Break", CTRL_BREAK_EVENT, TRUE},
      {"the console closed", CTRL_CLOSE_EVENT, FALSE},
      {"a log-off", CTRL_LOGOFF_EVENT, FALSE},
      {"a shut-down", CTRL_SHUTDOWN_EVENT, FALSE},
  };
  for (const auto& row : rows) EXPECT_EQ(handler(row.event), row.answer) << row.name;
}

// --- The 32-bit program's GetTickCount64 --------------------------------------

// The 32-bit program meets the thread library's GetTickCount64 with one of
// its own, which calls the system's where there is one: its count keeps
// with the system's. (The 64-bit program imports the system's own.)
#if !defined(_WIN64)
TEST(Win32TickCountTest, TheProgramsCountIsTheSystems) {
  using TickCounter = ULONGLONG(WINAPI*)();
  const FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount64");
  ASSERT_NE(found, nullptr) << "this system has no GetTickCount64 to compare with";
  const auto system = reinterpret_cast<TickCounter>(reinterpret_cast<void*>(found));
  ASSERT_NE(reinterpret_cast<void*>(&GetTickCount64), reinterpret_cast<void*>(found))
      << "the test calls the system's GetTickCount64, not the program's";
  const ULONGLONG before = system();
  const ULONGLONG programs = GetTickCount64();
  const ULONGLONG after = system();
  EXPECT_LE(before, programs);
  EXPECT_LE(programs, after);
}

ULONGLONG WINAPI FixedCount() { return 0x123456789ULL; }

// Where the system has no GetTickCount64 (XP), the count is GetTickCount's;
// where it has one, that function's. Wine has it even when set to XP, so
// the lookup's result is handed in.
TEST(Win32TickCountTest, WithoutTheSystemsFunctionTheCountIsGetTickCounts) {
  const ULONGLONG before = GetTickCount();
  const ULONGLONG fallback = host::win32::TickCountFrom(nullptr);
  const ULONGLONG after = GetTickCount();
  EXPECT_LE(before, fallback);
  EXPECT_LE(fallback, after);
  const auto fixed = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&FixedCount));
  EXPECT_EQ(host::win32::TickCountFrom(fixed), 0x123456789ULL);
}
#endif

// --- The error mode -----------------------------------------------------------

// The process's error mode, read without changing it.
UINT CurrentErrorMode() {
  const UINT mode = SetErrorMode(0);
  SetErrorMode(mode);
  return mode;
}

// The run asks that device errors come back as codes and that a missing
// file raise no message box; the caller's own bits stay with them for the
// run, and its mode comes back whole at the end.
TEST(Win32ErrorModeTest, TheCallersBitsStayDuringTheRunAndAreGivenBack) {
  const UINT saved = CurrentErrorMode();
  SetErrorMode(SEM_NOGPFAULTERRORBOX);
  host::TakeOverDeviceErrors();
  const UINT during = CurrentErrorMode();
  host::GiveBackDeviceErrors();
  const UINT after = CurrentErrorMode();
  SetErrorMode(saved);
  EXPECT_EQ(during, static_cast<UINT>(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS |
                                      SEM_NOOPENFILEERRORBOX));
  EXPECT_EQ(after, static_cast<UINT>(SEM_NOGPFAULTERRORBOX));
}

}  // namespace
