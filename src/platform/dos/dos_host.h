// What the MS-DOS implementation files of the host layer share: the
// requests to the system (through the entry of dos_entry.h), what the
// program's own critical-error handler noted, and the start-up checks.
#ifndef GONGWISE_PLATFORM_DOS_DOS_HOST_H
#define GONGWISE_PLATFORM_DOS_DOS_HOST_H

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_entry.h"
#include "platform/host.h"

namespace host::dos {

// One request of interrupt 21h. A critical error noted during an earlier
// request is forgotten first, so that only this request's own can be
// taken afterwards.
void CallDos(Registers& r);

inline std::uint16_t Function(std::uint8_t ah, std::uint8_t al = 0) {
  return static_cast<std::uint16_t>((ah << 8) | al);
}

// The major version of the system, asked once at the takeover of device
// errors (function 30h); 2 for MS-DOS 2.x.
std::uint8_t MajorVersion();

// When the critical-error handler was called during the last request:
// true, with the reply for the condition it noted, which it forgets.
bool TakeCriticalError(Reply& reply);

// The extended error of the request that just failed (function 59h from
// MS-DOS 3 on; kNoExtendedError before).
int AskExtendedError();

// Console text straight to the screen (BIOS video, page 0): each byte at
// the cursor in light grey on black (07), in the text area of every row
// but the last, as wide as the mode's columns; 0D goes to the first
// column, 0A down a row, scrolling the text area up by one on its last
// row; a line reaching the last column goes on in the next row. The last
// row is never written or scrolled; the cursor is left behind the text.
void WriteToScreen(std::string_view bytes);

// The same for a start-up message, before the BSS is cleared: it keeps
// nothing between writes, so it touches no data of the program.
void WriteStartUpMessageToScreen(std::string_view bytes);

// What the start-up checks decide from the answer of function 30h (AL the
// major, AH the minor version; MS-DOS 1 answers AL 0), the paragraphs of
// the program's memory block and those it needs.
enum class StartVerdict : std::uint8_t { kRun, kDosTooOld, kOutOfMemory };
StartVerdict DecideStart(std::uint16_t version, std::uint16_t block_paragraphs,
                         std::uint16_t paragraphs_needed);

// The start-up checks, before the BSS is cleared and before anything of
// the run: the version of the system first, then the memory block. When
// one fails its message is shown between two line ends and the program
// ends; otherwise it returns. Touches no data of the program, which may
// lie beyond the block.
extern "C" void CheckStart();

}  // namespace host::dos

#endif
