// The behaviour table's rows: each a command line with the files it meets
// and the DOS it runs on, what it must leave, and how each host's run
// differs by design. One row makes one test on every host
// (behaviour_table_test.cpp); each host's driver runs it (table_hosts.h).
#ifndef GONGWISE_TESTS_TABLE_TABLE_ROWS_H
#define GONGWISE_TESTS_TABLE_TABLE_ROWS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/dos/qemu_machine.h"

namespace table {

using Files = std::map<std::string, std::string>;  // path under C: ('/' between parts) -> bytes
using qemu::SecondDrive;

// How another host's run of a case differs from the one the case gives,
// when it does by design (the README's host notes).
struct HostDifference {
  const char* reason = nullptr;  // none: the same outcome
  std::string output = {};
  Files written = {};
};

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
  // RESIDENT.COM (E) stays beneath the run: function 59h comes back with
  // DS, ES and the other registers its documentation lets it change
  // spoilt, as a DOS may leave them.
  bool extended_error_spoils_registers = false;
  // Standard output is NUL, a character device that is not the console.
  bool output_on_nul = false;
};

struct TableRow {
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

// The rows, in the order they run.
std::vector<TableRow> TableRows();

// The row of the pause prompt with both standard handles on the console
// (the DOS key tests type the key that ends it).
TableRow PromptRow();

}  // namespace table

#endif
