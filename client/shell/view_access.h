// The runtime's thin accessors of the active screen view: origin, cursor,
// local text output, repaint and font. Without a view each does nothing (or
// answers 0).
#pragma once

#include "platform/windows.h"

void Set_view_origin(int row, int column);
void Get_view_origin(int* row, int* column);
void Set_view_cursor(int row, int column);
void Get_window_cursor(int* row, int* column);
// CR goes to column 0, LF to the next line; any other character is shown
// as the active emulator translates it (unchanged without one).
void Write_char_to_screen(WCHAR character);
void Write_raw_char_to_screen(WCHAR character);
// Up to `length` characters of `text` (stopping at a zero byte) with one
// attribute from (column, row) on; the cursor returns to the position.
void Write_text_at(int column, int row, int length, const char* text, WORD attribute);
void Write_text_to_screen(const char* text);
void Redraw_screen_view();
const WCHAR* Get_view_font_name();
int Get_view_font_size();
void Toggle_caps_lock();
int Double_byte_enabled(int session);
// For the active session, the session menu is rebuilt.
void Refresh_active_session(int session);
int Vt_hook(int value);
// While the HP modes menu is open the key goes to it; nonzero when the key
// was used.
int Hp_modes_key_hook(WORD key);
