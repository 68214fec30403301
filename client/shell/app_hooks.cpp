#include "client/shell/app_hooks.h"

#include "client/shell/app.h"
#include "client/shell/startup.h"

namespace {
BYTE g_bProcessKey = 0;  // the last key-down was VK_PROCESSKEY
}  // namespace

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

WORD Key_down_fixup(HWND, WORD key) {
  g_bProcessKey = key == VK_PROCESSKEY;
  return key;
}

// The input method eats the F11 press it composes with; the session gets
// it back as a press and release of its own.
WORD Key_fixup_after_ime(WORD key, LPARAM, WORD) {
  const bool afterProcessKey = g_bProcessKey != 0;
  g_bProcessKey = 0;
  if (!afterProcessKey || key != VK_F11) return key;
  HWND terminal = Get_terminal_window();
  PostMessageW(terminal, kMsgImeKeyDown, VK_F11, 0);
  PostMessageW(terminal, kMsgImeKeyUp, VK_F11, 0);
  return 0;
}
