// What the renderer reads of a running client. Each part of the client that
// owns one of these states fills its entry when its code is linked (so a
// state can only be set where its entry is filled); a desktop tool leaves
// them empty and gets the answers of "no client": no session, no
// diagnostics, no browser, no reformatting runtime, no settings record.
#pragma once

#include "platform/windows.h"

struct TerminalConfig;

// The display code page as the renderer uses it.
struct ScreenCodePage {
  DWORD codePage = 0;
  bool doubleByte = false;
  bool thai = false;  // the display's or the server's
  bool rightToLeft = false;
};

// Emulation numbers the renderer asks about (the client's EmulationType).
constexpr DWORD kScreenEmulation3270 = 2;
constexpr DWORD kScreenEmulationVtHp = 4;
constexpr DWORD kScreenEmulationWeb = 5;

struct ScreenViewHost {
  // The active session's emulation; none without a session.
  bool (*activeEmulation)(DWORD* type) = nullptr;
  int (*diagnosticsOn)() = nullptr;
  // Whether the active session shows a browser window instead of cells.
  bool (*browserWindowShown)() = nullptr;
  bool (*displayCodePage)(ScreenCodePage* page) = nullptr;
  // Reorders a line for right-to-left display; 0 when it cannot.
  int (*reorderBidiLine)(WCHAR* out, int capacity, const WCHAR* in, int count) = nullptr;
  // The reformatting runtime's recognition after a cursor move: nonzero
  // when it took the screen over.
  int (*updateReformatting)() = nullptr;
  // The configuration record in force.
  const TerminalConfig* (*settings)() = nullptr;
};

// The one table; its entries start empty.
ScreenViewHost& Screen_view_host();

// The answers the renderer uses, with the "no client" ones for empty entries.
bool Screen_session_is(DWORD emulation);
bool Screen_diagnostics_on();
ScreenCodePage Screen_code_page();
const TerminalConfig* Screen_default_settings();
