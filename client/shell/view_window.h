// The screen view's visible window and cursor as the emulations see them.
#pragma once

#include "platform/windows.h"

// The visible window of the screen view; each out-argument may be null.
void Get_screen_window(int* originColumn, int* originRow, int* visibleColumns, int* visibleRows);
// Tests of the shown session's cursor against the visible window.
int Cursor_in_visible_window();
int Cursor_needs_panning();
void Show_cursor();
void Hide_cursor();
// Draws one character at the view's cursor at once.
void Write_char_with_attribute(WCHAR character, WORD attribute);
// The view takes the session's screen size when it is the active one
// (CSablirox::ResizeForSession); 1 when it was resized.
int Resize_for_session(int session);
// Test control: how many times a view took a new size since the start.
int View_resize_count();
