// Shapes that stand for characters on a display of cells.
#pragma once

#include <string>

#include "platform/core/wintypes.h"

namespace qx::gdi {

// A shape drawn with lines that stands for a character (a key's arrow):
// on a display of cells `box` (the DC's coordinates) reads as `text` in
// the text colour, as if drawn there. The pixels are left alone. FALSE for
// an unknown DC.
BOOL MarkShapeAsText(HDC dc, const RECT& box, const std::u16string& text);

}  // namespace qx::gdi
