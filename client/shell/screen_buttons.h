// Buttons that hosts and scripts put on the terminal screen.
#pragma once

#include "platform/windows.h"

using ScreenButtonCallback = void (*)(int identifier, void* userValue);

// The new button's identifier; 0 without a view.
int Add_screen_button(int session, int ownerKind, int viewPosition, const char* caption, int row,
                      int column, int width, ScreenButtonCallback callback, void* userValue);
int Add_bitmap_screen_button(int session, int ownerKind, int viewPosition, const char* bitmapName,
                             int row, int column, ScreenButtonCallback callback, void* userValue);
// The removed button's identifier, 0 when there is none.
int Remove_screen_button_by_text(const char* caption, int session, int ownerKind);
// Removes the button of that identifier; 1 when there was one.
int Remove_screen_button(int identifier);
void Remove_screen_buttons(int session, int kind);
