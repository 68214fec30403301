// What the screen view's files share.
#pragma once

#include "shared/screenview/display_types.h"

// Blanks rows x (columns + 1) cells of three planes: blank characters, no
// scripting characters, the attribute; each row's terminator cell gets 0.
inline void Blank_planes(WORD* chars, ScriptingChars* scripting, DisplayAttribute* attributes,
                         int rows, int columns, DisplayAttribute attribute) {
  const size_t stride = static_cast<size_t>(columns) + 1;
  for (size_t i = 0; i < stride * rows; ++i) {
    chars[i] = u' ';
    scripting[i] = {0, 0};
    attributes[i] = attribute;
  }
  for (int row = 0; row < rows; ++row) chars[row * stride + columns] = kCellEmpty;
}
