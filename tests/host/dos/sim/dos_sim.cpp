#include "dos_sim.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/dos/dos_host.h"

// The program's main, compiled under this name for the simulation.
int GongwiseMain(int argc, char** argv);

namespace dos_sim {
namespace {

namespace fs = std::filesystem;
using host::dos::Registers;
using host::dos::Vector;

constexpr std::uint16_t kConsoleWord = 0x80D3;  // character device, console input and output
constexpr std::uint16_t kNulWord = 0x8084;
// Counted from zero, as 19h reports it. Bit 7 is clear, so the same value also serves as a file's
// device word and marks the handle as no device.
constexpr std::uint16_t kDriveC = 2;
constexpr std::uint16_t kFailOnInt24 = 0x53;
constexpr std::uint16_t kInvalidFunction = 1;
constexpr std::uint16_t kFileNotFound = 2;
constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kTooManyOpenFiles = 4;
constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kInvalidHandle = 6;
constexpr std::uint16_t kInvalidDrive = 15;
// Handles below this are kept for the standard ones and cannot be closed through 3Eh. With 19 as
// the last, 15 files can be open at once.
constexpr std::uint16_t kFirstFileHandle = 5;
constexpr std::uint16_t kLastHandle = 19;
// OwnHandlerVector adds the vector number, giving 0E23h or 0E24h. The address is only a mark to
// compare with; RaiseCriticalError calls the handler's C++ function directly.
constexpr std::uint16_t kOwnHandlerOffset = 0x0E00;

Machine* machine = nullptr;
// Kept outside Machine, so Boot has to reset it by hand. Functions 4Ch and 59h do not advance it.
int request_count = 0;

// Only the low eight bits are shown: 1234h gives "34".
std::string Hex2(unsigned value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

void Fault(const std::string& what) { Dos().faults.push_back(what); }

// The minor number counts in hundredths, so 3.10 becomes 310 and compares properly with the DOS
// 3.1 threshold below.
int Version() { return Dos().major * 100 + Dos().minor; }

// --- The screen ------------------------------------------------------------

void ScrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t attribute) {
  Machine& m = Dos();
  // Rows are copied in place from the top down, so a source row is read before it is overwritten.
  // With rows 0 to 24 and one line, row 23 takes row 24 and row 24 turns blank. A line count of
  // the window's height or more blanks it all.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const int from = row + lines;
      m.screen[row][column] = from <= bottom ? m.screen[from][column] : Cell{' ', attribute};
    }
  }
}

// The system's own character output (40h on the console, 09h): the BIOS
// teletype, which keeps the cell's attribute and scrolls every row.
void Teletype(char c) {
  Machine& m = Dos();
  if (c == '\r') {
    m.cursor_column = 0;
    return;
  }
  const int last_row = m.rows - 1;
  auto down = [&m, last_row] {
    if (m.cursor_row < last_row) {
      ++m.cursor_row;
    } else {
      // The attribute is passed by value, so the new bottom row gets the colour that row's first
      // cell had before the scroll.
      ScrollUp(0, 0, last_row, m.columns - 1, 1, m.screen[last_row][0].attribute);
    }
  };
  if (c == '\n') {
    down();
    return;
  }
  m.screen[m.cursor_row][m.cursor_column].character = c;
  // The wrap happens as soon as the last column is filled, not at the next character. A character
  // in the bottom right corner therefore scrolls the screen at once.
  if (++m.cursor_column == m.columns) {
    m.cursor_column = 0;
    down();
  }
}

// --- Files -------------------------------------------------------------------

std::string HostPath(const std::string& dos_path, bool& on_drive) {
  std::string rest = dos_path;
  on_drive = true;
  if (rest.size() >= 2 && rest[1] == ':') {
    // Another drive only clears the flag; a path under the root is still built, so callers must
    // test on_drive before using it.
    if (rest[0] != 'C' && rest[0] != 'c') on_drive = false;
    rest = rest.substr(2);
  }
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
    // A name without a leading slash is taken from the current directory: with "WORK" current,
    // "C:A.TXT" ends as root/WORK/A.TXT. Letter case is kept, and the resulting string is the
    // exact key for attributes and character_devices.
    rest = Dos().current_directory.empty() ? rest : Dos().current_directory + "\\" + rest;
  } else {
    rest = rest.substr(1);
  }
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return rest.empty() ? Dos().root : Dos().root + "/" + rest;
}

// A file that cannot be opened reads as empty, so callers check existence where the difference
// matters.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Store(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The limit of 200 characters stops the scan when the terminator is missing.
std::string NameAt(const void* memory) {
  if (memory == nullptr) return "";
  const char* name = static_cast<const char*>(memory);
  std::string text;
  for (std::size_t i = 0; i < 200 && name[i] != '\0'; ++i) text.push_back(name[i]);
  return text;
}

// Gives the lowest free handle in AX. Carry is not touched on success, because EnterDos has
// cleared it beforehand.
bool TakeHandle(OpenFile file, Registers& r) {
  for (std::uint16_t h = kFirstFileHandle; h <= kLastHandle; ++h) {
    if (Dos().handles.contains(h)) continue;
    Dos().handles[h] = std::move(file);
    r.ax = h;
    return true;
  }
  r.carry = true;
  r.ax = kTooManyOpenFiles;
  return false;
}

// The code is also kept for 59h, and later successful requests do not clear it.
void Refuse(Registers& r, std::uint16_t code) {
  r.carry = true;
  r.ax = code;
  Dos().last_extended_error = code;
}

void Open(Registers& r, const std::string& name) {
  if ((r.ax & 0x70) != 0) Fault("open with sharing bits " + Hex2(r.ax));
  bool on_drive = true;
  const std::string path = HostPath(name, on_drive);
  const std::uint8_t access = r.ax & 0x07;
  // The parent directory is tested before the file, so a missing directory gives 3 and a missing
  // file in an existing directory gives 2.
  if (!on_drive || !fs::is_directory(fs::path(path).parent_path())) return Refuse(r, kPathNotFound);
  if (!fs::exists(path)) return Refuse(r, kFileNotFound);
  if (fs::is_directory(path)) return Refuse(r, kAccessDenied);
  if (access > 2) return Refuse(r, 12);
  // A file without an entry gets one with value 0 from the map lookup, and so counts as writable.
  if (access != 0 && (Dos().attributes[path] & kReadOnly) != 0) return Refuse(r, kAccessDenied);
  const auto& devices = Dos().character_devices;
  // The host file must exist to get this far, but the handle is of kind kNul: reads give 0 bytes
  // and writes vanish.
  if (std::find(devices.begin(), devices.end(), path) != devices.end()) {
    TakeHandle(OpenFile{Standard::kNul, path, 0, kNulWord}, r);
    return;
  }
  TakeHandle(OpenFile{Standard::kFile, path, 0, kDriveC}, r);
}

void Create(Registers& r, const std::string& name) {
  // Noted before the checks, so creates refused below appear here too.
  Dos().create_attributes.push_back(r.cx);
  bool on_drive = true;
  const std::string path = HostPath(name, on_drive);
  if (!on_drive || !fs::is_directory(fs::path(path).parent_path())) return Refuse(r, kPathNotFound);
  if (fs::is_directory(path)) return Refuse(r, kAccessDenied);
  // Existence is tested as well, because an attribute entry can be present for a path that has no
  // file.
  if (fs::exists(path) && (Dos().attributes[path] & kReadOnly) != 0) {
    return Refuse(r, kAccessDenied);
  }
  Store(path, "");
  // A file created read-only can still be written through the handle given here, since Write does
  // not look at attributes. Only a later open for writing, or another create, is refused.
  Dos().attributes[path] = static_cast<std::uint8_t>(r.cx & 0xFF);
  TakeHandle(OpenFile{Standard::kFile, path, 0, kDriveC}, r);
}

// The pointer refers into the handle map. It stays valid while other handles come and go, but not
// once this one is erased.
OpenFile* HandleOf(std::uint16_t handle) {
  auto found = Dos().handles.find(handle);
  return found == Dos().handles.end() ? nullptr : &found->second;
}

void Read(Registers& r) {
  OpenFile* file = HandleOf(r.bx);
  if (file == nullptr) return Refuse(r, kInvalidHandle);
  if (file->kind != Standard::kFile) {
    r.ax = 0;  // the end of NUL; the console is read through 07h only
    return;
  }
  const std::string bytes = Contents(file->path);
  // The position can lie past the end if another handle has shortened the file; the clamp then
  // gives a count of 0. For a 10-byte file at position 8 with CX 16, two bytes are copied, AX is
  // 2, and the next read gives 0 without carry.
  const std::size_t start = std::min(file->position, bytes.size());
  const std::size_t count = std::min<std::size_t>(r.cx, bytes.size() - start);
  auto* into = static_cast<char*>(const_cast<void*>(r.dx_memory));
  if (count > 0) bytes.copy(into, count, start);
  file->position = start + count;
  r.ax = static_cast<std::uint16_t>(count);
}

void Write(Registers& r) {
  OpenFile* file = HandleOf(r.bx);
  if (file == nullptr) return Refuse(r, kInvalidHandle);
  const auto* from = static_cast<const char*>(r.dx_memory);
  const std::string bytes = r.cx == 0 ? std::string() : std::string(from, r.cx);
  // Every path from here on reports the full count. A short write is arranged by EnterDos, which
  // lowers CX before this function runs.
  r.ax = r.cx;
  if (file->kind == Standard::kConsole) {
    for (char c : bytes) Teletype(c);
    return;
  }
  if (file->kind == Standard::kNul) return;
  // Only the standard handles made by RunProgram are of kind kFile with an empty path.
  if (file->path.empty()) {  // standard output on a file
    Dos().standard_output += bytes;
    return;
  }
  std::string contents = Contents(file->path);
  // A write of zero bytes cuts the file at the position: 10 bytes at position 4 leave 4. The
  // minimum keeps it from growing a file that is already shorter.
  if (r.cx == 0) {
    contents.resize(std::min(contents.size(), file->position));
  } else {
    // Growing first fills any gap with zero bytes and makes the replace below valid: 3 bytes at
    // position 5 with 2 to write become 7.
    if (contents.size() < file->position + bytes.size()) {
      contents.resize(file->position + bytes.size());
    }
    contents.replace(file->position, bytes.size(), bytes);
    file->position += bytes.size();
  }
  Store(file->path, contents);
}

void DeviceInformation(Registers& r) {
  OpenFile* file = HandleOf(r.bx);
  if (file == nullptr) return Refuse(r, kInvalidHandle);
  if ((r.ax & 0xFF) == 0) {
    r.dx = file->device_word;
    // The complement makes a program that reads AX instead of DX see wrong bits: 80D3h in DX comes
    // with 7F2Ch in AX.
    r.ax = static_cast<std::uint16_t>(~file->device_word);  // what AX holds says nothing
    return;
  }
  if ((r.dx >> 8) != 0) {
    Fault("4401h with DH " + Hex2(r.dx >> 8));
    return Refuse(r, kInvalidFunction);
  }
  // Bit 7 marks a device, and the word can be set for a device only, not for a disk file.
  if ((file->device_word & 0x80) == 0) return Refuse(r, kInvalidFunction);
  // The high byte stays as it was: 80D3h with DX 00F3h becomes 80F3h.
  file->device_word = static_cast<std::uint16_t>((file->device_word & 0xFF00) | (r.dx & 0xFF));
}

void CurrentDirectory(Registers& r) {
  const std::uint8_t drive = r.dx & 0xFF;
  // Drives count from 1 here, with 0 for the current one, so C: is 3 although 19h calls it 2.
  if (drive != 0 && drive != 3) return Refuse(r, kInvalidDrive);
  const std::string& directory = Dos().current_directory;
  auto* into = static_cast<char*>(r.si_memory);
  // At most 63 characters and the terminator are written, which fills the 64-byte buffer that 47h
  // requires and no more.
  directory.copy(into, std::min<std::size_t>(directory.size(), 63));
  into[std::min<std::size_t>(directory.size(), 63)] = '\0';
  r.ax = 0x0100;
}

std::uint8_t ReadKey() {
  Machine& m = Dos();
  if (m.typed_ahead.empty()) {
    // Waiting would hang the test, so an exception ends the run instead; RunProgram turns its text
    // into a fault. Later keys move through typed_ahead one at a time, and so survive a flush by
    // 0Ch.
    if (m.pressed_later.empty())
      throw std::runtime_error("the program waits for a key nobody presses");
    m.typed_ahead.push_back(m.pressed_later.front());
    m.pressed_later.pop_front();
  }
  const std::uint8_t key = m.typed_ahead.front();
  m.typed_ahead.pop_front();
  ++m.keys_read;
  return key;
}

// The request itself, as DOS does it.
void Perform(Registers& r, std::uint8_t ah, std::uint8_t al) {
  Machine& m = Dos();
  switch (ah) {
    case 0x07:
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | ReadKey());
      return;
    case 0x01:
    case 0x08:
      Fault("key read with a break check (" + Hex2(ah) + "h)");
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | ReadKey());
      return;
    case 0x09: {
      const auto* text = static_cast<const char*>(r.dx_memory);
      std::string bytes;
      for (std::size_t i = 0; i < 400 && text[i] != '$'; ++i) bytes.push_back(text[i]);
      if (m.output == Standard::kConsole) {
        for (char c : bytes) Teletype(c);
      } else if (m.output == Standard::kFile) {
        m.standard_output += bytes;
      }
      return;
    }
    case 0x0C:
      m.typed_ahead.clear();
      if (al == 0x07 || al == 0x08) Perform(r, al, 0);
      return;
    case 0x0D:
      ++m.disk_resets;
      return;
    case 0x19:
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | kDriveC);
      return;
    case 0x30:
      r.ax = m.major < 2 && !m.version_table ? 0
                                             : static_cast<std::uint16_t>((m.minor << 8) | m.major);
      return;
    case 0x33:
      if (al == 0) {
        r.dx = static_cast<std::uint16_t>((r.dx & 0xFF00) | (m.break_on ? 1 : 0));
      } else if (al == 1) {
        m.break_on = (r.dx & 0xFF) != 0;
      } else {
        Refuse(r, kInvalidFunction);
      }
      return;
    case 0x3C:
      return Create(r, NameAt(r.dx_memory));
    case 0x3D:
      return Open(r, NameAt(r.dx_memory));
    case 0x3E:
      if (r.bx < kFirstFileHandle || m.handles.erase(r.bx) == 0) Refuse(r, kInvalidHandle);
      return;
    case 0x3F:
      return Read(r);
    case 0x40:
      return Write(r);
    case 0x44:
      if (al > 1) Fault("44" + Hex2(al) + "h asked");
      return DeviceInformation(r);
    case 0x47:
      return CurrentDirectory(r);
    default:
      Fault("function " + Hex2(ah) + "h asked");
      Refuse(r, kInvalidFunction);
  }
}

// Only these functions carry a handle in BX; for the others BX may hold anything and must not be
// looked up.
bool IsCharacterDevice(const Registers& r, std::uint8_t ah) {
  if (ah != 0x3E && ah != 0x3F && ah != 0x40 && ah != 0x44) return false;
  const OpenFile* file = HandleOf(r.bx);
  return file != nullptr && file->kind != Standard::kFile;
}

// A critical error met by the request: the installed handler is asked.
// True when the request goes on as if nothing had happened.
bool RaiseCriticalError(Registers& r, std::uint8_t ah, const Answer& answer) {
  Machine& m = Dos();
  const bool character = IsCharacterDevice(r, ah);
  // From DOS 3.1 on, a write to a disk file gives 01h with 38h, so 39h, and a write to the console
  // adds bit 7 for B9h. On 3.00 the disk write gives plain 01h. A planted handler_ah replaces the
  // whole value.
  const bool writing = ah == 0x40 || ah == 0x3C;
  std::uint8_t handler_ah = writing ? 0x01 : 0x00;
  if (Version() >= 310) handler_ah |= kIgnoreAllowed | kRetryAllowed | kFailAllowed;
  if (character) handler_ah |= kNotADisk;
  if (answer.handler_ah >= 0) handler_ah = static_cast<std::uint8_t>(answer.handler_ah);
  const std::uint16_t attributes = answer.device_attributes >= 0
                                       ? static_cast<std::uint16_t>(answer.device_attributes)
                                   : character ? 0x8000 | (kConsoleWord & 0xFF)
                                               : 0;
  // Before DOS 3.1 the handler may answer anything but "fail".
  const std::uint8_t allowed = Version() >= 310 ? handler_ah : kIgnoreAllowed | kRetryAllowed;
  // Set before the handler runs, so that it can ask 59h for the cause. Without a planted code,
  // condition 2 gives 15h. If the request then fails, the value is replaced below.
  m.last_extended_error = answer.extended >= 0 ? answer.extended : 0x13 + answer.condition;
  const Vector own = host::dos::OwnHandlerVector(host::dos::OwnHandler::kCriticalError);
  std::uint8_t reply = 3;
  // If the program's handler is not installed, nothing is called, no answer is recorded, and the
  // reply stays at 3, "fail".
  if (m.vectors[0x24].segment != own.segment || m.vectors[0x24].offset != own.offset) {
    Fault("the system's own critical-error prompt was shown");
  } else {
    reply = host::dos::AnswerCriticalError(handler_ah, answer.condition, attributes);
    m.handler_answers.push_back(reply);
  }
  switch (reply) {
    case 0:
      // Returning true lets EnterDos carry out the request normally, so an ignored error still
      // does the work.
      if ((allowed & kIgnoreAllowed) != 0) return true;
      // DOS turns it into "fail"; a handler that could answer "fail" should have.
      if ((allowed & kFailAllowed) != 0) Fault("ignore where it is not allowed");
      break;
    case 3:
      if (Version() < 310) {
        Fault("fail before DOS 3.1");
      } else if ((allowed & kFailAllowed) == 0) {
        // DOS turns a "fail" that is not allowed into "abort".
        Fault("fail where it is not allowed: the run was aborted");
        throw ProgramEnded{0, false};
      }
      break;
    case 1:
      // The request is performed once without raising the error again, so a handler that keeps
      // asking for a retry cannot loop.
      Fault("the request was retried");
      return true;
    default:
      Fault("the run was aborted (int 24h answer " + Hex2(reply) + ")");
      throw ProgramEnded{0, false};
  }
  // Reached by "fail" and by an ignore that was not allowed. Returning false makes EnterDos stop
  // before Perform, so the request has no effect on a file.
  r.carry = true;
  r.ax = kFailOnInt24;
  // What 59h tells once the handler has failed the request.
  m.last_extended_error = kFailOnInt24;
  return false;
}

// The first match in list order wins. With a from_then_on plant at 5 listed before a plain one at
// 7, request 7 still gets the first, so the particular ones must come earlier.
const Plant* PlantFor(int number) {
  for (const Plant& p : Dos().plants) {
    if (p.request == number || (p.from_then_on && number > p.request)) return &p;
  }
  return nullptr;
}

}  // namespace

Answer Carry(std::uint16_t code, int extended) {
  // The values follow the order of Answer's fields, here and in Critical and Short; a field added
  // or moved there must be matched in all three.
  return Answer{Answer::Kind::kCarry, code, extended, 0, -1, -1};
}

Answer Critical(std::uint8_t condition, int extended) {
  return Answer{Answer::Kind::kCritical, 0, extended, condition, -1, -1};
}

Answer CriticalWith(std::uint8_t condition, std::uint8_t handler_ah, std::uint16_t attributes) {
  Answer answer = Critical(condition);
  answer.handler_ah = handler_ah;
  answer.device_attributes = attributes;
  return answer;
}

// Applies to 40h alone. A count above what the write asks for changes nothing.
Answer Short(std::uint16_t taken) { return Answer{Answer::Kind::kShort, taken, -1, 0, -1, -1}; }

// Created on first use. Boot deletes the old machine, so a reference taken before Boot must not be
// used after it.
Machine& Dos() {
  if (machine == nullptr) machine = new Machine;
  return *machine;
}

// Each number has its own offset, 24h giving F000:0124, so a test can tell whether the program put
// back the right vector.
host::dos::Vector SystemVector(std::uint8_t number) {
  return Vector{0xF000, static_cast<std::uint16_t>(0x0100 + number)};
}

void SetBlock(std::uint16_t paragraphs) {
  Machine& m = Dos();
  m.block_paragraphs = paragraphs;
  // The segment just past the block, stored low byte first: 1000h plus 1000h gives 2000h, bytes
  // 00h and 20h. Changing block_paragraphs directly would leave the prefix out of step.
  const auto top = static_cast<std::uint16_t>(m.program_segment + paragraphs);
  m.psp[2] = static_cast<std::uint8_t>(top & 0xFF);
  m.psp[3] = static_cast<std::uint8_t>(top >> 8);
}

void Boot(const std::string& root, const std::string& tail) {
  delete machine;
  // Settings and plants go with the old machine, so a test must make them after this call.
  machine = new Machine;
  request_count = 0;
  Machine& m = *machine;
  m.root = root;
  for (int v = 0; v < 256; ++v) m.vectors[v] = SystemVector(static_cast<std::uint8_t>(v));
  m.psp[0] = 0xCD;
  m.psp[1] = 0x20;
  SetBlock(m.block_paragraphs);
  // The tail is cut at 126 characters because it starts at 81h and the carriage return must still
  // fit: 81h plus 126 is FFh, the last byte of the prefix. The length does not count the return.
  m.psp[0x80] = static_cast<std::uint8_t>(std::min<std::size_t>(tail.size(), 126));
  for (std::size_t i = 0; i < tail.size() && i < 126; ++i) m.psp[0x81 + i] = tail[i];
  m.psp[0x81 + std::min<std::size_t>(tail.size(), 126)] = '\r';
}

ProgramEnded RunProgram() {
  Machine& m = Dos();
  auto standard = [&m](Standard kind) {
    return OpenFile{kind, "", 0,
                    kind == Standard::kConsole ? kConsoleWord
                    : kind == Standard::kNul   ? kNulWord
                                               : m.standard_file_word};
  };
  // The standard handles are made here rather than in Boot, so that an input or output chosen
  // after Boot takes effect.
  m.handles[0] = standard(m.input);
  m.handles[1] = standard(m.output);
  m.handles[2] = standard(Standard::kConsole);
  try {
    host::dos::CheckStart();
    GongwiseMain(0, nullptr);
    Fault("main returned");
  } catch (const ProgramEnded& ended) {
    return ended;
  } catch (const std::exception& e) {
    Fault(e.what());
  }
  return ProgramEnded{-1, false};
}

std::string RowText(int row) {
  std::string text;
  for (int column = 0; column < Dos().columns; ++column) {
    text.push_back(Dos().screen[row - 1][column].character);
  }
  return text;
}

// Two characters stand for each cell, so the attribute of column c, counted from 0, begins at 2 *
// c.
std::string RowAttributes(int row) {
  std::string text;
  for (int column = 0; column < Dos().columns; ++column) {
    text += Hex2(Dos().screen[row - 1][column].attribute);
  }
  return text;
}

int FindRequest(std::uint8_t ah, int al, int nth) {
  const std::vector<Request>& requests = Dos().requests;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].ah != ah || (al >= 0 && requests[i].al != al)) continue;
    // nth is counted down on matches only. The result is the position in the log plus 1, which
    // equals the number a Plant uses, so a first run can find the request at which a second should
    // fail.
    if (--nth == 0) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace dos_sim

// --- The entry of the DOS host -------------------------------------------

namespace host::dos {

using dos_sim::Dos;

void EnterDos(Registers& r) {
  dos_sim::Machine& m = Dos();
  const auto ah = static_cast<std::uint8_t>(r.ax >> 8);
  const auto al = static_cast<std::uint8_t>(r.ax & 0xFF);
  // Leaves before the count and the log, so 4Ch never appears among the requests and cannot be
  // given a planted answer.
  if (ah == 0x4C) throw dos_sim::ProgramEnded{al, false};
  const int number = ++dos_sim::request_count;
  // The registers are copied before anything changes them. The name and the written bytes are
  // copied too, as the program may reuse its buffers.
  dos_sim::Request request{ah, al, r, "", "", false, {}};
  if (ah == 0x3C || ah == 0x3D) request.path = dos_sim::NameAt(r.dx_memory);
  if (ah == 0x40 && r.cx > 0) request.bytes.assign(static_cast<const char*>(r.dx_memory), r.cx);
  // Success is the starting point; the functions below set carry only when they refuse.
  r.carry = false;
  const dos_sim::Plant* plant = dos_sim::PlantFor(number);
  // A short write is a write's answer alone.
  if (plant != nullptr && plant->answer.kind == dos_sim::Answer::Kind::kShort && ah != 0x40) {
    plant = nullptr;
  }
  request.planted = plant != nullptr;
  if (plant != nullptr) request.answer = plant->answer;
  // Logged before acting, so a request that ends the run by an exception is still found in the
  // log.
  m.requests.push_back(request);
  if (plant != nullptr) {
    const dos_sim::Answer& answer = plant->answer;
    // A close that fails still gives up the handle: the file is closed,
    // what could not be written out is lost.
    if (ah == 0x3E && answer.kind != dos_sim::Answer::Kind::kShort &&
        r.bx >= dos_sim::kFirstFileHandle) {
      m.handles.erase(r.bx);
    }
    if (answer.kind == dos_sim::Answer::Kind::kCarry) {
      r.carry = true;
      r.ax = answer.code;
      m.last_extended_error = answer.extended >= 0 ? answer.extended : answer.code;
      // Perform is skipped, so a planted carry leaves the files and the screen as they were.
      return;
    }
    if (answer.kind == dos_sim::Answer::Kind::kShort && ah == 0x40) {
      // A write that takes nothing must return here: passed on with CX 0, it would cut the file at
      // its position instead. Otherwise CX is lowered, so that 512 bytes with a limit of 100 store
      // 100 and give 100 in AX, while the log keeps all 512.
      if (r.cx > 0 && answer.code == 0) {
        r.ax = 0;
        return;
      }
      if (r.cx > 0) r.cx = std::min(r.cx, answer.code);
    } else if (!dos_sim::RaiseCriticalError(r, ah, answer)) {
      return;
    }
  }
  dos_sim::Perform(r, ah, al);
}

std::uint16_t EnterDosForExtendedError() {
  dos_sim::Machine& m = Dos();
  // This call is neither counted nor logged as a request, so asking for the error does not shift
  // the numbers of planted answers.
  if (m.major < 3) {
    dos_sim::Fault("59h asked on DOS " + std::to_string(m.major) + "." + std::to_string(m.minor));
    return 0;
  }
  const auto error = static_cast<std::uint16_t>(m.last_extended_error);
  m.extended_errors_given.push_back(error);
  return error;
}

Vector GetVector(std::uint8_t number) { return Dos().vectors[number]; }

void SetVector(std::uint8_t number, Vector vector) { Dos().vectors[number] = vector; }

Vector OwnHandlerVector(OwnHandler handler) {
  return Vector{Dos().program_segment,
                static_cast<std::uint16_t>(dos_sim::kOwnHandlerOffset +
                                           (handler == OwnHandler::kBreak ? 0x23 : 0x24))};
}

void EnterVideo(Registers& r) {
  dos_sim::Machine& m = Dos();
  const auto ah = static_cast<std::uint8_t>(r.ax >> 8);
  const auto al = static_cast<std::uint8_t>(r.ax & 0xFF);
  auto position = [](int row, int column) {
    return std::to_string(row + 1) + "," + std::to_string(column + 1);
  };
  // BH names the page in these functions, but for 06h it is the attribute of the blank lines.
  if (ah != 0x06 && (r.bx >> 8) != 0) dos_sim::Fault("video page " + dos_sim::Hex2(r.bx >> 8));
  switch (ah) {
    case 0x03:
      r.dx = static_cast<std::uint16_t>((m.cursor_row << 8) | m.cursor_column);
      r.cx = 0x0607;
      m.video.emplace_back("03");
      return;
    case 0x02: {
      const int row = r.dx >> 8;
      const int column = r.dx & 0xFF;
      if (row >= m.rows || column >= m.columns) dos_sim::Fault("cursor moved off the screen");
      // The cursor is clamped because later output indexes the screen with it, while the log keeps
      // the position asked for. Row 25, column 0 on 25 rows adds a fault, leaves the cursor in row
      // 24 and logs "02 26,1".
      m.cursor_row = static_cast<std::uint8_t>(std::min(row, m.rows - 1));
      m.cursor_column = static_cast<std::uint8_t>(std::min(column, m.columns - 1));
      m.video.push_back("02 " + position(row, column));
      return;
    }
    case 0x09: {
      int row = m.cursor_row;
      int column = m.cursor_column;
      // The cursor stays put, and the run wraps without scrolling: from column 78 of 80, a count
      // of 4 fills 78 and 79, then 0 and 1 of the next row. What passes the last row is dropped,
      // though the log shows the full count.
      for (int i = 0; i < r.cx && row < m.rows; ++i) {
        m.screen[row][column] =
            dos_sim::Cell{static_cast<char>(al), static_cast<std::uint8_t>(r.bx)};
        if (++column == m.columns) {
          column = 0;
          ++row;
        }
      }
      m.video.push_back("09 " + std::string(1, static_cast<char>(al)) + " " + dos_sim::Hex2(r.bx) +
                        " x" + std::to_string(r.cx));
      return;
    }
    case 0x06: {
      const int top = r.cx >> 8;
      const int left = r.cx & 0xFF;
      // The far corner is clamped to the mode, and a window that starts beyond it gives ScrollUp
      // nothing to do.
      const int bottom = std::min(r.dx >> 8, m.rows - 1);
      const int right = std::min(r.dx & 0xFF, m.columns - 1);
      if (al == 0) dos_sim::Fault("the window was cleared (06h with AL 0)");
      // AL 0 means the whole window; a count of all rows puts every source row below the bottom,
      // so only blanks are written.
      dos_sim::ScrollUp(top, left, bottom, right, al == 0 ? m.rows : al,
                        static_cast<std::uint8_t>(r.bx >> 8));
      m.video.push_back("06 " + std::to_string(al) + " " + dos_sim::Hex2(r.bx >> 8) + " " +
                        position(top, left) + "-" + position(bottom, right));
      return;
    }
    case 0x12:
      // The EGA's information (BL 10h): an EGA or later answers with its
      // memory in BL; an older adapter leaves BX as it was.
      if ((r.bx & 0xFF) != 0x10) dos_sim::Fault("12h without BL 10h");
      if (m.ega) r.bx = 0x0003;
      m.video.emplace_back("12");
      return;
    default:
      dos_sim::Fault("video function " + dos_sim::Hex2(ah) + "h");
  }
}

std::uint8_t ReadBiosDataByte(std::uint16_t offset) {
  const dos_sim::Machine& m = Dos();
  switch (offset) {
    case 0x4A:
      return static_cast<std::uint8_t>(m.columns_word.value_or(m.columns) & 0xFF);
    case 0x4B:
      return static_cast<std::uint8_t>(m.columns_word.value_or(m.columns) >> 8);
    case 0x84:
      if (!m.ega) return m.byte_84_without_ega;
      return m.rows_byte.value_or(static_cast<std::uint8_t>(m.rows - 1));
    default:
      dos_sim::Fault("BIOS data byte " + dos_sim::Hex2(offset) + "h read");
      return 0;
  }
}

std::uint8_t ReadPrefixByte(std::uint16_t offset) {
  if (offset > 0xFF) dos_sim::Fault("read beyond the prefix");
  // The mask keeps the index inside the 256 bytes: 100h adds the fault and reads byte 0.
  return Dos().psp[offset & 0xFF];
}

std::uint16_t ProgramSegment() { return Dos().program_segment; }

std::uint16_t ParagraphsNeeded() { return Dos().paragraphs_needed; }

// Ends the run as int 20h does, which carries no exit code; the flag tells it from a 4Ch with code
// 0.
void EndDos1Program() { throw dos_sim::ProgramEnded{0, true}; }

}  // namespace host::dos
