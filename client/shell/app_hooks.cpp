#include "client/shell/app_hooks.h"

int Hook_app_created(int webConnections) { return webConnections; }
int Hook_app_teardown(int value) { return value; }
int Hook_extensions_loaded(int speechLink) { return speechLink; }
int Hook_emulation_ready(int setupResult) { return setupResult; }

int Hook_key_message(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return 0; }

UINT_PTR Hook_timer(UINT_PTR timer) { return timer; }
WORD Hook_key_aux(WORD key, LPARAM, WORD) { return key; }
WORD Hook_key_up_done(WORD key, LPARAM, WORD) { return key; }
int Hook_window_created(WORD*) { return 0; }
int Hook_becomes_foreground(int value) { return value; }
int Hook_no_longer_foreground(int value) { return value; }
int Hook_subwindow_gets_focus(int value) { return value; }
int Hook_subwindow_loses_focus(int value) { return value; }
