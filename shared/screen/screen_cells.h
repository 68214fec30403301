// What one cell of the screen holds, shared by the client's screen view and
// everything that builds or reads cells without it (the reformatter's
// layouts, the designer's previews): the 32-bit display attribute, the two
// combining characters drawn over a cell, and the marker values that stand
// for the second cell of wide and tall characters.
#pragma once

#include <cstdint>

#include "platform/core/wintypes.h"

// Colours and flags of a cell: foreground palette index in bits 0-7,
// background palette index in bits 8-15, flags above.
using DisplayAttribute = uint32_t;

// Values below 5 in the character plane are markers, not characters.
constexpr WORD kCellEmpty = 0;             // row terminator and empty cell; drawn blank
constexpr WORD kCellWideSecond = 1;        // after a character shown two cells wide
constexpr WORD kCellDoubleWidthSecond = 2; // on a double-width line
constexpr WORD kCellDoubleHeightTop = 3;   // on a double-height line, top half
constexpr WORD kCellDoubleHeightBottom = 4;// on a double-height line, bottom half
constexpr WORD kFirstCellCharacter = 5;

inline bool Is_cell_marker(WORD value) { return value < kFirstCellCharacter; }

// Up to two combining characters drawn over a cell's character (Thai vowels
// above and below, tone marks); 0 = none.
struct ScriptingChars {
  WORD first;
  WORD second;
};
static_assert(sizeof(ScriptingChars) == 4);

inline bool operator==(const ScriptingChars& a, const ScriptingChars& b) {
  return a.first == b.first && a.second == b.second;
}
