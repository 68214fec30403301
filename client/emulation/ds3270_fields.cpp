// The 3270 field model on the planes: field searches, the field services of
// scripts, reformatting and the voice engine, the attribute map and the
// right-to-left state.
#include "client/emulation/codepage.h"
#include "client/emulation/ds3270_internal.h"
#include "client/emulation/ds3270_settings.h"
#include "client/emulation/emulation_services.h"
#include "client/runtime/session.h"
#include "client/runtime/view_cursor.h"

namespace {

// One insert mode serves all sessions. Besides the setter, Update_3270_right_to_left overwrites it
// when a session's direction changes.
int g_insertMode = 0;

// An attribute byte is stored in chars, and only the flag in attrs tells it from a character. The
// address must already lie within the buffer. A kind other than the two named ones accepts any
// attribute.
bool Field_matches(const Session3270* s, int address, int kind) {
  if (!Is_attribute_3270(s, address)) return false;
  switch (kind) {
    case k3270FieldUnprotected:
      return !(s->chars[address] & k3270AttrProtected);
    case k3270FieldModified:
      return (s->chars[address] & k3270AttrModified) != 0;
    default:
      return true;
  }
}

// The field search without its report to the RFID input.
int Search_field(const Session3270* s, int size, int* address, int forward, int kind) {
  bool passed = false;
  // A forward search tests the starting address itself, so an attribute standing there is found at
  // once.
  int a = *address;
  if (!forward) {
    // Going back from the first position of a field, the cell just before is that field's own
    // attribute. Starting two back skips it. With 1920 cells, address 1 gives -1, which becomes
    // 1919 and counts as a wrap.
    a -= 2;
    if (a < 0) {
      a += size;
      passed = true;
    }
  }
  for (int i = 0; i < size; ++i) {
    // An attribute in the very last position never starts a field.
    if (a != size - 1 && Field_matches(s, a, kind)) {
      *address = a + 1;
      return passed ? 1 : 0;
    }
    if (forward) {
      if (++a == size) {
        a = 0;
        passed = true;
      }
    } else if (a-- == 0) {
      a = size - 1;
      passed = true;
    }
  }
  // Without a match the result is 1, the same as for a wrap, and the address is left unchanged.
  return 1;
}

// Tells the RFID input about the input field that starts at an address.
void Report_field_to_rfid(int session, const Session3270* s, int size, int first) {
  // Adding size before the modulo makes position 0 look at the last cell instead of at -1.
  int attribute = (first + size - 1) % size;
  BYTE byte = s->chars[attribute];
  // The length and place are reported only when an attribute stands directly before the position
  // and has none of these three bits. In the other cases three zeros go out.
  if (Is_attribute_3270(s, attribute) &&
      !(byte & (k3270AttrProtected | k3270AttrNumeric | k3270AttrModified))) {
    int rows = 0;
    int columns = 0;
    Get_3270_screen_size(session, &rows, &columns);
    // Column goes before row: with 80 columns, position 165 is sent as column 5, row 2.
    Emulation_services().rfid_field_entered(Field_length_3270(s, size, first), first % columns, first / columns);
  } else {
    Emulation_services().rfid_field_entered(0, 0, 0);
  }
}

// First position of the n-th unprotected field (position 0 for n below 0);
// -1 when there is none.
int Nth_field_start(const Session3270* s, int size, int n) {
  if (n < 0) return 0;
  int address = 0;
  for (int found = 0;; ++found) {
    // Each start found is where the next search begins, and a wrap ends the count. With
    // unprotected attributes at 0 and 10, n = 1 gives 11, while n = 2 wraps and gives -1.
    if (Search_field(s, size, &address, 1, k3270FieldUnprotected)) return -1;
    if (found == n) return address;
  }
}


}  // namespace

// An attribute cell governs itself, because the backward walk tests the address first. The step
// count is capped at size, so an unformatted screen ends the loop.
int Governing_position_3270(const Session3270* s, int size, int address) {
  for (int i = 0, a = address; i < size; ++i, a = (a + size - 1) % size) {
    if (Is_attribute_3270(s, a)) return a;
  }
  return -1;
}

void Set_field_mdt_3270(Session3270* s, int size, int address) {
  int at = Governing_position_3270(s, size, address);
  if (at >= 0) s->chars[at] |= k3270AttrModified;
}

int Field_length_3270(const Session3270* s, int size, int first) {
  int n = 0;
  // A start on an attribute gives 0. The limit on n stops the walk on a screen without attributes.
  for (int a = first; n < size && !Is_attribute_3270(s, a); a = (a + 1) % size) ++n;
  return n;
}

int Governing_attribute_3270(const Session3270* s, int size, int address) {
  int at = Governing_position_3270(s, size, address);
  // The int result keeps -1 distinct from every possible attribute byte.
  return at < 0 ? -1 : s->chars[at];
}

BYTE Find_3270_field_attribute(int session, int* address) {
  Session3270* s = Get_3270_session(session);
  int size = Buffer_size_3270(session);
  if (!s || *address < 0 || *address >= size) return 0;
  // An attribute cell takes no input, so it is answered as protected and the address stays where
  // it is. For a data cell the address is moved back to the governing attribute, so callers that
  // still need the original must pass a copy.
  if (Is_attribute_3270(s, *address)) return k3270AttrProtected;
  int at = Governing_position_3270(s, size, *address);
  if (at < 0) {
    Log_3270(LOG_VERBOSE, "   (No attr found in session)-%d", session);
    return 0;
  }
  *address = at;
  return s->chars[at];
}

int Find_3270_field_position(int session, int* address, int forward, int kind) {
  Session3270* s = Get_3270_session(session);
  int size = Buffer_size_3270(session);
  if (!s || *address < 0 || *address >= size) return 1;
  int passed = Search_field(s, size, address, forward, kind);
  // The report goes out even after a failed search, then for the unchanged address.
  Report_field_to_rfid(session, s, size, *address);
  return passed;
}

int Move_3270_cursor_to_field(int session, int forward, int kind) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 1;
  int address = s->cursor_address;
  int passed = Find_3270_field_position(session, &address, forward, kind);
  // If the search fails, the address comes back unchanged and the cursor stays put.
  s->cursor_address = static_cast<WORD>(address);
  if (session == g_nActiveSession) Sync_view_cursor(session);
  Update_3270_right_to_left(session);
  return passed;
}

int Is_3270_keyboard_locked(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  SessionRecord* record = Get_session_record(session);
  // Either flag locks the keyboard, and so does a response still awaited in the session record.
  return (s->state_flags & (k3270SystemLock | k3270InputInhibit)) ||
         (record && record->response_pending);
}

int Has_3270_input_field(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  int size = Buffer_size_3270(session);
  for (int a = 0; a < size; ++a) {
    // Unlike Search_field, this also counts an attribute in the very last position.
    if (Field_matches(s, a, k3270FieldUnprotected)) return 1;
  }
  return 0;
}

int Is_3270_screen_formatted(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  int size = Buffer_size_3270(session);
  for (int a = 0; a < size; ++a) {
    if (Is_attribute_3270(s, a)) return 1;
  }
  return 0;
}

int Is_3270_cursor_in_last_field(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  int size = Buffer_size_3270(session);
  int at = Governing_position_3270(s, size, s->cursor_address);
  int address = at < 0 ? 0 : (at + 1) % size;
  // The search starts behind the cursor's own attribute, so a wrap means no unprotected field
  // follows. A screen without any also gives 1.
  return Search_field(s, size, &address, 1, k3270FieldUnprotected);
}

int Is_3270_cursor_in_first_field(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  int size = Buffer_size_3270(session);
  int at = Governing_position_3270(s, size, s->cursor_address);
  if (at < 0) return 1;
  int address = (at + 1) % size;
  // With unprotected attributes at 10 and 50, a cursor at 55 searches back from 49 and meets 10
  // without wrapping: 0. A cursor at 12 searches from 9, wraps to 50 and gives 1.
  return Search_field(s, size, &address, 0, k3270FieldUnprotected);
}

int Is_3270_cursor_field_trigger(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  int at = Governing_position_3270(s, Buffer_size_3270(session), s->cursor_address);
  // The trigger mark is read from the field's attribute cell, not from the cursor's own cell.
  return at >= 0 && s->triggers[at];
}

int Is_3270_right_to_left(int session) { return Get_3270_extra(session)->right_to_left; }

void Update_3270_right_to_left(int session) {
  int setting = Right_to_left_setting_3270();
  // Setting 2 forces right-to-left, 1 forces left-to-right, and other values follow the session.
  BYTE state = setting == 2 ? 1 : setting == 1 ? 0 : (Session_is_right_to_left(session) ? 1 : 0);
  Session3270Extra* extra = Get_3270_extra(session);
  // Leaving early while the direction is unchanged preserves an insert mode the operator has
  // toggled.
  if (extra->right_to_left == state) return;
  extra->right_to_left = state;
  g_insertMode = state;
}

int Is_3270_insert_mode() { return g_insertMode; }
void Set_3270_insert_mode(int on) { g_insertMode = on ? 1 : 0; }

void Set_3270_cursor(int session, int row, int column) {
  Session3270* s = Get_3270_session(session);
  if (!s) return;
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(session, &rows, &columns);
  // A position off the screen is ignored, and the cursor keeps its place.
  if (row < 0 || row >= rows || column < 0 || column >= columns) return;
  s->cursor_address = static_cast<WORD>(row * columns + column);
  Report_field_to_rfid(session, s, rows * columns, s->cursor_address);
}

int Get_3270_field_info(int session, int n, int* row, int* column, int* length,
                        WORD* attributePair) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(session, &rows, &columns);
  int size = rows * columns;
  int first = Nth_field_start(s, size, n);
  if (first < 0) return 0;
  int at = Governing_position_3270(s, size, first);
  if (row) *row = first / columns;
  if (column) *column = first % columns;
  if (length) *length = Field_length_3270(s, size, first);
  // The plane byte goes high and the attribute low: 0x42 and 0x60 give 0x4260.
  if (attributePair) *attributePair = at < 0 ? 0 : static_cast<WORD>((s->attrs[at] << 8) | s->chars[at]);
  return 1;
}

int Put_3270_field_text(int session, int n, const char* text) {
  Session3270* s = Get_3270_session(session);
  if (!s || !text) return 0;
  int size = Buffer_size_3270(session);
  int first = Nth_field_start(s, size, n);
  if (first < 0) return 0;
  int governing = Governing_attribute_3270(s, size, first);
  // A negative n means position 0, which may lie in a protected field, so the check is needed
  // despite the search for unprotected ones.
  if (governing >= 0 && (governing & k3270AttrProtected)) return 0;
  int a = first;
  // Text beyond the field is dropped. Shorter text leaves the old characters behind it in place.
  for (int i = 0; text[i] && i < size && !Is_attribute_3270(s, a); ++i, a = (a + 1) % size) {
    s->chars[a] = static_cast<BYTE>(text[i]);
  }
  // Empty text writes nothing and must not mark the field modified.
  if (a != first) Set_field_mdt_3270(s, size, first);
  Request_3270_display_update(session);
  return 1;
}

int Erase_3270_field_at(int session, int row, int column, int moveCursor) {
  Session3270* s = Get_3270_session(session);
  if (!s) return 0;
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(session, &rows, &columns);
  if (row < 0 || row >= rows || column < 0 || column >= columns) return 0;
  int size = rows * columns;
  int address = row * columns + column;
  if (Is_attribute_3270(s, address)) return 0;
  int at = Governing_position_3270(s, size, address);
  // An unformatted screen has no field to erase and is refused like a protected one.
  if (at < 0 || (s->chars[at] & k3270AttrProtected)) return 0;
  int first = (at + 1) % size;
  int length = Field_length_3270(s, size, first);
  // Clearing starts at the field's first position, whatever column was given.
  for (int i = 0, a = first; i < length; ++i, a = (a + 1) % size) s->chars[a] = 0;
  s->chars[at] |= k3270AttrModified;
  if (moveCursor) {
    s->cursor_address = static_cast<WORD>(first);
    if (session == g_nActiveSession) Sync_view_cursor(session);
    Report_field_to_rfid(session, s, size, first);
  }
  Request_3270_display_update(session);
  return 1;
}

int Map_3270_attribute(BYTE type, BYTE value, BYTE* attribute, BYTE* plane) {
  int mapped = 0;
  for (int i = 0, count = Attribute_map_count_3270(); i < count; ++i) {
    const BYTE* entry = Attribute_map_entry_3270(i);
    // The first matching entry wins. Its last two bytes replace type and value, so a colour can
    // turn into a highlight. Without a match the pair is applied as it came.
    if (entry[0] == type && entry[1] == value) {
      Log_3270(LOG_VERBOSE, "Mapping attr (%u/%u) to (%u/%u)", static_cast<unsigned>(type),
               static_cast<unsigned>(value), static_cast<unsigned>(entry[2]),
               static_cast<unsigned>(entry[3]));
      type = entry[2];
      value = entry[3];
      mapped = 1;
      break;
    }
  }
  switch (type) {
    case 1:
      *plane = static_cast<BYTE>((*plane & ~k3270PlaneColourMask) | (value & 0x0F));
      break;
    case 2:
      *plane |= Highlight_bit_3270(value);
      break;
    case 3:
      *attribute = static_cast<BYTE>((*attribute & ~k3270AttrIntensityMask) | ((value & 3) << 2));
      break;
    default:
      break;
  }
  return mapped;
}

void Apply_3270_attribute_map(BYTE* attribute, BYTE* plane) {
  // An empty map must leave both bytes alone, since the code below clears bits before setting them
  // again.
  if (Attribute_map_count_3270() == 0) return;
  // All values are read before the clearing, because the mapping calls write into the same two
  // bytes.
  BYTE colour = *plane & k3270PlaneColourMask;
  bool reverse = (*plane & k3270PlaneReverse) != 0;
  bool blink = (*plane & k3270PlaneBlink) != 0;
  bool underscore = (*plane & k3270PlaneUnderscore) != 0;
  int intensity = (*attribute & k3270AttrIntensityMask) >> 2;
  *attribute &= static_cast<BYTE>(~k3270AttrIntensityMask);
  *plane &= static_cast<BYTE>(~(k3270PlaneColourMask | k3270PlaneReverse));
  // Colour 2 is looked up as 0xF2. Colour 0 is not looked up.
  if (colour) Map_3270_attribute(1, static_cast<BYTE>(0xF0 + colour), attribute, plane);
  if (reverse) Map_3270_attribute(2, 0xF2, attribute, plane);
  // Intensities 0 and 1 are not looked up, so their bits stay cleared unless another mapping
  // yields type 3.
  if (intensity == 2 || intensity == 3) {
    Map_3270_attribute(3, static_cast<BYTE>(intensity), attribute, plane);
  }
  if (blink) Map_3270_attribute(2, 0xF1, attribute, plane);
  if (underscore) Map_3270_attribute(2, 0xF4, attribute, plane);
}
