// The operator side of a 3270 session: device keys to internal keys, the
// keys with their effect on the buffer, and the read-modified reply of an
// attention key.
#include "client/emulation/ds3270_internal.h"
#include "client/emulation/ds3270_settings.h"
#include "client/emulation/emulation_services.h"
#include "client/net/rf_wait.h"
#include "client/net/telnet_commands.h"
#include "client/runtime/beeps.h"
#include "client/runtime/host_io_hook.h"
#include "client/runtime/session.h"
#include "client/runtime/view_cursor.h"

namespace {

// Besides being stored like other characters, this one makes Enter_3270_character tab to the next
// input field.
constexpr BYTE kDupCharacter = 0x1C;
constexpr BYTE kFieldMarkCharacter = 0x1E;

// Device keys that mean the same on every session.
struct KeyMapping {
  WORD device;
  WORD internal;
};
// The table is consulted after the switch for the emulation type, so a code listed in both places
// follows the switch.
const KeyMapping kCommonKeys[] = {
    {1, KEY3270_ATTENTION},     {5, KEY3270_ERASE_INPUT}, {6, KEY3270_FIELD_MARK},
    {7, KEY3270_FIELD_MARK},    {8, KEY3270_LEFT},        {0x4B00, KEY3270_LEFT},
    {9, KEY3270_TAB},           {14, KEY3270_NEWLINE},    {15, KEY3270_ERASE_EOF},
    {16, 204},                  {19, KEY3270_SYSREQ},     {0x4700, KEY3270_HOME},
    {0x0F00, KEY3270_BACKTAB},  {0x4D00, KEY3270_RIGHT},  {0x4F00, KEY3270_DUP},
    {0x5200, KEY3270_INSERT},   {0x5300, KEY3270_DELETE}, {0x7600, 232},
    {0xCE31, KEY3270_PA1},      {0xCE32, KEY3270_PA2},    {0xCE33, KEY3270_PA3},
};

// Gives 0 for a key without an entry here. Enter and Clear are among those, and Process_3270_key
// handles them in cases of their own.
BYTE Aid_of_key(WORD key) {
  if (key >= KEY3270_PF1 && key <= KEY3270_PF24) {
    // The codes do not run on evenly: the ninth is 0xF9 but the tenth 0x7A, so a table replaces
    // arithmetic. The index relies on the 24 key values being consecutive.
    static const BYTE kPfAids[24] = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
                                     0xF9, 0x7A, 0x7B, 0x7C, 0xC1, 0xC2, 0xC3, 0xC4,
                                     0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x4A, 0x4B, 0x4C};
    return kPfAids[key - KEY3270_PF1];
  }
  switch (key) {
    case KEY3270_PA1:
      return k3270AidPa1;
    case KEY3270_PA2:
      return k3270AidPa2;
    case KEY3270_PA3:
      return k3270AidPa3;
    default:
      return 0;
  }
}

// For these keys the reply is the AID byte alone, without cursor address or field data.
bool Is_short_read(BYTE aid) {
  return aid == k3270AidClear || aid == k3270AidPa1 || aid == k3270AidPa2 || aid == k3270AidPa3;
}

bool Is_character_key(WORD key) {
  // Both forms carry the character in the low byte, which is what Process_3270_key passes on.
  return (key >= 32 && key <= 126) || (key & 0xFF00) == KEY3270_DISPLAY_BYTE;
}

// The cursor stands on a data position of an unprotected field (or
// anywhere on an unformatted screen).
bool Cursor_in_input_field(const Session3270* s, int size) {
  int cursor = s->cursor_address;
  if (Is_attribute_3270(s, cursor)) return false;
  int governing = Governing_attribute_3270(s, size, cursor);
  return governing < 0 || !(governing & k3270AttrProtected);
}

// Positions from the cursor to the end of its field: up to the next
// attribute, wrapping only when the screen has input fields.
int Positions_to_field_end(int session, const Session3270* s, int size) {
  // Without an input field the run stops at the end of the buffer. With 1920 cells and the cursor
  // at 1918, it then returns 2.
  bool wrap = Has_3270_input_field(session) != 0;
  int n = 0;
  for (int a = s->cursor_address; n < size && !Is_attribute_3270(s, a); ++n) {
    if (++a == size) {
      // n has not yet counted the cell just passed, hence the 1 added.
      if (!wrap) return n + 1;
      a = 0;
    }
  }
  return n;
}

void Reset_keyboard(int session, Session3270* s) {
  // Only the inhibit flag is cleared. The system lock is not touched here, so a keyboard locked by
  // it stays locked after Reset.
  s->state_flags &= static_cast<WORD>(~k3270InputInhibit);
  Emulation_services().turn_scanner_on(0);
  if (SessionRecord* record = Get_session_record(session)) record->response_pending = 0;
  // Insert mode returns to the default of the session's direction: on for right-to-left, off
  // otherwise.
  Set_3270_insert_mode(Is_3270_right_to_left(session));
}

// Appends reply bytes, sending what is built when the buffer is full.
struct ReplyBuilder {
  int session;
  BYTE* buffer;
  // Must be positive: Put stores a byte right after emptying a full buffer.
  int capacity;
  int used;
  void Put(BYTE byte) {
    // The buffer is emptied only when another byte arrives, so the final send has at least one
    // byte left. The second argument is 0 for such a partial send and 1 for the closing one in
    // Build_3270_read_modified.
    if (used >= capacity) {
      Log_3270(LOG_VERBOSE, "--Sending partial--");
      Send_3270_reply(session, 0, buffer, used);
      used = 0;
    }
    buffer[used++] = byte;
  }
};

// Characters of a run of positions: nulls at its start and end left out,
// nulls between characters sent as spaces.
void Put_field_characters(ReplyBuilder* reply, const Session3270* s, int size, int first,
                          int count, bool logEach) {
  // Nulls are held back until a later character shows that they lie in between. The run 0 A 0 0 B
  // 0 goes out as A, two spaces, B.
  int pendingNulls = 0;
  bool started = false;
  for (int i = 0, a = first; i < count; ++i, a = (a + 1) % size) {
    BYTE c = s->chars[a];
    if (c == 0) {
      if (started) ++pendingNulls;
      continue;
    }
    // Spaces pass through a2e like the characters, so the whole reply is in the host's code.
    for (; pendingNulls > 0; --pendingNulls) reply->Put(s->a2e[0x20]);
    if (logEach) {
      Log_3270(LOG_VERBOSE, "Adding pos %u, char 0x%02x", static_cast<unsigned>(a),
               static_cast<unsigned>(c));
    }
    reply->Put(s->a2e[c]);
    started = true;
  }
}

// Rejected and not handled both end in a beep on the shown session. They differ in the log line.
enum KeyOutcome { kKeyHandled, kKeyRejected, kKeyNotHandled };

void Send_enter_by_setting(int session, int setting, int wrapped) {
  // Setting 3 sends Enter at each call, 4 only after a wrap, and other values send nothing.
  if (setting == 3 || (setting == 4 && wrapped)) Build_3270_read_modified(session, k3270AidEnter);
}

}  // namespace

int Map_pc_key_to_ibm_key(WORD* key) {
  WORD k = *key;
  // The active session's type decides the mapping, so the result is meant for that session.
  SessionRecord* active = Get_session_record(g_nActiveSession);
  DWORD type = active ? active->type : EMULATION_NONE;
  if (type == EMULATION_3270) {
    switch (k) {
      case 3:
      case 27:
        *key = KEY3270_CLEAR;
        return 1;
      case 9:
        *key = KEY3270_TAB;
        return 1;
      // With the setting on, Enter on a locked keyboard turns into Reset and sends nothing to the
      // host.
      case 13:
        *key = Enter_resets_locked_keyboard() && Is_3270_keyboard_locked(g_nActiveSession)
                   ? KEY3270_RESET
                   : KEY3270_ENTER;
        return 1;
      case 18:
        *key = KEY3270_RESET;
        return 1;
      default:
        break;
    }
  } else if (Is_5250_emulation(type)) {
    switch (k) {
      case 3:
        *key = KEY3270_CLEAR;
        return 1;
      case 10:
        *key = KEY3270_ENTER;
        return 1;
      case 27:
        *key = KEY3270_RESET;
        return 1;
      default:
        break;
    }
  }
  for (const KeyMapping& mapping : kCommonKeys) {
    if (mapping.device == k) {
      *key = mapping.internal;
      return 1;
    }
  }
  // Printable codes already serve as internal keys and pass unchanged.
  if (k >= 32 && k <= 126) return 1;
  // A zero low byte marks a code whose high byte is the scan code: 0x3C00 has scan 0x3C and
  // becomes the second PF key.
  if ((k & 0xFF) == 0) {
    int scan = k >> 8;
    bool byLine = Arrows_move_by_line_3270();
    if (scan >= 0x3B && scan <= 0x44) *key = static_cast<WORD>(KEY3270_PF1 + scan - 0x3B);
    else if (scan == 0x54 || scan == 0x55) *key = static_cast<WORD>(14 + scan - 0x54);
    else if (scan >= 0x56 && scan <= 0x5D) *key = static_cast<WORD>(16 + scan - 0x56);
    else if (scan >= 0x5E && scan <= 0x61) *key = static_cast<WORD>(24 + scan - 0x5E);
    else if (scan == 0x48) *key = byLine ? KEY3270_UP : KEY3270_BACKTAB;
    else if (scan == 0x50) *key = byLine ? KEY3270_DOWN : KEY3270_TAB;
    // The key still equals k when no range matched, and the search goes on below.
    if (*key != k) return 1;
  }
  // The remaining one-byte codes travel as display bytes, so Is_character_key accepts them and the
  // low byte survives.
  if (k < 256) {
    *key = static_cast<WORD>(KEY3270_DISPLAY_BYTE + k);
    return 1;
  }
  return 0;
}

int Was_3270_reply_sent(int session) { return Get_3270_extra(session)->reply_sent; }

int Build_3270_read_modified(int session, BYTE aid) {
  // A 0 here means nothing was sent and the keyboard was not locked. The Clear key relies on that
  // to keep the display.
  if (!Begin_rf_out_of_range_wait()) return 0;
  Session3270* s = Get_3270_session(session);
  BYTE* buffer = Reply_buffer_3270();
  if (!s || !buffer) return 0;
  int size = Buffer_size_3270(session);
  // The buffer is shared by all sessions, so a reply must be built and sent before another one is
  // started.
  ReplyBuilder reply{session, buffer, Reply_capacity_3270(session), 0};
  reply.Put(aid);
  if (Is_short_read(aid)) {
    Log_3270(LOG_VERBOSE, "  (AID does not include data to the host)");
  } else {
    Log_3270(LOG_INFO, "Sending bound data to host, session %d", session);
    BYTE address[2];
    Put_address_3270(address, s->cursor_address);
    reply.Put(address[0]);
    reply.Put(address[1]);
    if (Is_3270_screen_formatted(session)) {
      for (int a = 0; a < size; ++a) {
        // Protection is not tested: a protected field with its modified bit set is sent too.
        if (!Is_attribute_3270(s, a) || !(s->chars[a] & k3270AttrModified)) continue;
        // The modulo lets a field whose attribute is in the last cell begin at 0.
        int first = (a + 1) % size;
        int count = Field_length_3270(s, size, first);
        // The address goes out even when the field holds only nulls. That is how the host learns
        // that a field was erased.
        reply.Put(k3270OrderSba);
        Put_address_3270(address, first);
        reply.Put(address[0]);
        reply.Put(address[1]);
        Put_field_characters(&reply, s, size, first, count, false);
      }
    } else {
      Log_3270(LOG_VERBOSE, "  (building host data for unformatted screen)");
      // Without fields the whole buffer is sent as one run, with no addresses in it.
      Put_field_characters(&reply, s, size, 0, size, true);
    }
  }
  // The lock is set for short replies too, and before the send, so further keys are held off from
  // then on.
  s->state_flags |= k3270SystemLock | k3270InputInhibit;
  if (!Scanner_stays_on_while_locked()) Emulation_services().turn_scanner_off(0);
  Send_3270_reply(session, 1, reply.buffer, reply.used);
  s->home_address = s->cursor_address;
  s->write_address = s->cursor_address;
  // Process_3270_key clears this mark at the start of each key and returns it, and it uses it to
  // avoid a second Enter for the same key.
  Get_3270_extra(session)->reply_sent = 1;
  if (Is_3270_session_shown(session)) {
    Host_io_hook();
    if (Message_beep_on_reply_3270()) Message_beep();
  }
  return 1;
}

int Shift_3270_field_right(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  int size = Buffer_size_3270(session);
  int cursor = s->cursor_address;
  int null = -1;
  // Only a null counts as room. A field padded with spaces up to its end is full and gives 0.
  for (int i = 0, a = cursor; i < size && !Is_attribute_3270(s, a); ++i, a = (a + 1) % size) {
    if (s->chars[a] == 0) {
      null = a;
      break;
    }
  }
  if (null < 0) return 0;
  // Copying runs backwards from the null, so each character is read before it is overwritten. With
  // the cursor on A, the cells A B 0 become 0 A B.
  for (int a = null; a != cursor; a = (a + size - 1) % size) s->chars[a] = s->chars[(a + size - 1) % size];
  s->chars[cursor] = 0;
  return 1;
}

void Shift_3270_field_left(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return;
  int size = Buffer_size_3270(session);
  int count = Positions_to_field_end(session, s, size);
  int a = s->cursor_address;
  // The loop stops one short of the end, leaving a on the last cell, which then becomes null: A B
  // C turns into B C 0.
  for (int i = 0; i + 1 < count; ++i, a = (a + 1) % size) s->chars[a] = s->chars[(a + 1) % size];
  // The count is 0 when the cursor stands on an attribute, and that attribute must not be cleared.
  if (count > 0) s->chars[a] = 0;
}

void Erase_3270_to_end_of_field(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return;
  int size = Buffer_size_3270(session);
  int governing = Governing_attribute_3270(s, size, s->cursor_address);
  // The modified bit is set only in an unprotected field, but the clearing below does not look at
  // protection. The caller must check the cursor first, as Process_3270_key does with
  // Cursor_in_input_field.
  if (!Is_attribute_3270(s, s->cursor_address) && governing >= 0 &&
      !(governing & k3270AttrProtected)) {
    Set_field_mdt_3270(s, size, s->cursor_address);
  }
  int count = Positions_to_field_end(session, s, size);
  for (int i = 0, a = s->cursor_address; i < count; ++i, a = (a + 1) % size) s->chars[a] = 0;
  Log_3270(LOG_VERBOSE, "    User erase to end of field (%u chars)", static_cast<unsigned>(count));
  Request_3270_display_update(session);
}

void Move_3270_cursor(int session, WORD key) {
  Session3270* s = Get_3270_session(session);
  if (!s) return;
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(session, &rows, &columns);
  int size = rows * columns;
  int step = 0;
  switch (key) {
    case KEY3270_RIGHT:
      step = 1;
      break;
    case KEY3270_LEFT:
      step = -1;
      break;
    case KEY3270_UP:
      step = -columns;
      break;
    case KEY3270_DOWN:
      step = columns;
      break;
    case KEY3270_RIGHT2:
      step = 2;
      break;
    case KEY3270_LEFT2:
      step = -2;
      break;
    default:
      return;
  }
  // The remainder of a negative number is negative in C++, so size is added and the modulo taken
  // again. Up from position 5 on a 24 by 80 screen gives -75, then 1845: the same column in the
  // last row.
  s->cursor_address = static_cast<WORD>(((s->cursor_address + step) % size + size) % size);
  if (session == g_nActiveSession) Sync_view_cursor(session);
  Request_3270_display_update(session);
}

int Process_3270_newline(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(session, &rows, &columns);
  int row = s->cursor_address / columns + 1;
  // From the last row the target is the top of the screen, which counts as a wrap.
  int passed = row >= rows ? 1 : 0;
  int target = passed ? 0 : row * columns;
  if (Is_3270_screen_formatted(session)) {
    // The lookup moves its address back to the attribute, so it works on a copy and target keeps
    // the row start.
    int at = target;
    if (Find_3270_field_attribute(session, &at) & k3270AttrProtected) {
      int next = target;
      int wrapped = Find_3270_field_position(session, &next, 1, k3270FieldUnprotected);
      if (next - 1 == target) return passed;  // the field's attribute opens the row
      target = next;
      // Leaving the last row and wrapping in the field search both count as passing the end of the
      // screen.
      passed |= wrapped;
    }
  }
  s->cursor_address = static_cast<WORD>(target);
  if (session == g_nActiveSession) Sync_view_cursor(session);
  Request_3270_display_update(session);
  return passed;
}

// Returns 1 only when the character was stored. The refusals beep here, so Process_3270_key does
// not beep again. It also clears k3270AutoAdvanced beforehand, which the DUP test below relies on.
int Enter_3270_character(int session, BYTE character) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  int size = Buffer_size_3270(session);
  int cursor = s->cursor_address;
  int governing = Governing_attribute_3270(s, size, cursor);
  if (Is_attribute_3270(s, cursor) || (governing >= 0 && (governing & k3270AttrProtected))) {
    Error_beep();
    return 0;
  }
  // The shift must come before the store: it moves the old characters along and leaves a null at
  // the cursor for the new one.
  if (Is_3270_insert_mode() && !Shift_3270_field_right(session)) {
    // A full field takes nothing more in insert mode: the operator must Reset.
    Log_3270(LOG_INFO, "Insert into a full field: input inhibited, sess %u",
             static_cast<unsigned>(session));
    s->state_flags |= k3270InputInhibit;
    Error_beep();
    return 0;
  }
  s->chars[cursor] = character;
  // In right-to-left work the cursor stays, and in insert mode the next character pushes this one
  // to the right.
  if (!Is_3270_right_to_left(session)) cursor = (cursor + 1) % size;
  // Uses the old cursor address on purpose. The stepped cursor may already be on the next field's
  // attribute, and then the wrong field would be marked.
  if (governing >= 0) Set_field_mdt_3270(s, size, s->cursor_address);
  s->cursor_address = static_cast<WORD>(cursor);
  if (Is_attribute_3270(s, cursor)) {
    // The auto-skip pattern must be present in full, so the masked value is compared with the
    // whole mask.
    if ((s->chars[cursor] & k3270AttrAutoSkip) != k3270AttrAutoSkip) {
      Log_3270(LOG_VERBOSE, "  !!!!  Found a Non-AutoSkip Field  !!!!");
      s->cursor_address = static_cast<WORD>((cursor + 1) % size);
    } else {
      Move_3270_cursor_to_field(session, 1, k3270FieldUnprotected);
    }
    // Tells Process_3270_key that the character filled the field, which may call for an automatic
    // Enter.
    s->state_flags |= k3270AutoAdvanced;
  }
  // A DUP in the last cell of a field has already moved on. A second tab would skip a field.
  if (character == kDupCharacter && !(s->state_flags & k3270AutoAdvanced)) {
    Log_3270(LOG_VERBOSE, "Adding TAB to a DUP");
    Move_3270_cursor_to_field(session, 1, k3270FieldUnprotected);
    s->state_flags |= k3270AutoAdvanced;
  }
  if (session == g_nActiveSession) Sync_view_cursor(session);
  Request_3270_display_update(session);
  return 1;
}

int Process_3270_key(int session, WORD key, int fromOutside) {
  Log_3270(LOG_VERBOSE, "3270 key: %04Xh", static_cast<unsigned>(key));
  Session3270* s = Get_3270_session(session);
  SessionRecord* record = Get_session_record(session);
  if (!s || !record || record->connect_state == kConnectStateNone) {
    Log_3270(LOG_VERBOSE, "--Reject key (inactive session)");
    return 0;
  }
  Session3270Extra* extra = Get_3270_extra(session);
  int size = Buffer_size_3270(session);
  // Must run before any plane is indexed: after a change to a smaller screen the stored cursor
  // could lie outside it.
  Normalise_3270_addresses(s, size);
  extra->reply_sent = 0;
  s->state_flags &= static_cast<WORD>(~k3270AutoAdvanced);
  s->last_key = static_cast<BYTE>(key & 0xFF);
  // Reset is handled ahead of the lock test, which would otherwise refuse it.
  if (key == KEY3270_RESET) {
    Reset_keyboard(session, s);
    return 0;
  }

  bool bound = (s->state_flags & k3270Bound) != 0;
  bool editing = false;
  KeyOutcome outcome = kKeyHandled;
  // Attention and System Request are how an operator reaches a host that
  // holds the keyboard locked, so the lock does not stop them.
  if (Is_3270_keyboard_locked(session) && key != KEY3270_ATTENTION && key != KEY3270_SYSREQ) {
    outcome = kKeyRejected;
  } else if (BYTE aid = Aid_of_key(key)) {
    Build_3270_read_modified(session, aid);
  } else if (Is_character_key(key)) {
    editing = true;
    // The full-field setting applies only to keys from outside, and only when this character moved
    // the cursor on to another field.
    if (Enter_3270_character(session, static_cast<BYTE>(key & 0xFF)) && fromOutside &&
        (s->state_flags & k3270AutoAdvanced) && !extra->reply_sent) {
      // After an automatic advance, a cursor in the first field means the last one was just
      // filled. Setting 4 sends Enter in that case alone.
      Send_enter_by_setting(session, Full_field_enter_3270(),
                            Is_3270_cursor_in_first_field(session));
    }
  } else {
    switch (key) {
      case KEY3270_ENTER:
        Build_3270_read_modified(session, k3270AidEnter);
        break;
      case KEY3270_CLEAR:
        // An unbound session is cleared locally. A bound one is cleared only if the reply could be
        // sent, so the screen is kept when the host was not told.
        if (!bound || Build_3270_read_modified(session, k3270AidClear)) Clear_3270_display(session);
        Request_3270_display_update(session);
        break;
      case KEY3270_RIGHT:
      case KEY3270_LEFT:
      case KEY3270_UP:
      case KEY3270_DOWN:
      case KEY3270_RIGHT2:
      case KEY3270_LEFT2:
        editing = true;
        Move_3270_cursor(session, key);
        break;
      case KEY3270_HOME:
        editing = true;
        // The search tests position 0 itself, so a field whose attribute stands there is found
        // first. Without an input field the cursor stays at 0.
        s->cursor_address = 0;
        Move_3270_cursor_to_field(session, 1, k3270FieldUnprotected);
        Request_3270_display_update(session);
        break;
      case KEY3270_NEWLINE: {
        editing = true;
        int wrapped = Process_3270_newline(session);
        if (fromOutside) Send_enter_by_setting(session, Field_exit_enter_3270(), wrapped);
        break;
      }
      case KEY3270_TAB: {
        editing = true;
        // A trigger field sends its Enter before the cursor leaves it, so the reply carries the
        // address within that field. The cursor still moves afterwards, but the reply_sent test
        // below prevents a second Enter.
        if (fromOutside && Is_3270_cursor_field_trigger(session)) {
          Build_3270_read_modified(session, k3270AidEnter);
        }
        int wrapped = Move_3270_cursor_to_field(session, 1, k3270FieldUnprotected);
        Request_3270_display_update(session);
        if (fromOutside && !extra->reply_sent) {
          Send_enter_by_setting(session, Field_exit_enter_3270(), wrapped);
        }
        break;
      }
      case KEY3270_BACKTAB:
        editing = true;
        // From inside a field this usually goes to its own start. With attributes at 3 and 10,
        // cursor 15 moves to 11, and from 11 the next press moves to 4.
        Move_3270_cursor_to_field(session, 0, k3270FieldUnprotected);
        Request_3270_display_update(session);
        break;
      case KEY3270_ERASE_INPUT:
        editing = true;
        Log_3270(LOG_VERBOSE, "    User has erased all input");
        Reset_3270_mdt(session, 1);
        s->cursor_address = 0;
        Move_3270_cursor_to_field(session, 1, k3270FieldUnprotected);
        Request_3270_display_update(session);
        break;
      case KEY3270_DUP:
        editing = true;
        Enter_3270_character(session, kDupCharacter);
        break;
      case KEY3270_FIELD_MARK:
        editing = true;
        Enter_3270_character(session, kFieldMarkCharacter);
        break;
      case KEY3270_INSERT:
        Set_3270_insert_mode(!Is_3270_insert_mode());
        Request_3270_display_update(session);
        break;
      case KEY3270_DELETE:
        // On an attribute or in a protected field nothing may be shifted, so the key is refused
        // with a beep.
        if (!Cursor_in_input_field(s, size)) {
          outcome = kKeyRejected;
          break;
        }
        editing = true;
        Shift_3270_field_left(session);
        // The field changed, so the host must see it.
        Set_field_mdt_3270(s, size, s->cursor_address);
        if (Is_3270_right_to_left(session)) {
          int left = (s->cursor_address + size - 1) % size;
          int governing = Governing_attribute_3270(s, size, left);
          // The cursor follows to the left only while it stays on a writable data cell. At the
          // field's first position it remains.
          if (!Is_attribute_3270(s, left) && !(governing >= 0 && (governing & k3270AttrProtected))) {
            s->cursor_address = static_cast<WORD>(left);
          }
        }
        Request_3270_display_update(session);
        break;
      case KEY3270_ATTENTION:
        // The wait for a response ends even on an unbound session, where no break is sent.
        record->response_pending = 0;
        if (bound) {
          Log_3270(LOG_INFO, "Sending BREAK to host for Attention");
          Send_telnet_command(session, kTelnetBreak);
        }
        break;
      case KEY3270_SYSREQ:
        // The lock test let this key through, so the keyboard is reset here before anything else.
        Reset_keyboard(session, s);
        Clear_3270_display(session);
        Request_3270_display_update(session);
        // This AID is not among the short reads, so the reply also carries the cursor address,
        // read after the display was cleared.
        if (Sysreq_sends_aid_3270()) {
          Build_3270_read_modified(session, k3270AidSysReq);
        } else {
          Log_3270(LOG_INFO, "Sending Interrupt-Process to host for System Request");
          Send_telnet_command(session, kTelnetInterruptProcess);
        }
        break;
      case KEY3270_ERASE_EOF:
        // Guards Erase_3270_to_end_of_field, which would clear protected cells too.
        if (!Cursor_in_input_field(s, size)) {
          outcome = kKeyRejected;
          break;
        }
        editing = true;
        Erase_3270_to_end_of_field(session);
        break;
      case KEY3270_REDRAW:
        Request_3270_display_update(session);
        break;
      default:
        outcome = kKeyNotHandled;
        break;
    }
  }
  // Field movement keys leave the same mark as a filled field. It lasts until the next key clears
  // it.
  if (outcome == kKeyHandled && (key == KEY3270_HOME || key == KEY3270_NEWLINE ||
                                 key == KEY3270_TAB || key == KEY3270_BACKTAB)) {
    s->state_flags |= k3270AutoAdvanced;
  }
  // Beeps and the hook are for the session on display. Keys processed for another one stay silent
  // here.
  if (Is_3270_session_shown(session)) {
    if (outcome == kKeyRejected) {
      Log_3270(LOG_VERBOSE, "3270 Rejecting key...");
      Error_beep();
    } else if (outcome == kKeyNotHandled) {
      Log_3270(LOG_VERBOSE, "3270 Key not handled...");
      Error_beep();
    } else if (editing) {
      Host_io_hook();
    }
  }
  // Tells whether a read-modified reply went out. Attention, and System Request sent as a telnet
  // command, do not count.
  return extra->reply_sent;
}
