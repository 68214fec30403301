// Customisation hooks: the shell calls these at fixed points. In this
// system each is empty and returns what its comment says, but for the two
// input-method fix-ups.
#pragma once

#include "platform/windows.h"

int Hook_app_created(int webConnections);   // its argument
int Hook_app_teardown(int value);           // its argument
int Hook_extensions_loaded(int speechLink); // its argument
int Hook_emulation_ready(int setupResult);  // its argument
// 0: not handled; non-zero ends the message with *result.
int Hook_key_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
UINT_PTR Hook_timer(UINT_PTR timer);        // its argument
// The key; 0 swallows it.
WORD Hook_key_aux(WORD key, LPARAM lParam, WORD modifiers);
// The two fix-ups around the input method. Key_down_fixup notes whether the
// key is VK_PROCESSKEY and returns it. Key_fixup_after_ime turns an F11
// released right after a VK_PROCESSKEY key-down into a posted F11 press and
// release (and swallows the key-up: 0); any other key is returned.
WORD Key_down_fixup(HWND window, WORD key);
WORD Key_fixup_after_ime(WORD key, LPARAM lParam, WORD modifiers);
WORD Hook_key_up_done(WORD key, LPARAM lParam, WORD modifiers);  // its argument
// 0; non-zero when it changed the modifier word (the cursor type is then
// refreshed).
int Hook_window_created(WORD* modifiers);
int Hook_becomes_foreground(int value);
int Hook_no_longer_foreground(int value);
int Hook_subwindow_gets_focus(int value);
int Hook_subwindow_loses_focus(int value);
