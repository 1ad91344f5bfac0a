// The start-up checks of the .COM program, made once the processor is
// known to be a 386 (startup.cpp) and before the BSS is cleared: the
// version of the system (function 30h), then the memory block, whose top
// the prefix holds in its word at 02h. A message goes to the screen as
// console text does when standard output is the console (function 4400h
// on handle 1, from MS-DOS 2 on), else through function 09h, which every
// version of the system has.
#include "platform/dos/dos_host.h"

namespace {

using host::dos::Registers;

constexpr std::uint8_t kLeastMajor = 2;
constexpr std::uint8_t kLeastMinor = 10;
constexpr std::uint16_t kWholeSegment = 0x1000;  // paragraphs of 64 KiB
constexpr std::uint16_t kConsoleOutput = 0x02;

// Each ends in the '$' that function 09h stops at.
constexpr char kDosTooOldText[] = "\r\nRequires DOS 2.10 or later\r\n$";
constexpr char kOutOfMemoryText[] = "\r\nOut of memory\r\n$";

// Whether handle 1 is the console's output; asked with the entry itself,
// as CallDos keeps its state in the BSS.
bool OutputOnScreen(std::uint8_t major) {
  if (major < 2) return false;  // no 44h on MS-DOS 1
  Registers r;
  r.ax = host::dos::Function(0x44, 0x00);
  r.bx = 1;
  host::dos::EnterDos(r);
  return !r.carry && (r.dx & host::kDeviceIsCharacter) != 0 && (r.dx & kConsoleOutput) != 0;
}

void Say(std::string_view text, std::uint8_t major) {
  if (OutputOnScreen(major)) {
    text.remove_suffix(1);
    host::dos::WriteStartUpMessageToScreen(text);
    return;
  }
  Registers r;
  r.ax = host::dos::Function(0x09);
  r.dx_memory = text.data();
  host::dos::EnterDos(r);
}

// The paragraphs of the block from the program's segment, at most 64 KiB.
std::uint16_t BlockParagraphs() {
  const auto top = static_cast<std::uint16_t>(host::dos::ReadPrefixByte(2) |
                                              (host::dos::ReadPrefixByte(3) << 8));
  const std::uint16_t segment = host::dos::ProgramSegment();
  if (top <= segment) return 0;
  const auto paragraphs = static_cast<std::uint16_t>(top - segment);
  return paragraphs > kWholeSegment ? kWholeSegment : paragraphs;
}

}  // namespace

namespace host::dos {

StartVerdict DecideStart(std::uint16_t version, std::uint16_t block_paragraphs,
                         std::uint16_t paragraphs_needed) {
  const auto major = static_cast<std::uint8_t>(version & 0xFF);
  const auto minor = static_cast<std::uint8_t>(version >> 8);
  if (major < kLeastMajor || (major == kLeastMajor && minor < kLeastMinor)) {
    return StartVerdict::kDosTooOld;
  }
  if (block_paragraphs < paragraphs_needed) return StartVerdict::kOutOfMemory;
  return StartVerdict::kRun;
}

extern "C" void CheckStart() {
  Registers version;
  version.ax = Function(0x30);
  EnterDos(version);
  const auto major = static_cast<std::uint8_t>(version.ax & 0xFF);
  switch (DecideStart(version.ax, BlockParagraphs(), ParagraphsNeeded())) {
    case StartVerdict::kRun:
      return;
    case StartVerdict::kDosTooOld:
      Say(kDosTooOldText, major);
      EndDos1Program();
    case StartVerdict::kOutOfMemory:
      break;
  }
  Say(kOutOfMemoryText, major);
  Registers end;
  end.ax = Function(0x4C, 0);
  EnterDos(end);
  EndDos1Program();
}

}  // namespace host::dos
