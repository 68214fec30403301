// The display's shared cell types: what one cell of the screen view holds,
// the 32-bit attribute that colours it, the marker values that stand for the
// second cell of wide and tall characters, and the 16-colour palette.
#pragma once

#include <cstdint>

#include "platform/windows.h"

// Colours and flags of a cell: foreground palette index in bits 0-7,
// background palette index in bits 8-15, flags above.
using DisplayAttribute = uint32_t;

constexpr DisplayAttribute kAttrForegroundMask = 0x000000FF;
constexpr DisplayAttribute kAttrBackgroundMask = 0x0000FF00;
// Lies inside the foreground byte: a masked cell shows "*". The drawing code
// takes palette indexes modulo the palette size, which drops this bit.
constexpr DisplayAttribute kAttrMasked = 0x00000040;
constexpr DisplayAttribute kAttrBold = 0x00010000;
constexpr DisplayAttribute kAttrUnderline = 0x00020000;
constexpr DisplayAttribute kAttrReverse = 0x00040000;
constexpr DisplayAttribute kAttrBlink = 0x00080000;
constexpr DisplayAttribute kAttrItalic = 0x00100000;
constexpr DisplayAttribute kAttrNonDisplay = 0x00200000;
constexpr DisplayAttribute kAttrMiddleLine = 0x00800000;
constexpr DisplayAttribute kAttrLight = 0x01000000;
constexpr DisplayAttribute kAttrConcealed = 0x04000000;
constexpr DisplayAttribute kAttrColumnSeparator = 0x08000000;
// Bold, underline and reverse: the message box's flags.
constexpr DisplayAttribute kAttrMessageBoxFlags = 0x00070000;

inline DisplayAttribute Make_display_attribute(unsigned foreground, unsigned background,
                                               DisplayAttribute flags = 0) {
  return (foreground & 0xFF) | ((background & 0xFF) << 8) | flags;
}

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

// One cell as kept in the planes.
struct ScreenCell {
  WORD character;
  ScriptingChars scripting;
  DisplayAttribute attribute;
};

// The palette: 16 COLORREF values (0x00BBGGRR).
constexpr int kPaletteSize = 16;
extern const COLORREF g_aDefaultPalette[kPaletteSize];

// A palette index as the drawing code uses it: always inside the palette.
inline int Palette_index(unsigned value) { return static_cast<int>(value & 0xFF) % kPaletteSize; }
inline int Foreground_index(DisplayAttribute attribute) {
  return Palette_index(attribute & kAttrForegroundMask);
}
inline int Background_index(DisplayAttribute attribute) {
  return Palette_index((attribute & kAttrBackgroundMask) >> 8);
}

// A row is drawn through fixed buffers of 142 cells, so a screen has at most
// 141 columns; the right-to-left path reorders at most 200 characters.
constexpr int kRunBufferCells = 142;
constexpr int kMaxScreenColumns = kRunBufferCells - 1;
constexpr int kMaxBidiRun = 200;

// The whole screen, as RedrawCells takes it.
constexpr int kWholeScreen = 1000;
