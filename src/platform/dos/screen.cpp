// Console text on the screen through the BIOS video services:
//   03h  the cursor, 02h  the cursor moved, 09h  a character with its
//   attribute at the cursor, 06h  rows 1 to 24 scrolled up by one row.
#include "platform/dos/dos_host.h"

namespace {

using host::dos::EnterVideo;
using host::dos::Function;
using host::dos::Registers;

constexpr std::uint8_t kAttribute = 0x07;  // light grey on black
constexpr std::uint8_t kLastColumn = 79;
constexpr std::uint8_t kLastRow = 23;  // row 24, counted from 0; row 25 is not the program's

struct Cursor {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
};

bool operator==(Cursor a, Cursor b) { return a.row == b.row && a.column == b.column; }

// Once the last column of a row is written the cursor stays on it, and only
// a further character goes on at the next row: a line that fits the columns
// left exactly, followed by a line end, moves down one row, not two. Kept
// between writes, for as long as the cursor stands where the last one left it.
struct PendingWrap {
  bool pending = false;
  Cursor at;
};

PendingWrap wrap;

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

void ScrollTextArea() {
  Registers r;
  r.ax = Function(0x06, 1);
  r.bx = static_cast<std::uint16_t>(kAttribute * 0x100);  // the blank row's attribute
  r.cx = 0;                                               // from row 1, column 1
  r.dx = static_cast<std::uint16_t>(kLastRow * 0x100 + kLastColumn);
  EnterVideo(r);
}

void WriteCell(char byte) {
  Registers r;
  r.ax = Function(0x09, static_cast<std::uint8_t>(byte));
  r.bx = kAttribute;  // page 0
  r.cx = 1;
  EnterVideo(r);
}

void MoveDown(Cursor& cursor) {
  if (cursor.row < kLastRow) {
    ++cursor.row;
  } else {
    ScrollTextArea();
  }
}

}  // namespace

namespace host::dos {

void WriteToScreen(std::string_view bytes) {
  Cursor cursor = ReadCursor();
  // A cursor below the text area (on row 25) writes on its last row.
  if (cursor.row > kLastRow || cursor.column > kLastColumn) {
    if (cursor.row > kLastRow) cursor.row = kLastRow;
    if (cursor.column > kLastColumn) cursor.column = kLastColumn;
    MoveCursor(cursor);
  }
  bool pending = wrap.pending && wrap.at == cursor;
  for (const char byte : bytes) {
    if (byte == '\r') {
      cursor.column = 0;
      pending = false;
    } else if (byte == '\n') {
      MoveDown(cursor);
      pending = false;
    } else {
      if (pending) {
        cursor.column = 0;
        MoveDown(cursor);
        MoveCursor(cursor);
        pending = false;
      }
      WriteCell(byte);
      if (cursor.column < kLastColumn) {
        ++cursor.column;
      } else {
        pending = true;
      }
    }
    MoveCursor(cursor);
  }
  wrap = PendingWrap{pending, cursor};
}

}  // namespace host::dos
