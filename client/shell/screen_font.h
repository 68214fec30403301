// The screen view's font as the host may change it.
#pragma once

#include "platform/windows.h"

// A new face (null: unchanged, at most 49 characters kept) and point size
// (0: unchanged).
void Set_screen_font(const char* face, int pointSize);
// The current face name and point size.
const char* Get_screen_font_face();
int Get_screen_font_size();
