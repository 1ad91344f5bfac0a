// A simulated MS-DOS behind the DOS host's entry (src/platform/dos/
// dos_entry.h), so that src/platform/dos/ runs natively in the tests. It is
// one machine: drive C: is a temporary directory with a file table and
// handles over it, the version, the break flag, the interrupt vectors, the
// key buffer, a text screen in the mode asked (40 or 80 columns, 25 to 50
// rows, on an EGA or later or on an older adapter) with its cursor and the
// BIOS data that tells its size, and the program segment prefix. Any request can be made to answer
// with carry and a code, with an extended error (function 59h answers from DOS 3 on only), or with
// a critical error: the program's installed int 24h handler is called with the condition and its
// answer decides what the request gives back. What the program does that no DOS allows is noted in
// Machine::faults.
#ifndef GONGWISE_TESTS_DOS_SIM_DOS_SIM_H
#define GONGWISE_TESTS_DOS_SIM_DOS_SIM_H

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_entry.h"

namespace dos_sim {

// Thrown when the program ends (4Ch, or int 20h for DOS 1).
struct ProgramEnded {
  int exit_code = 0;
  bool dos1_end = false;
};

// A version of the system: 2.10 is major 2, minor 10.
struct Version {
  std::uint8_t major;
  std::uint8_t minor;
};

// What a standard handle is.
enum class Standard { kConsole, kNul, kFile };

struct Cell {
  char character = ' ';
  std::uint8_t attribute = 0x1F;
};

// How a request answers instead of doing its work.
struct Answer {
  // kShort: a write that takes only `code` bytes (a full disk).
  enum class Kind { kCarry, kCritical, kShort } kind = Kind::kCarry;
  std::uint16_t code = 0;      // kCarry: AX; kShort: the bytes taken
  int extended = -1;           // what 59h tells afterwards; -1: the usual one
  std::uint8_t condition = 0;  // kCritical: the condition in DI
  // kCritical: AH as the system hands it to the handler, and the attribute
  // word of the device's header; -1: the usual ones (AH the writing bit,
  // 38h from DOS 3.1 on, bit 7 on a character device, whose attribute
  // word has bit 15 set; a disk's has it clear).
  int handler_ah = -1;
  int device_attributes = -1;
};

// AH bits of a critical error: what the system allows the handler to
// answer (from DOS 3.1 on), the area of a disk, and bit 7, which is set
// for a character device and for an error in a disk's FAT as it stands in
// memory (the device's attribute word tells the two apart).
inline constexpr std::uint8_t kIgnoreAllowed = 0x20;
inline constexpr std::uint8_t kRetryAllowed = 0x10;
inline constexpr std::uint8_t kFailAllowed = 0x08;
inline constexpr std::uint8_t kFatArea = 0x02;
inline constexpr std::uint8_t kNotADisk = 0x80;

Answer Carry(std::uint16_t code, int extended = -1);
Answer Critical(std::uint8_t condition, int extended = -1);
// A critical error with AH and the device's attribute word as given.
Answer CriticalWith(std::uint8_t condition, std::uint8_t handler_ah, std::uint16_t attributes);
Answer Short(std::uint16_t taken);

// An answer planted at the request with this number (from 1, counting
// every int 21h request of the run but 59h), or from it on.
struct Plant {
  int request = 0;
  bool from_then_on = false;
  Answer answer;
};

// One int 21h request the program made, with its registers before.
struct Request {
  std::uint8_t ah = 0;
  std::uint8_t al = 0;
  host::dos::Registers before;
  std::string path;   // the NUL-terminated name at DS:DX of 3Ch and 3Dh
  std::string bytes;  // what a write (40h) was asked to write
  bool planted = false;
  Answer answer;  // when planted
};

struct OpenFile {
  Standard kind = Standard::kFile;
  std::string path;  // on the host
  std::size_t position = 0;
  std::uint16_t device_word = 0;
};

// Attribute byte of a file: read-only.
inline constexpr std::uint8_t kReadOnly = 0x01;

struct Machine {
  // --- Set before the run ------------------------------------------------
  std::uint8_t major = 5;
  std::uint8_t minor = 0;
  // 30h answers the version below 2.0 too, as a resident version table
  // does; DOS 1 itself knows no 30h and leaves AL 0.
  bool version_table = false;
  std::string root;               // the host directory of drive C:
  std::string current_directory;  // of C:, DOS form without the leading backslash
  bool break_on = false;
  Standard input = Standard::kNul;
  Standard output = Standard::kFile;
  std::deque<std::uint8_t> typed_ahead;    // in the key buffer before the run
  std::deque<std::uint8_t> pressed_later;  // keys pressed while the program waits
  std::uint16_t program_segment = 0x1000;
  std::uint16_t block_paragraphs = 0x1000;
  std::uint16_t paragraphs_needed = 0x0800;
  std::map<std::string, std::uint8_t> attributes;  // by host path
  std::vector<std::string> character_devices;      // host paths that open as a device
  // The device word of a standard handle on a file: a file on drive D:,
  // whose drive number shares its bits with the console bits of a device.
  std::uint16_t standard_file_word = 0x0003;
  std::vector<Plant> plants;
  // The text mode: its columns (the BIOS word at 40:4Ah) and rows (less
  // one at 40:84h, kept by an EGA or later only; an older adapter leaves
  // another byte there and does not answer 12h).
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  bool ega = true;
  // The word at 40:4Ah when it is not the mode's columns (0 on some
  // adapters and after some programs).
  std::optional<std::uint16_t> columns_word;
  // The byte at 40:84h on an EGA or later when it is not the mode's rows
  // less one (0, as some BIOSes leave it).
  std::optional<std::uint8_t> rows_byte;
  std::uint8_t byte_84_without_ega = 0x31;

  // --- The machine's state -------------------------------------------------
  Cell screen[50][132];  // rows by columns, of the mode
  std::uint8_t cursor_row = 0;
  std::uint8_t cursor_column = 0;
  std::uint8_t psp[256] = {};
  host::dos::Vector vectors[256];
  std::map<std::uint16_t, OpenFile> handles;
  int last_extended_error = 0;

  // --- What the run did --------------------------------------------------
  std::string standard_output;  // bytes written to standard output when it is a file
  std::vector<Request> requests;
  std::vector<std::string> video;  // "03", "02 r,c", "09 'x' 07", "06 n a r,c-r,c"
  std::vector<std::uint16_t> create_attributes;
  std::vector<std::uint16_t> extended_errors_given;  // the answers of 59h
  std::vector<std::uint8_t> handler_answers;         // of the program's int 24h handler
  int disk_resets = 0;
  int keys_read = 0;
  std::vector<std::string> faults;  // what no DOS lets a program do
};

// The machine the entry acts on.
Machine& Dos();

// A fresh machine: DOS 5.0, drive C: the directory, standard input NUL and
// standard output a file, the command tail in the prefix, vectors 23h and
// 24h the system's own, the screen in attribute 1F with the cursor at row
// 1, column 1.
void Boot(const std::string& root, const std::string& tail);

// Sets the memory block (the prefix's word at 02h).
void SetBlock(std::uint16_t paragraphs);

// The system's own handlers, as booted.
host::dos::Vector SystemVector(std::uint8_t number);

// Runs the program as the start-up does: CheckStart, then main. Gives how
// it ended; a program that returns or never ends adds a fault.
ProgramEnded RunProgram();

// The text of a screen row (from 1), and its attributes as two hex digits
// each, as wide as the mode.
std::string RowText(int row);
std::string RowAttributes(int row);

// The number of the first request (from 1) with function AH (and AL when
// not -1), counting from the nth; 0 when there is none.
int FindRequest(std::uint8_t ah, int al = -1, int nth = 1);

}  // namespace dos_sim

#endif
