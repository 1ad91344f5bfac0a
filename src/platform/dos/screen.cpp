// Console text on the screen through the BIOS video services:
//   03h  the cursor, 02h  the cursor moved, 09h  a character with its
//   attribute at the cursor, 06h  the text area scrolled up by one row,
//   12h with BL 10h  whether the adapter is an EGA or later.
// The text area is every row of the screen but the last, as wide as the
// mode's columns: the columns from the BIOS's word at 40:4Ah, the rows
// from its byte at 40:84h (the rows less one), which only an EGA or a
// later adapter keeps; any other has 25 rows.
#include "platform/dos/dos_host.h"

namespace {

using host::dos::EnterVideo;
using host::dos::Function;
using host::dos::Registers;

constexpr std::uint8_t kAttribute = 0x07;  // light grey on black
constexpr std::uint16_t kColumnsWord = 0x4A;
constexpr std::uint16_t kRowsLessOneByte = 0x84;
constexpr std::uint8_t kRowsWithoutEga = 25;
constexpr std::uint8_t kUsualColumns = 80;
constexpr std::uint8_t kEgaInformation = 0x10;

struct Cursor {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
};

bool operator==(Cursor a, Cursor b) { return a.row == b.row && a.column == b.column; }

// The last row and column of the text area, counted from 0.
struct TextArea {
  std::uint8_t last_row = 0;
  std::uint8_t last_column = 0;
};

// Once the last column of a row is written the cursor stays on it, and only
// a further character goes on at the next row: a line that fits the columns
// left exactly, followed by a line end, moves down one row, not two. Kept
// between writes, for as long as the cursor stands where the last one left it.
struct PendingWrap {
  bool pending = false;
  Cursor at;
};

PendingWrap wrap;

bool AdapterKeepsRows() {
  Registers r;
  r.ax = Function(0x12);
  r.bx = kEgaInformation;
  EnterVideo(r);
  return (r.bx & 0xFF) != kEgaInformation;
}

TextArea ReadTextArea() {
  const std::uint16_t columns =
      static_cast<std::uint16_t>(host::dos::ReadBiosDataByte(kColumnsWord) |
                                 (host::dos::ReadBiosDataByte(kColumnsWord + 1) << 8));
  std::uint8_t rows = kRowsWithoutEga;
  if (AdapterKeepsRows()) {
    const std::uint8_t rows_less_one = host::dos::ReadBiosDataByte(kRowsLessOneByte);
    if (rows_less_one > 0 && rows_less_one < 0xFF) {
      rows = static_cast<std::uint8_t>(rows_less_one + 1);
    }
  }
  TextArea area;
  area.last_row = static_cast<std::uint8_t>(rows - 2);
  // A word that no text mode has leaves the columns of the usual one.
  area.last_column =
      columns == 0 || columns > 0x100 ? kUsualColumns - 1 : static_cast<std::uint8_t>(columns - 1);
  return area;
}

Cursor ReadCursor() {
  Registers r;
  r.ax = Function(0x03);
  r.bx = 0;
  EnterVideo(r);
  return Cursor{static_cast<std::uint8_t>(r.dx >> 8), static_cast<std::uint8_t>(r.dx & 0xFF)};
}

void MoveCursor(Cursor cursor) {
  Registers r;
  r.ax = Function(0x02);
  r.bx = 0;
  r.dx = static_cast<std::uint16_t>(cursor.row * 0x100 + cursor.column);
  EnterVideo(r);
}

void ScrollTextArea(const TextArea& area) {
  Registers r;
  r.ax = Function(0x06, 1);
  r.bx = static_cast<std::uint16_t>(kAttribute * 0x100);  // the blank row's attribute
  r.cx = 0;                                               // from row 1, column 1
  r.dx = static_cast<std::uint16_t>(area.last_row * 0x100 + area.last_column);
  EnterVideo(r);
}

void WriteCell(char byte) {
  Registers r;
  r.ax = Function(0x09, static_cast<std::uint8_t>(byte));
  r.bx = kAttribute;  // page 0
  r.cx = 1;
  EnterVideo(r);
}

void MoveDown(const TextArea& area, Cursor& cursor) {
  if (cursor.row < area.last_row) {
    ++cursor.row;
  } else {
    ScrollTextArea(area);
  }
}

// The bytes at the cursor, from the wrap that the last write left.
void Show(std::string_view bytes, PendingWrap& left) {
  const TextArea area = ReadTextArea();
  Cursor cursor = ReadCursor();
  // A cursor below the text area (on the last row) writes on its last row.
  if (cursor.row > area.last_row || cursor.column > area.last_column) {
    if (cursor.row > area.last_row) cursor.row = area.last_row;
    if (cursor.column > area.last_column) cursor.column = area.last_column;
    MoveCursor(cursor);
  }
  bool pending = left.pending && left.at == cursor;
  for (const char byte : bytes) {
    if (byte == '\r') {
      cursor.column = 0;
      pending = false;
    } else if (byte == '\n') {
      MoveDown(area, cursor);
      pending = false;
    } else {
      if (pending) {
        cursor.column = 0;
        MoveDown(area, cursor);
        MoveCursor(cursor);
        pending = false;
      }
      WriteCell(byte);
      if (cursor.column < area.last_column) {
        ++cursor.column;
      } else {
        pending = true;
      }
    }
    MoveCursor(cursor);
  }
  left = PendingWrap{pending, cursor};
}

}  // namespace

namespace host::dos {

void WriteToScreen(std::string_view bytes) { Show(bytes, wrap); }

void WriteStartUpMessageToScreen(std::string_view bytes) {
  PendingWrap none;
  Show(bytes, none);
}

}  // namespace host::dos
