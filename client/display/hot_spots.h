// Screen hot spots: the text of a tapped row is looked at for a menu
// option ("12. Print"), a function-key prompt ("F3=Exit") or a bracketed
// item ("[Enter]", "[ Page Down ]", "[4.Quit]", "[F3 Exit]"); a tap
// highlights it and a double tap types what the user would have typed.
#pragma once

#include "platform/windows.h"

constexpr int kHotSpotTextMax = 20;

enum HotSpotType : int {
  kHotSpotNone = 0,
  kHotSpotMenuOption = 1,
  kHotSpotFunctionKey = 2,
  kHotSpotBracketedOption = 3,
  kHotSpotBracketedFunctionKey = 4,
  kHotSpotEnter = 5,
  kHotSpotPageUp = 6,
  kHotSpotPageDown = 7,
};

enum HotSpotPhase : int { kHotSpotIdle = 0, kHotSpotArmed = 1, kHotSpotHighlighted = 2 };

struct HotSpotState {
  DWORD duration = 0;  // of the highlight, ms
  int type = kHotSpotNone;
  WCHAR text[kHotSpotTextMax + 1] = {};  // the digits of an option or key, the word of types 5-7
  RECT highlight = {};                   // window pixels, set by the stylus handling
  int state = kHotSpotIdle;
  DWORD highlightStart = 0;              // tick count
};

struct HotSpotRange {
  int start;
  int length;
};

// The client's one record.
extern HotSpotState g_HotSpotState;

// 1 unless the active session is a VT/HP session where hot spots are off,
// or every kind of hot spot is off.
int Hot_spots_enabled();
int Hot_spot_type_enabled(int type);
// The type of a hot spot beginning at `position` of the row text
// (terminated), with the range of its own text (digits or word); 0 for
// none. Every look-ahead stays within the row.
int Parse_hot_spot_at(int* start, int* length, const WCHAR* text, int position);
// The hot spot around column `column` of the row text: 1 with the range
// to highlight, its type and text stored in the state; 0 for none.
int Find_hot_spot(HotSpotState* state, HotSpotRange* range, const WCHAR* text, int column);
// An armed hot spot is shown inverted for the double-tap time; 1, or 0
// when none was armed.
int Highlight_hot_spot(HotSpotState* state);
void Unhighlight_hot_spot(HotSpotState* state);
void Cancel_hot_spot(HotSpotState* state);
// Types the hot spot's keys; 0 when none is highlighted.
int Run_hot_spot(HotSpotState* state);
// The emulator's idle step: an expired highlight ends, and the host cursor
// moves to the tapped cell (unless taps keep the cursor).
void Hot_spot_idle(HotSpotState* state);
// Copies at most size - 1 characters of the range (terminated).
void Copy_hot_spot_text(const HotSpotRange& range, WCHAR* out, const WCHAR* text, int size);
// The KeyCode of function key n in the active session, 0 for none.
WORD Hot_spot_function_key(int number);
// Taps leave the host cursor where it is.
bool Tap_keeps_cursor();
