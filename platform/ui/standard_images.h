// The standard toolbar pictures (cut, copy, paste, undo, redo, delete,
// new, open, save, print preview, properties, help, find, replace, print),
// drawn by the library in the order of their STD_ numbers.
#pragma once

#include "platform/gdi/gdi.h"

namespace qx::ui {

// The colour around the pictures, taken as see-through.
inline constexpr COLORREF kStandardImageFace = RGB(192, 192, 192);
inline constexpr int kStandardImageCount = 15;

// One bitmap holding the fifteen pictures side by side, each width x height
// (drawn on a 16 x 16 grid and scaled); null when it cannot be made.
HBITMAP MakeStandardImages(int width, int height);

}  // namespace qx::ui
