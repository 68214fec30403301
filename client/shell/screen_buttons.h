// Buttons that hosts and scripts put on the active screen view. Every
// function answers 0 without a screen view. Buttons are made with the
// view's reformatted planes selected, so that a reformatted layout gets
// them too.
#pragma once

#include "client/display/screen_button.h"
#include "platform/windows.h"

using ScreenButtonCallback = CScreenButton::Callback;

// The new button's identifier: a caption at a row and column, `width`
// cells wide (0: as wide as the caption); option 1 places it relative to
// the window's edges.
int Add_screen_button(int session, int kind, int option, const char* caption, int row, int column, int width,
                      ScreenButtonCallback callback, DWORD_PTR userValue);
// The same with the RESOURCE.BIN bitmap of that name as its face (the name
// is its caption too; without the bitmap a text button).
int Add_bitmap_screen_button(int session, int kind, int option, const char* bitmapName, int row, int column,
                             ScreenButtonCallback callback, DWORD_PTR userValue);
// The caption as 8-bit text cut to `size` (terminated); 0 when there is no
// such button.
int Get_button_text(int identifier, char* buffer, int size);
// Removes the button of that identifier; 1 when there was one.
int Remove_screen_button(int identifier);
// The removed button's identifier (caption compared without case), 0 when
// there is none.
int Remove_screen_button_by_text(const char* caption, int session, int kind);
// The buttons of that kind of the session (all sessions for -1), and the
// session's speech indicator.
void Remove_screen_buttons(int session, int kind);
// The session's speech indicator, when speech-to-text is usable.
int Show_speech_indicator(int session);
