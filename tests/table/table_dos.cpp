#include "table/table_dos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace table {
namespace {

using testing_support::ReadFile;

constexpr char kConsoleAttribute = '\x07';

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

}  // namespace

std::string Batch(const TableRow& c, const BatchDrives& drives, std::size_t typed_ahead) {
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
  if (dos.extended_error_spoils_registers) line(programs + "\\resident e");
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
  if (dos.output_on_nul) {
    run += " > nul";
  } else if (dos.console_row == 0) {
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

qemu::Disk DisketteFiles(const TableRow& c) {
  qemu::Disk disk;
  for (const auto& [name, bytes] : c.files) {
    if (name.rfind("B:/", 0) == 0) disk.files[name.substr(3)] = bytes;
  }
  return disk;
}

void ReadDiskette(const std::string& directory, Outcome& outcome) {
  const qemu::Listing listing = qemu::ReadDisk(directory, "b");
  for (const auto& [name, bytes] : listing.files) outcome.files["B:/" + name] = bytes;
  for (const auto& [name, letters] : listing.attributes) outcome.attributes["B:/" + name] = letters;
  if (outcome.trouble.empty()) outcome.trouble = listing.trouble;
}

std::string TroubleOfTheRun(const TableRow& c, const Outcome& outcome, const std::string& zero,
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

void ReadProbeCounts(const std::string& bytes, Outcome& outcome) {
  if (bytes.size() != 3) return;
  outcome.extended_error_requests =
      static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
  outcome.memory_above_written = static_cast<unsigned char>(bytes[2]);
}

void ExpectDosOutcome(const TableRow& c, const HostDifference& difference, const Outcome& outcome) {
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
  if (c.dos.block_beyond_need.has_value()) {
    EXPECT_EQ(outcome.memory_above_written, 0)
        << "DOS: the run wrote in the memory above its block (a stack outside the block?)";
  }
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

}  // namespace table
