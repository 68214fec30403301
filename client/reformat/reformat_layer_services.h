// What the reformatter asks of the shell above it: the screen's size and
// text, the session's host profile, the key queue's typed keys and the
// session menu. (reformat_services.h is a different table: what the reader of
// REFORMAT.BIN asks of the client.) The shell fills this table at start-up;
// a test may fill its own. Each default does nothing and answers "no" (no
// screen, no profile, no key taken), so the reformatter runs with nothing
// above it.
//
// The table is written only before any thread starts and only read after,
// so it takes no lock.
#pragma once
#include "platform/windows.h"

struct ReformatLayerServices {
  // -- Shell: the session's screen and host profile.
  int (*get_screen_rows)(int session) = [](int) { return 0; };
  int (*get_screen_columns)(int session) = [](int) { return 0; };
  int (*copy_screen_text)(int row, int first, int last, WCHAR* buffer, int size) =
      [](int, int, int, WCHAR*, int) { return 0; };
  int (*session_host_index)(int session) = [](int) { return -1; };

  // -- Shell: a local action types keys as the user would.
  int (*add_key)(WORD key) = [](WORD) { return 0; };
  int (*add_unicode_key)(WCHAR character) = [](WCHAR) { return 0; };

  // -- Shell: the session menu lists the reformatted screen (nothing
  // without an application object).
  void (*build_session_menu)() = [] {};
};

const ReformatLayerServices& Reformat_layer_services();
void Set_reformat_layer_services(const ReformatLayerServices& services);
