// The accessors of the active screen view, and the per-session view
// settings applied when a session is redisplayed.
#include "client/shell/session_emulation.h"
#include "client/shell/view_access.h"

#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/screen_view.h"
#include "client/emulation/codepage.h"
#include "client/emulation/hp_screens.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "shared/terminal/terminal_types.h"
#include "client/shell/app.h"
#include "client/shell/idle.h"
#include "client/runtime/keyboard_switches.h"
#include "client/runtime/session.h"

namespace {

constexpr int kAllCells = 1000;
// Whether the view was last set up for a host session (1) or not (0). The start value -1 equals
// neither, so the first view always has its font size set.
int g_nViewHostSessionState = -1;

CScreenView* View() { return g_pActiveView; }

// While the client writes its own text, the whole-view redraw that the
// screen-update trigger asks after each character is held and done once
// at the end: each character has drawn its own cell, and nothing paints
// between two of them.
bool g_bRedrawHeld = false;
// Set by Redraw_screen_view while the redraw is held; Write_text_to_screen reads it at the end and
// makes up for the requests with one redraw.
bool g_bRedrawAsked = false;

// The emulator's table takes a byte, so characters from 0x100 up pass unchanged, as all do when
// there is no emulator.
WCHAR Translated(WCHAR character) {
  return g_pActiveEmulator && character < 0x100
             ? g_pActiveEmulator->ToDisplayChar(static_cast<BYTE>(character))
             : character;
}

// Carriage return and line feed move the cursor and are not drawn; `translate` matters only for
// the other characters.
void Put_char(WCHAR character, bool translate) {
  CScreenView* view = View();
  if (!view) return;
  if (character == u'\r') {
    view->SetCursorColumn(0);
  } else if (character == u'\n') {
    view->NewLine();
  } else {
    view->PutHostCharSameAttribute(translate ? Translated(character) : character);
  }
}

// The attribute's low and high bytes go to the emulator separately. Without an emulator the
// attribute is dropped and 0 used. Unlike Put_char, this gives line ends no special treatment.
void Put_char_with_attribute(WCHAR character, WORD attribute) {
  CScreenView* view = View();
  if (!view) return;
  if (g_pActiveEmulator) {
    view->PutHostChar(Translated(character),
                      g_pActiveEmulator->MapAttribute(static_cast<BYTE>(attribute & 0xFF),
                                                      static_cast<BYTE>(attribute >> 8)));
  } else {
    view->PutHostChar(character, 0);
  }
}

}  // namespace

void Set_view_origin(int row, int column) {
  if (CScreenView* view = View()) view->SetOrigin(row, column);
}

void Get_view_origin(int* row, int* column) {
  CScreenView* view = View();
  if (row) *row = view ? view->GetOriginRow() : 0;
  if (column) *column = view ? view->GetOriginColumn() : 0;
}

void Set_view_cursor(int row, int column) {
  if (CScreenView* view = View()) view->SetCursorPosition(row, column);
}

// Either pointer may be null. Without a view both values read 0, which a caller cannot tell from a
// cursor at the top left.
void Get_window_cursor(int* row, int* column) {
  CScreenView* view = View();
  if (row) *row = view ? view->GetCursorRow() : 0;
  if (column) *column = view ? view->GetCursorColumn() : 0;
}

void Write_char_to_screen(WCHAR character) { Put_char(character, true); }

void Write_raw_char_to_screen(WCHAR character) { Put_char(character, false); }

void Write_text_at(int column, int row, int length, const char* text, WORD attribute) {
  CScreenView* view = View();
  if (!view || !text) return;
  view->SetCursorPosition(row, column);
  // `length` is only an upper limit, as the terminator ends the text earlier; a caller may
  // therefore pass its whole buffer size.
  for (int i = 0; i < length && text[i]; ++i)
    Put_char_with_attribute(static_cast<BYTE>(text[i]), attribute);
  // Leaves the cursor at the start of the text just written, not where it stood before the call.
  view->SetCursorPosition(row, column);
}

void Write_text_to_screen(const char* text) {
  // Inside a write that already holds the redraw, the characters are written and the flags left
  // alone, so the outer call still does the one redraw.
  if (!text || g_bRedrawHeld) {
    for (; text && *text; ++text) Write_char_to_screen(static_cast<BYTE>(*text));
    return;
  }
  g_bRedrawHeld = true;
  g_bRedrawAsked = false;
  // The cast to BYTE keeps a character such as 0xE9 from being sign-extended where char is signed;
  // as 0xFFE9 it would miss the emulator's table.
  for (; *text; ++text) Write_char_to_screen(static_cast<BYTE>(*text));
  // The hold must be lifted before the redraw, or Redraw_screen_view would only note the request
  // again and draw nothing.
  g_bRedrawHeld = false;
  if (g_bRedrawAsked) Redraw_screen_view();
}

void Redraw_screen_view() {
  if (g_bRedrawHeld) {
    g_bRedrawAsked = true;
    return;
  }
  if (CScreenView* view = View()) view->RedrawCells(0, 0, 0, kAllCells, kAllCells, 1);
}

const WCHAR* Get_view_font_name() {
  CScreenView* view = View();
  // Gives an empty string in place of null, so callers can use the result without a test.
  return view && view->GetFontFaceName() ? view->GetFontFaceName() : u"";
}

int Get_view_font_size() { return View() ? View()->GetFontSize() : 0; }

void Toggle_caps_lock() {
  CSablirox* app = Get_app();
  if (!app) return;
  // The application object's wish is changed first and the keyboard state then set from it, so the
  // two agree whatever the keyboard's state was before.
  app->DesiredCapsLock() = !app->DesiredCapsLock();
  Set_caps_lock_state(app->DesiredCapsLock() ? 1 : 0);
}

int Double_byte_enabled(int session) {
  return g_pSettings->DoubleByteEnabled && Session_is_double_byte(session) ? 1 : 0;
}

void Refresh_active_session(int session) {
  CSablirox* app = Get_app();
  if (app && session == g_nActiveSession) app->BuildSessionMenu();
}

int Vt_hook(int value) { return value; }

// The HP modes menu takes every key until the key that closes it. The HP
// user-key labels end at the next key, which counts as used only when it
// is the key that shows them.
int Hp_modes_key_hook(WORD key) {
  constexpr BYTE kHpModesMenu = 10;
  constexpr BYTE kHpUserKeyLabels = 11;
  constexpr WORD kHpKeyLabels = 0x4400;
  if (g_nScreenMode == kHpModesMenu) {
    // A result of 1 means that this key closed the menu. It still counts as used, so the closing
    // key does not go on to the session.
    if (Process_hp_modes_key(nullptr, key) == 1) {
      g_nScreenMode = 0;
      Move_screen_to_cursor();
    }
    return 1;
  }
  if (g_nScreenMode != kHpUserKeyLabels) return 0;
  g_nScreenMode = 0;
  Move_screen_to_cursor();
  return key == kHpKeyLabels ? 1 : 0;
}

void Apply_profile_code_pages(int hostIndex) {
  const HostProfile* profile = Get_host_profile(hostIndex);
  if (!profile) return;
  for (int session = 0; session < kMaxSessions; ++session) {
    TelnetSession* telnet = Get_telnet_session(session);
    if (!telnet || Session_host_index(session) != hostIndex) continue;
    // Stored before the connection is tested, so a disconnected session's record gets the new
    // values too, although its tables are not rebuilt here.
    telnet->code_page = profile->nCodePage;
    telnet->conversion_type = profile->nConversionType;
    // A WEB session has no host code page (its connection sets none).
    if (telnet->connect_state == kTelnetNotConnected || telnet->terminal_type_index == kWebTerminalType) continue;
    Set_session_code_pages(session, telnet->code_page, telnet->conversion_type, telnet->terminal_type_index);
    Update_5250_translation_tables(session);
    Update_3270_translation_tables(session);
    // Only the active session is on the view; the others have their tables updated without a
    // redraw.
    if (session == g_nActiveSession) {
      Apply_session_view_settings(session);
      g_bDisplayUpdateRequested = 1;
    }
  }
}

void Apply_session_view_settings(int session) {
  if (session != g_nActiveSession) return;
  const TelnetSession* telnet = Get_telnet_session(session);
  const int terminalType = telnet ? telnet->terminal_type_index : kNoTerminalType;
  // A session without a terminal type has no profile to read, and code page 0 with conversion type
  // 0 is selected for it.
  const HostProfile* profile =
      terminalType == kNoTerminalType ? nullptr : Get_host_profile(Session_host_index(session));
  Select_code_page_pair(Get_display_code_page_state(), profile ? profile->nCodePage : 0,
                        profile ? profile->nConversionType : 0, terminalType);
  if (g_pActiveEmulator) g_pActiveEmulator->LoadKeyboardFile(0);
  if (CSablirox* app = Get_app()) app->BuildSessionMenu();
  CScreenView* view = View();
  // The code pages, keyboard file and menu above do not depend on a view and are brought up to
  // date without one.
  if (!view) return;
  view->ApplySettings(g_pSettings);
  const SessionRecord* record = Get_session_record(session);
  const int hostSession =
      record && record->type != EMULATION_NONE && record->type != EMULATION_WEB ? 1 : 0;
  // Compared only once a view exists, so a change that happens without one is still noticed later.
  // Going from a 3270 session to a WEB one turns 1 into 0 and sets the font size again, with the
  // same number; going between two host sessions does not.
  if (hostSession != g_nViewHostSessionState) {
    g_nViewHostSessionState = hostSession;
    view->SetFontSize(view->GetFontSize());
  }
}
