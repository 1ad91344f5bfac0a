// Console input records as the system puts them into a console's input
// buffer, for the tests of the pause prompt's wait.
#ifndef GONGWISE_TESTS_HOST_WIN32_INPUT_RECORDS_H
#define GONGWISE_TESTS_HOST_WIN32_INPUT_RECORDS_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace input_records {

// A key going down or up, as a keyboard gives it.
inline INPUT_RECORD KeyEvent(WORD virtual_key, char character, bool down) {
  INPUT_RECORD record = {};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.AsciiChar = character;
  return record;
}

// The console's window gaining the focus: bSetFocus lies where a key
// event's bKeyDown does.
inline INPUT_RECORD FocusGained() {
  INPUT_RECORD record = {};
  record.EventType = FOCUS_EVENT;
  record.Event.FocusEvent.bSetFocus = TRUE;
  return record;
}

// A click of the left button at a place on the screen: the place lies
// where a key event's bKeyDown does.
inline INPUT_RECORD MouseClick() {
  INPUT_RECORD record = {};
  record.EventType = MOUSE_EVENT;
  record.Event.MouseEvent.dwMousePosition = {12, 5};
  record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  return record;
}

}  // namespace input_records

#endif
