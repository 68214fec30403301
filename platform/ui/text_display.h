// What a window that draws itself tells the text display about itself.
#pragma once

#include "platform/core/wintypes.h"

namespace qx::ui {

// What Ctrl+\ chooses among the texts the window draws, as the frame's
// foot names it ("Ctrl+\ choose a text"); unnamed it is "a key", as on the
// keyboards. `what` must live as long as the window. FALSE for no window.
BOOL SetChoosingName(HWND window, const char16_t* what);

}  // namespace qx::ui
