// The display's cell types: the bits of the 32-bit attribute that colours a
// cell and the 16-colour palette, over the cell types that shared code uses
// too (shared/screen/screen_cells.h: the attribute, the markers, the
// combining characters).
#pragma once

#include <cstdint>

#include "platform/windows.h"
#include "shared/screen/screen_cells.h"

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
