/*
 * Takes input from the head of the key queue and brings it to the session that should have it.
 * Process_keyboard_input sorts entries by kind; a plain key then passes through
 * Process_session_key (macros, decimal swap), Route_key (menu, command keys, linked sessions) and
 * Dispatch_session_key (connection state, browser, emulation), while typed text and scans are
 * gathered in one shared work buffer first. Keys for a session still on its way to a connection
 * are set aside, and Settle_keys_set_aside later brings them back or drops them. Handling a key
 * can run idle passes or further keys, so these functions can be entered again before they return.
 */
#include "client/shell/key_dispatch.h"

#include <cstring>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/key_codes.h"
#include "client/emulation/keys5250.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/typed_text.h"
#include "client/emulation/vt_block.h"
#include "client/emulation/vt_keys.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/hp_emulation.h"
#include "client/net/com_read.h"
#include "client/net/monitor_messages.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/scanner_control.h"
#include "client/runtime/beeps.h"
#include "client/shell/command_key_check.h"
#include "client/shell/host_keys.h"
#include "client/shell/idle.h"
#include "client/shell/incoming_message.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/runtime/next_key.h"
#include "client/shell/scan_path.h"
#include "client/shell/screen_checks.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "client/runtime/session_links.h"
#include "client/shell/session_emulation.h"
#include "client/shell/start_host.h"
#include "client/shell/view_access.h"
#include "client/runtime/view_cursor.h"
#include "client/shell/view_window.h"
#include "client/web/web_key_offer.h"

namespace {

constexpr DWORD kMonitorKeyMessage = 80;
constexpr DWORD kMonitorStringMessage = 84;
constexpr DWORD kWebKeyCommandStage = 0x10000;
// The same bit as kWebKeyCommandStage, told apart by the last argument of WebConnectionHandleKey:
// 1 with the stage mark, 0 with the character mark.
constexpr DWORD kWebCharacter = 0x10000;

constexpr WORD kBackspace = 8;
constexpr WORD kTab = 9;
constexpr WORD kEscape = 27;
// These keys carry their number in the high byte and 0 in the low byte, so they cannot be mistaken
// for characters up to 255.
constexpr WORD kBackTab = 0x0F00;
constexpr WORD kLeft = 0x4B00;
constexpr WORD kRight = 0x4D00;

// Typed text and scans leave the queue into this buffer (and its
// terminator).
BYTE g_abWorkBuffer[kKeyWorkBufferSize + 1];

// Set while a key macro is expanded: a key that the expansion produces is
// not looked up as a macro again.
BYTE g_bMacroInProgress = 0;

DWORD Session_type(int session) {
  const SessionRecord* record = Get_session_record(session);
  return record ? record->type : EMULATION_NONE;
}

bool Is_ibm_type(DWORD type) { return Is_5250_emulation(type) || type == EMULATION_3270; }

bool Is_active(int session) { return session == g_nActiveSession; }

void Request_update_if_active(int session) {
  if (Is_active(session)) g_bDisplayUpdateRequested = 1;
}

void Track_cursor(int session) {
  Sync_view_cursor(session);
  // The update is asked for only when the view has to pan; otherwise moving the view's cursor is
  // enough.
  if (Is_active(session) && Cursor_needs_panning()) g_bDisplayUpdateRequested = 1;
}

bool Scanner_asked_off() {
  return g_nScanMarkerState == kScanMarkerOff || g_nScanMarkerState == kScanMarkerOffForwardTrigger;
}

// A macro's keys: its text (in the screen's code page) as the session's
// key bytes, its embedded key codes (a 0, then the code's two bytes) as
// they are. False, with `*refused` set, when the host's page lacks one of
// its characters: then none of it goes.
bool Macro_keys(int session, const ScanHandlerValue& macro, std::vector<WORD>* keys, char32_t* refused) {
  std::string text;
  // The bytes 'A' 'B' 0 0x00 0x3B 'C' give the keys 'A', 'B', 0x3B00 and 'C': a run of two, one
  // code in low-high order, then a run of one.
  for (int position = 0; position < macro.length;) {
    const BYTE* from = macro.data + position;
    const BYTE* zero = static_cast<const BYTE*>(memchr(from, 0, static_cast<size_t>(macro.length - position)));
    const int run = zero ? static_cast<int>(zero - from) : macro.length - position;
    text.clear();
    if (run > 0 && !Session_display_text_as_keys(session, from, run, &text, refused)) return false;
    // The cast to BYTE keeps characters above 0x7F from being sign-extended into a key such as
    // 0xFFE4.
    for (char byte : text) keys->push_back(static_cast<BYTE>(byte));
    position += run;
    if (!zero) break;
    // A code cut off by the end of the macro is left out.
    if (position + 3 > macro.length) break;
    keys->push_back(static_cast<WORD>(macro.data[position + 1] | (macro.data[position + 2] << 8)));
    // Stepping over all three bytes keeps a 0 inside the code from being read as the start of
    // another one.
    position += 3;
  }
  return true;
}

// A macro of a VT/HP session without embedded key codes goes out as text.
bool Send_macro_as_text(int session, const std::vector<WORD>& keys, bool codes) {
  if (Session_type(session) != EMULATION_VTHP || codes) return false;
  ScreenVthp* record = Get_vthp_screen(session);
  // Without a screen there is nowhere to send it, yet the macro still counts as handled.
  if (!record) return true;
  // Nothing is lost in narrowing to bytes: without embedded codes each key came from a single
  // byte.
  std::vector<BYTE> text(keys.begin(), keys.end());
  const int length = static_cast<int>(text.size());
  if (Hp_block_mode(record) && length > 0) {
    if (text[0] == kEscape) {
      Vt_send_to_host(record, text.data(), length, 1);
    } else {
      Vt_send_to_host(record, text.data(), length, 0);
      // In block mode a closing Enter also transmits the block; text that begins with an escape is
      // sent without this step.
      if (text[static_cast<size_t>(length) - 1] == kKeyEnter) Vt_block_transmit(record);
    }
  } else {
    Vt_send_to_host(record, text.data(), length, 0);
  }
  return true;
}

// Swaps both ways, so "1.5" is sent as "1,5" and "1,5" as "1.5". Running a key through it twice
// would undo the swap.
WORD Swap_decimal(WORD key) {
  if (!g_pSettings || !g_pSettings->DecimalSwap) return key;
  if (key == '.') return ',';
  if (key == ',') return '.';
  return key;
}

// One key after the macro stage: the HP modes menu, the command keys, then
// the session (or every session of its linked range).
void Route_key(int session, WORD key) {
  if (Hp_modes_key_hook(key)) return;
  if (Process_command_key(key)) {
    g_bClientKeyTaken = 1;
    return;
  }
  // With sessions 2 to 4 linked, a key for session 3 goes once to each of 2, 3 and 4; a key for
  // session 5 goes to 5 alone.
  if (Session_in_linked_range(session)) {
    for (int s = g_nFirstLinkedSession; s <= g_nLastLinkedSession; ++s) Dispatch_session_key(s, key);
  } else {
    Dispatch_session_key(session, key);
  }
}

void Scanner_after_key() {
  // Looks at the active session rather than the key's own, since handling the key may have changed
  // which one is active.
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  if (!record || record->type != EMULATION_5250 || Input_is_inhibited(g_nActiveSession)) return;
  const Screen5250* screen = Get_5250_screen(g_nActiveSession);
  const bool placeOk = !g_pSettings->ScanInFieldsOnly || (screen && screen->in_input_field);
  if (placeOk && !Scanner_asked_off()) Turn_scanner_on(0);
}

// Lets the view follow the cursor once a key is handled. A cursor outside the window moves the
// view unless the origin is fixed, when just the view's cursor is brought up to date; a cursor
// inside it that needs no panning also gets a display update. Sessions not on show are left alone.
void Follow_cursor_after_key(int session) {
  if (!Is_active(session)) return;
  if (!Cursor_in_visible_window()) {
    if (g_pSettings->FixedOriginOption) {
      Sync_view_cursor(session);
    } else {
      Move_screen_to_cursor();
    }
  } else if (Cursor_needs_panning()) {
    Move_screen_to_cursor();
  } else {
    Sync_view_cursor(session);
    Move_screen_to_cursor();
    g_bDisplayUpdateRequested = 1;
  }
}

void Take_typed_text() {
  // Typed text comes one byte per entry (or as one sequence); a text runs
  // to the next text's first byte, so that each text gets its own Enter.
  int count = 0;
  // The first entry is taken without a test, because its own text-start flag would otherwise end
  // the loop at once. With "AB" and then "C" queued as two texts, this call takes "AB" and leaves
  // "C" for the next.
  do {
    count += Take_queued_key_bytes(g_abWorkBuffer + count, kKeyWorkBufferSize - count);
  } while (count < kKeyWorkBufferSize && Get_queued_key_kind() == kKeyKindText &&
           !(Get_queued_key_flags() & kKeyFlagTextStart));
  g_abWorkBuffer[count] = 0;
  Enter_string(reinterpret_cast<const char*>(g_abWorkBuffer), count, kKeyKindText);
}

void Take_browser_key() {
  const int session = g_nActiveSession;
  if (Session_type(session) != EMULATION_WEB) {
    // Kept, it would hold up every key behind it.
    if (Log_enabled(LOG_INFO))
      Log_line(LOG_INFO, LOGMOD_KEYBOARD, "Browser key %04X dropped: session %d is not a WEB session",
               Peek_queued_key(), session);
    Discard_current_key();
    return;
  }
  // The flags describe the entry at the head of the queue, so they are read before the key is
  // taken.
  const bool character = (Get_queued_key_flags() & kKeyFlagCharacter) != 0;
  const WORD key = Get_next_key();
  // A character typed above 0xFF goes to the browser marked as one
  // (0x10000): unmarked, it reads as the key of that code and drops it.
  if (!WebConnectionHandleKey(session, key | kWebKeyCommandStage, 1))
    WebConnectionHandleKey(session, character && key > 0xFF ? key | kWebCharacter : key, 0);
}

void Take_scan() {
  g_bLastInputWasScan = 1;
  const int session = g_nActiveSession;
  // While the host screen is new or locked the scan stays in the queue and is tried again on a
  // later call. The idle pass lets host data come in, which may lift the lock.
  if (Is_ibm_type(Session_type(session)) && (g_bNewScreen || Scan_blocked_by_lock())) {
    Process_idle_routines();
    if (Input_is_inhibited(session)) Display_incoming_message(session, 0);
    return;
  }
  // A scan that is too long is refused whole rather than cut, and discarded so that it does not
  // hold up the entries behind it. One of exactly kKeyWorkBufferSize bytes still fits, as the
  // buffer has an extra byte for the terminator.
  if (Queued_key_length() > kKeyWorkBufferSize) {
    Display_kov_message("   Scan TOO Long    ", nullptr, nullptr, nullptr, 2);
    Error_beep();
    Discard_current_key();
    return;
  }
  // For a scan the entry's flags hold the symbology; they too must be read before the bytes are
  // taken.
  const BYTE symbology = Get_queued_key_flags();
  const int count = Take_queued_key_bytes(g_abWorkBuffer, kKeyWorkBufferSize);
  g_abWorkBuffer[count] = 0;
  Process_scanned_data(g_abWorkBuffer, sizeof g_abWorkBuffer, count, symbology);
}

}  // namespace

// Whether the session refuses typing now. For 5250 an error state counts even without a
// connection, a locked keyboard only while the connection is not down, and a pending response in
// either case. Types other than 5250 and 3270, and a session without a record, are never
// inhibited.
int Input_is_inhibited(int session) {
  const SessionRecord* record = Get_session_record(session);
  const char* outcome = "Input_is_inhibited() FALSE";
  int locked = 0;
  if (record && Is_5250_emulation(record->type)) {
    const Screen5250* screen = Get_5250_screen(session);
    if (screen && (screen->error_state || screen->user_error != kNoUserError)) {
      outcome = "Input_is_inhibited() 5250 error";
      locked = 1;
    } else if (screen && record->connect_state > kConnectStateDown && screen->keyboard_state == kKeyboardLocked) {
      outcome = "Input_is_inhibited() 5250 host";
      locked = 1;
    } else if (record->response_pending) {
      outcome = "Input_is_inhibited() response req";
      locked = 1;
    }
  } else if (record && record->type == EMULATION_3270) {
    locked = Is_3270_keyboard_locked(session) ? 1 : 0;
    outcome = locked ? "Input_is_inhibited() 3270 TRUE" : "Input_is_inhibited() 3270 FALSE";
  }
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, "%s", outcome);
  return locked;
}

// Narrower than Input_is_inhibited: it applies to the active session with the option set, looks at
// the keyboard lock alone and not at 5250 error states, and a pending response lifts the block
// instead of causing one.
int Scan_blocked_by_lock() {
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  if (!g_pSettings || !g_pSettings->ScanLockOption || !record || record->response_pending) return 0;
  if (Is_5250_emulation(record->type)) {
    const Screen5250* screen = Get_5250_screen(g_nActiveSession);
    return screen && screen->keyboard_state == kKeyboardLocked && record->connect_state >= kConnectStateConnected;
  }
  if (record->type == EMULATION_3270) return Is_3270_keyboard_locked(g_nActiveSession) ? 1 : 0;
  return 0;
}

// Handles the head of the queue and returns, so a caller with more input waiting has to call
// again. An entry may stay queued, as a scan does while the screen is locked.
void Process_keyboard_input() {
  if (!Key_queue_not_empty()) return;
  switch (Get_queued_key_kind()) {
    case kKeyKindKey:
      g_bLastInputWasScan = 0;
      // A key that was set aside had already reached Dispatch_session_key, so it goes straight
      // back there. Through Process_session_key it would have its decimal swap undone and be sent
      // to linked sessions a second time. The question must come before Get_next_key, which moves
      // the queue on.
      if (Queued_key_was_set_aside()) {
        Dispatch_session_key(g_nActiveSession, Get_next_key());
      } else {
        Process_session_key(g_nActiveSession, Get_next_key());
      }
      return;
    case kKeyKindText:
      Take_typed_text();
      return;
    case kKeyKindComData:
      Com_read_data(Get_next_key());
      // An idle pass follows at once instead of waiting for the next timer tick.
      Process_idle_routines();
      return;
    case kKeyKindWeb:
      Take_browser_key();
      return;
    default:
      Take_scan();
      return;
  }
}

// The macro stage: a key with a handler is replaced by the handler's keys, and any other goes on
// as it is. The result is routed key by key, unless a VT/HP session takes the macro as one text.
void Process_session_key(int session, WORD key) {
  g_bClientKeyTaken = 0;
  const ScanHandlerValue* macro = nullptr;
  if (g_bMacroInProgress || !Find_scan_handler(key, &macro)) {
    Route_key(session, Swap_decimal(key));
  } else {
    // Held until the expansion is through, since Dispatch_session_key can come back here with a
    // tab key. There must be no way out before it is cleared below: left set, it would stop macro
    // lookup until Reset_key_dispatch.
    g_bMacroInProgress = 1;
    std::vector<WORD> keys;
    char32_t refused = 0;
    if (!Macro_keys(session, *macro, &keys, &refused)) {
      Refuse_character_for_host(session, refused);
    } else if (!Send_macro_as_text(session, keys, memchr(macro->data, 0, macro->length) != nullptr)) {
      for (WORD next : keys) Route_key(session, Swap_decimal(next));
    }
    g_bMacroInProgress = 0;
  }
  Scanner_after_key();
}

// Hands a key to one session according to its connection. Connected sessions get it now,
// connecting ones get it later, and an unconnected one uses Enter or line feed to connect and
// loses other keys, unless its start is still pending.
void Dispatch_session_key(int session, WORD key) {
  SessionRecord* record = Get_session_record(session);
  const TelnetSession* telnet = Get_telnet_session(session);
  if (!record || !telnet) return;
  if (telnet->connect_state == kTelnetNotConnected) {
    if (session == g_nActiveSession && Session_start_host_pending(session)) {
      // Typed while the client starts, before the idle pass began the
      // connection the command line or a profile asks for: it waits.
      Set_aside_session_key(session, key);
      return;
    }
    if (key == kKeyEnter || key == kKeyLineFeed) {
      g_bClientKeyTaken = 1;
      Connect_on_first_key(session);
      if (g_bDisplayOn) Display_screen(1);
    }
    return;
  }
  if (telnet->connect_state == kTelnetConnecting) {
    // Typed right behind the switch to a session that connects as it is
    // first shown, say: the key waits for the connection.
    Set_aside_session_key(session, key);
    return;
  }
  if (telnet->connect_state != kTelnetConnected) return;

  // Low byte first: 0x3B00 is sent to the monitor as 00 3B.
  const BYTE keyBytes[2] = {static_cast<BYTE>(key), static_cast<BYTE>(key >> 8)};
  Monitor_send_message(kMonitorKeyMessage, static_cast<DWORD>(session), keyBytes, sizeof keyBytes);
  // A key the browser side takes ends here, before the emulations see it.
  if (WebConnectionHandleKey(session, key, 0)) return;

  if (record->type == EMULATION_3270 && record->connect_state >= kConnectStateConnected) {
    if (g_bPanMode) Redraw_cursor_window();
    // The mapping works in place, so it gets a copy; the tests further down still compare the PC
    // key code.
    WORD mapped = key;
    if (key == 7 || !Map_pc_key_to_ibm_key(&mapped)) {
      Error_beep();
    } else {
      Process_3270_key(session, mapped, 1);
    }
  } else if (Is_5250_emulation(record->type) && record->connect_state >= kConnectStateConnected) {
    Process_5250_key(session, key);
  }

  // After a backspace or arrow has left the cursor outside the input fields, a tab carries it to
  // one: backwards for the left arrow, forwards for the other two. This nests no deeper, because
  // neither tab key is among the keys tested here.
  if (!g_bPanMode && !g_bCursorMode && (key == kBackspace || key == kLeft || key == kRight) &&
      !Cursor_in_input_field(session) && Session_has_input_fields(session)) {
    Process_session_key(g_nActiveSession, key == kLeft ? kBackTab : kTab);
  }
  if (record->type == EMULATION_VTHP) Process_vt_key(session, key);
  Follow_cursor_after_key(session);
}

// Sends function keys F1 to F24 and answers 0 for other keys. 0x3B00 to 0x4400 are F1 to F10 and
// 0x5400 to 0x6100 are F11 to F24: 0x3C00 gives kKey5250F1 + 1, and 0x5500 gives kKey5250F1 + 11.
int Map_function_key(int session, WORD key) {
  WORD code = 0;
  if (key >= 0x3B00 && key <= 0x4400 && (key & 0xFF) == 0) {
    code = static_cast<WORD>(kKey5250F1 + ((key - 0x3B00) >> 8));
  } else if (key >= 0x5400 && key <= 0x6100 && (key & 0xFF) == 0) {
    code = static_cast<WORD>(kKey5250F1 + 10 + ((key - 0x5400) >> 8));
  } else {
    return 0;
  }
  Send_host_key(session, code);
  return 1;
}

// Turns a PC key into a 5250 key code. The table is searched first, then Enter and line feed, the
// arrows, the function keys and at last plain characters. The order matters, because control keys
// such as tab and escape would otherwise be sent as raw characters.
void Process_5250_key(int session, WORD key) {
  const Screen5250* screen = Get_5250_screen(session);
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_5250, "5250 key %04X, err st %d, usr %d", key, screen ? screen->error_state : 0,
             screen ? static_cast<int16_t>(screen->user_error) : -1);
  // With the option set, Enter on an inhibited session becomes escape, which the table below turns
  // into Reset.
  if ((key == kKeyEnter || key == kKeyLineFeed) && g_pSettings->EnterResetsOption && Input_is_inhibited(session))
    key = kEscape;
  if (g_bPanMode) Redraw_cursor_window();

  // The keys with a code of their own, and what follows each.
  enum After { kNothing, kUpdate, kTrack };
  struct Mapping {
    WORD key;
    WORD code;
    After after;
  };
  static constexpr Mapping kMappings[] = {
      {1, kKey5250Attention, kNothing},       {3, kKey5250Clear, kNothing},
      {5, kKey5250EraseInput, kUpdate},       {7, kKey5250Help, kNothing},
      {kBackspace, kKey5250Left, kNothing},   {kTab, kKey5250FieldAdvance, kTrack},
      {0x5000, kKey5250FieldAdvance, kTrack}, {16, kKey5250Print, kNothing},
      {19, kKey5250SysRequest, kUpdate},      {kEscape, kKey5250Reset, kUpdate},
      {kBackTab, kKey5250FieldBackspace, kTrack}, {0x4800, kKey5250FieldBackspace, kTrack},
      {0x4700, kKey5250Home, kUpdate},        {0x4900, kKey5250RollUp, kNothing},
      {0x4F00, kKey5250Dup, kUpdate},         {0x5100, kKey5250RollDown, kNothing},
      {0x5200, kKey5250Insert, kNothing},     {0x5300, kKey5250Delete, kUpdate},
      {0x7600, kKey5250FieldMinus, kUpdate},  {0x8400, kKey5250FieldPlus, kUpdate},
      {0xCE37, 170, kNothing},                {0xCE38, 179, kNothing},
      {0xCE39, 155, kNothing},
  };
  for (const Mapping& mapping : kMappings) {
    if (mapping.key != key) continue;
    Send_host_key(session, mapping.code);
    if (mapping.after == kUpdate) Request_update_if_active(session);
    if (mapping.after == kTrack) Track_cursor(session);
    return;
  }

  if (key == kKeyLineFeed || key == kKeyEnter) {
    // The carriage-return option decides which of the two is Enter.
    const bool enter = (key == kKeyEnter) == (g_pSettings->SwapCrLfKeys != 0);
    // With SwapCrLfKeys 0 the Enter key is Field Exit and line feed is Enter; with any other value
    // it is the other way round.
    Send_host_key(session, enter ? kKey5250Enter : kKey5250FieldExit);
    if (!enter) Request_update_if_active(session);
    return;
  }
  if (key == kLeft || key == kRight) {
    // The arrows move the cursor on the screen record directly, without a host key code.
    if (Screen5250* moving = Get_5250_screen(session))
      key == kLeft ? Move_5250_cursor_left(moving) : Move_5250_cursor_right(moving);
    return;
  }
  if (Map_function_key(session, key)) return;
  if (key >= 32 && key <= 126) {
    Send_host_key(session, key);
  } else if (key <= 255) {
    // The offset keeps characters apart from key codes with the same number: 170, for one, is a
    // code in the table above.
    Send_host_key(session, static_cast<WORD>(key + kKey5250RawCharacter));
  } else {
    Error_beep();
  }
}

// Enters one whole text into the active session. It skips macros, command keys, the decimal swap
// and linked sessions. Sessions that are neither IBM nor VT/HP ignore it.
void Enter_string(const char* text, int length, int first) {
  const int session = g_nActiveSession;
  const DWORD type = Session_type(session);
  // The text is in the screen's code page; the host gets it in its own,
  // all of it or, when its page lacks a character, none.
  std::string keys;
  char32_t refused = 0;
  if ((Is_ibm_type(type) || type == EMULATION_VTHP) &&
      !Session_display_text_as_keys(session, reinterpret_cast<const BYTE*>(text), length, &keys, &refused)) {
    Refuse_character_for_host(session, refused);
    return;
  }
  if (Is_ibm_type(type)) {
    // The monitor gets the text in the screen's code page and with its terminator, so text[length]
    // must be a readable 0. The VT/HP branch needs no such message, since Dispatch_session_key
    // reports its keys one by one.
    Monitor_send_message(kMonitorStringMessage, static_cast<DWORD>(session), text, static_cast<DWORD>(length + 1));
    if (type == EMULATION_3270) {
      Enter_3270_string(session, keys.c_str());
    } else {
      Enter_5250_string(keys.c_str());
    }
  } else if (type == EMULATION_VTHP) {
    (void)first;
    // Going through Dispatch_session_key means that text entered while the session connects is set
    // aside key by key, with the Enter behind it.
    for (char byte : keys) Dispatch_session_key(session, static_cast<BYTE>(byte));
    Dispatch_session_key(session, kKeyEnter);
  }
}

// A negative session number and a VT/HP session send nothing.
void Post_print_key(int session) {
  if (session >= 0 && Session_type(session) != EMULATION_VTHP) Send_host_key(session, 1);
}

// The counterpart of the set-aside cases in Dispatch_session_key. Once a session is connected its
// keys come back; when it is gone, or unconnected with no start pending, they are dropped. In
// between they stay for a later call.
void Settle_keys_set_aside() {
  for (int session = 0; session < g_nSessionCount; ++session) {
    if (!Keys_set_aside(session)) continue;
    const TelnetSession* telnet = Get_telnet_session(session);
    if (telnet && telnet->connect_state == kTelnetConnected) {
      Bring_back_keys_set_aside(session);
    } else if (!telnet || (telnet->connect_state == kTelnetNotConnected && !Session_start_host_pending(session))) {
      Drop_keys_set_aside(session);
    }
  }
}

int Key_queue_empty() { return Any_key_queued() ? 0 : 1; }

// The work buffer needs no reset, because it is filled before each use.
void Reset_key_dispatch() { g_bMacroInProgress = 0; }
