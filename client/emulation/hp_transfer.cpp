// HP requests, the DC1/DC2 handshake, status replies and the line and
// page transfers.
#include "client/emulation/hp_transfer.h"

#include <cstdio>
#include <cstring>

#include "client/emulation/emulation_services.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/hp_internal.h"
#include "client/emulation/vt_output.h"
#include "client/runtime/beeps.h"
#include "client/runtime/host_io_hook.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "shared/log/logging.h"

namespace {

// Holds the replies and screen transfers a session owes its host and lets each go when the straps
// and the DC1/DC2 exchange permit. Push_hp_request stacks a code; Serve_hp_requests takes the top
// one through its handshake test, pops it and passes it to Serve, which sends a status line, a key
// string or screen text. A test that refuses leaves the code stacked, so serving has to run again
// once dc1_received is set. The steps share record->hp: the request count, the DC1 and DC2 flags,
// the straps, transfer_pending and host_lock. The last two together decide whether the keyboard
// may open after a send.
constexpr BYTE ESC = 0x1B;
constexpr BYTE CR = 0x0D;
constexpr BYTE LF = 0x0A;
constexpr BYTE DC2 = 0x12;
constexpr BYTE US = 0x1F;
constexpr BYTE RS = 0x1E;
// A field escape needs two bytes and a character one more.
constexpr int kFieldEscapeRoom = kHpTransmitBufferSize - 4;

// The transmission buffer: forced sends of up to 512 bytes.
class Transmission {
 public:
  explicit Transmission(ScreenVthp* record) : record_(record) {}
  // Sends what is left, so a transfer may return from the middle of its loop without losing bytes.
  ~Transmission() { Flush(); }

  void Put(BYTE byte) {
    bytes_[length_++] = byte;
    ++total_;
    // Sending as soon as the buffer is full keeps length_ a valid index for the next byte.
    if (length_ == kHpTransmitBufferSize) Flush();
  }
  // Marks 1, 2 and 3 give ESC [, ESC { and ESC ]; mark 0 or one out of range sends nothing.
  void Put_field_escape(int mark) {
    static const BYTE kFinal[4] = {0, '[', '{', ']'};
    if (mark <= 0 || mark > 3) return;
    // With 508 bytes held, the escape and its character reach 511 and leave in one send; with 509
    // the held bytes go first.
    if (length_ > kFieldEscapeRoom) Flush();
    Put(ESC);
    Put(kFinal[mark]);
  }
  // CR, or CR LF with auto line feed.
  void Put_line_end() {
    Put(CR);
    if (record_->hp.auto_line_feed) Put(LF);
  }
  // Counts escapes too and is not reset by Flush, so 0 means that nothing at all was put.
  int Total() const { return total_; }
  void Flush() {
    if (length_ > 0) Vt_send_to_host(record_, bytes_, length_, 1);
    length_ = 0;
  }

 private:
  ScreenVthp* record_;
  BYTE bytes_[kHpTransmitBufferSize];
  int length_ = 0;
  int total_ = 0;
};

int Columns(const ScreenVthp* record) { return Vthp_columns(record); }
int Rows(const ScreenVthp* record) { return Vthp_rows(record); }

// A cell takes two bytes, the character first: cell 81 is read at byte 162.
BYTE Cell_char(const ScreenVthp* record, int cell) { return record->cells[cell * 2]; }

bool Active(const ScreenVthp* record) { return Vthp_record_is_shown(record); }

// transfer_pending also keeps Hp_host_unlock from opening the keyboard while a request waits.
void Mark_pending(ScreenVthp* record) {
  record->hp.transfer_pending = 1;
  Lock_hp_keyboard(record);
  Emulation_services().turn_scanner_off(0);
}

// After a character-mode transmission the keyboard opens again unless the
// host holds it.
void End_character_transfer(ScreenVthp* record) {
  record->hp.transfer_pending = 0;
  if (!record->hp.host_lock) {
    Unlock_hp_keyboard(record);
    Emulation_services().turn_scanner_on(0);
  }
}

void Send_dc2(ScreenVthp* record) {
  BYTE bytes[3] = {DC2, CR, LF};
  // Strap D sends the DC2 alone; otherwise CR follows, and LF too with auto line feed.
  int length = record->hp.strap_d ? 1 : record->hp.auto_line_feed ? 3 : 2;
  BYTE block = record->hp.block_mode;
  // Block mode reads as off while the bytes go out and is put back after, as in Hp_transfer.
  record->hp.block_mode = 0;
  Vt_send_to_host(record, bytes, length, 1);
  record->hp.block_mode = block;
}

void Send_text(ScreenVthp* record, const char* text) {
  Send_hp_reply_line(record, reinterpret_cast<const BYTE*>(text), static_cast<int>(strlen(text)));
}

// Each status byte is a base digit plus one bit per setting: straps A and D alone give '0' + 1 + 8
// = '9'. The closing 0 is needed because Send_text measures with strlen.
void Primary_status(ScreenVthp* record) {
  const HpState& hp = record->hp;
  const char status[] = {ESC,
                         '\\',
                         '?',
                         static_cast<char>('0' + hp.strap_a + 2 * hp.strap_b + 4 * hp.strap_c + 8 * hp.strap_d),
                         static_cast<char>('0' + 4 * hp.strap_g + 8 * hp.strap_h),
                         static_cast<char>('8' + hp.caps_mode + 2 * hp.block_mode + 4 * hp.auto_line_feed),
                         '0',
                         '0',
                         '0',
                         0};
  Send_text(record, status);
}

void Secondary_status(ScreenVthp* record) {
  const char status[] = {ESC, '|', '0', '5', '0', static_cast<char>('0' + 2 * record->hp.memory_lock),
                         '0', '0', '0', 0};
  Send_text(record, status);
}

// Column 5 and row 3 with final R give ESC &a005c003R; the two sense requests differ only in the
// final letter.
void Cursor_sense(ScreenVthp* record, char final) {
  char text[16];
  snprintf(text, sizeof text, "\x1b&a%03dc%03d%c", record->cursor_column, record->cursor_row, final);
  Send_text(record, text);
}

void Serve(ScreenVthp* record, int code) {
  // Indexed by code less HP_REQUEST_IDENTIFY, so the order must follow the enum: code 16 takes
  // entry 2. The second literal is split because the hex escape would otherwise take in the letter
  // c.
  static const char* const kIdentification[] = {"70092", "\x04" "cDHN", "C0!#", "A ", "B  ", "B\" "};
  switch (code) {
    case HP_REQUEST_PRIMARY_STATUS: Primary_status(record); return;
    case HP_REQUEST_SECONDARY_STATUS: Secondary_status(record); return;
    case HP_REQUEST_ABSOLUTE_SENSE: Cursor_sense(record, 'R'); return;
    case HP_REQUEST_RELATIVE_SENSE: Cursor_sense(record, 'Y'); return;
    case HP_REQUEST_ENTER:
      Emulation_services().note_screen_changed_for_reformatter(record->session);
      Hp_transfer(record, 1);
      return;
    case HP_REQUEST_TRANSMIT: Hp_transfer(record, 0); return;
    default: break;
  }
  // Code 6 is the third key, entry 2 of the keys.
  if (code >= HP_REQUEST_USER_KEY_1 && code < HP_REQUEST_USER_KEY_1 + kHpUserKeyCount) {
    if (!record->hp_buffers) return;
    const HpUserKey& key = record->hp_buffers->keys[code - HP_REQUEST_USER_KEY_1];
    Send_hp_reply_line(record, reinterpret_cast<const BYTE*>(key.string), key.string_length);
  } else if (code >= HP_REQUEST_IDENTIFY && code <= HP_REQUEST_ID_MINUS_4) {
    Send_text(record, kIdentification[code - HP_REQUEST_IDENTIFY]);
  }
}

// A code outside this range is popped without a handshake or a reply, so it cannot block the
// requests under it.
bool Known_request(int code) { return code >= 0 && code <= HP_REQUEST_ID_MINUS_4; }

// The cursor one column right of the RS at `column` (the last column when
// it stands there).
void Past_rs(ScreenVthp* record, int column) {
  // In 80 columns an RS at 10 leaves the cursor at 11, one at 79 leaves it at 79.
  int last = Columns(record) - 1;
  record->cursor_column = static_cast<BYTE>(column < last ? column + 1 : last);
}

// Line transfer (character or block mode, format mode off).
void Transfer_line(ScreenVthp* record, int fromEnter, bool blockMode) {
  int columns = Columns(record);
  int row = record->cursor_row;
  int start = record->cursor_column < columns ? record->cursor_column : columns - 1;
  // Enter starts at column 0 in character mode, but in block mode only with strap H; otherwise
  // sending starts at the cursor.
  if (blockMode ? (fromEnter && record->hp.strap_h) : fromEnter) start = 0;
  Transmission out(record);
  bool rsMet = false;
  for (int column = start; column < columns; ++column) {
    int cell = row * columns + column;
    BYTE character = Cell_char(record, cell);
    // An empty cell ends the text, even when later cells of the row are filled.
    if (character == 0) break;
    if (character == RS) {
      Past_rs(record, column);
      rsMet = true;
      break;
    }
    out.Put_field_escape(Hp_field_mark(record, cell));
    out.Put(character);
  }
  // RS goes out when one was met on the row, or when nothing was sent from a row below the first
  // whose first cell is empty. Otherwise the cursor returns to column 0, and down a line with auto
  // line feed.
  if (rsMet || (out.Total() == 0 && row != 0 && Cell_char(record, row * columns) == 0)) {
    out.Put(RS);
  } else {
    record->cursor_column = 0;
    if (record->hp.auto_line_feed) Hp_line_feed(record);
  }
  out.Put_line_end();
}

// Page transfer (block mode, format mode off).
void Transfer_page(ScreenVthp* record, int fromEnter) {
  if (fromEnter && record->hp.strap_h) Hp_home(record);
  int columns = Columns(record);
  Transmission out(record);
  int column = record->cursor_column < columns ? record->cursor_column : columns - 1;
  // Only the first row starts at the cursor's column; the loop step sets column 0 for the rest.
  for (int row = record->cursor_row; row < Rows(record); ++row, column = 0) {
    for (; column < columns; ++column) {
      int cell = row * columns + column;
      BYTE character = Cell_char(record, cell);
      if (character == 0) break;
      if (character == RS) {
        // The cursor moves only when an RS ends the page early; a page sent to its last row leaves
        // it in place.
        record->cursor_row = static_cast<BYTE>(row);
        Past_rs(record, column);
        out.Put(RS);
        return;
      }
      out.Put_field_escape(Hp_field_mark(record, cell));
      out.Put(character);
    }
    // Each completed row ends in CR LF here, whatever auto line feed says.
    out.Put(CR);
    out.Put(LF);
  }
  out.Put(RS);
}

// Format-mode line: the field at (or after) the cursor, the cursor moving
// along what is sent.
void Transfer_format_line(ScreenVthp* record) {
  if (!In_unprotected_field(record)) Next_unprotected_field(record, 1);
  int columns = Columns(record);
  int rows = Rows(record);
  Transmission out(record);
  bool rsMet = false;
  // Asked again because the screen may have no unprotected field to move to; then only RS and the
  // line end are sent.
  if (In_unprotected_field(record)) {
    for (bool first = true;; first = false) {
      int cell = Hp_cursor_cell(record);
      int mark = Hp_field_mark(record, cell);
      // The mark on the starting cell opens the field and must not end it, hence the exception for
      // the first pass.
      if (!first && (mark == kHpMarkUnprotected || mark == kHpMarkEnd)) break;
      BYTE character = Cell_char(record, cell);
      if (character == RS) {
        Past_rs(record, record->cursor_column);
        rsMet = true;
        break;
      }
      // Empty cells go as blanks, so the positions inside the field are kept.
      out.Put(character ? character : ' ');
      if (record->cursor_column + 1 < columns) {
        record->cursor_column = static_cast<BYTE>(record->cursor_column + 1);
      } else if (record->cursor_row + 1 < rows) {
        // A field may run on into the next row; the last cell of the screen ends it.
        record->cursor_row = static_cast<BYTE>(record->cursor_row + 1);
        record->cursor_column = 0;
      } else {
        break;
      }
    }
  }
  if (rsMet || out.Total() == 0) out.Put(RS);
  out.Put_line_end();
}

// Format-mode page: every unprotected field from home, US between them.
void Transfer_format_page(ScreenVthp* record) {
  int columns = Columns(record);
  int cells = Rows(record) * columns;
  Transmission out(record);
  bool inField = false;
  int fields = 0;
  for (int cell = 0; cell < cells; ++cell) {
    int mark = Hp_field_mark(record, cell);
    if (mark == kHpMarkUnprotected) {
      // The separator stands before each field but the first: fields AB and C go as AB US C RS.
      if (fields++ > 0) out.Put(US);
      inField = true;
    } else if (mark == kHpMarkEnd) {
      inField = false;
    }
    BYTE character = Cell_char(record, cell);
    if (inField) {
      if (character == RS) break;
      out.Put(character ? character : ' ');
    } else if (character == 0) {
      // Cell 165 of 80 columns becomes 239, and the loop's step goes on at 240, the next row.
      cell = (cell / columns) * columns + columns - 1;  // the rest of the row
    }
  }
  out.Put(RS);
}

}  // namespace

namespace {
// Sessions whose held Enter was logged: once until an Enter goes out.
bool g_toldEnterHeld[kMaxSessions];

// Null for a session number beyond the table, so callers test the pointer first.
bool* Told_enter_held(const ScreenVthp* record) {
  const int session = record->session;
  return session < kMaxSessions ? &g_toldEnterHeld[session] : nullptr;
}
}  // namespace

void Push_hp_request(ScreenVthp* record, int code) {
  if (code == HP_REQUEST_ENTER) {
    // The host's own sequences (block mode, the handshake strap) hold what
    // was typed until the host answers with DC1: said once, for a person
    // wondering where the text went.
    bool* told = Told_enter_held(record);
    if (told && !*told && Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_VTHP,
               "Session %d: Enter waits for the host's DC1 (the host set block mode %d, handshake strap G %d); "
               "typed text is held until the host sends DC1 or another key stands for it",
               record->session, record->hp.block_mode, record->hp.strap_g);
      *told = true;
    }
  }
  // A full stack, or a record without buffers, drops the request silently.
  if (!record->hp_buffers || record->hp.request_count >= kHpRequestStackSize) return;
  record->hp_buffers->requests[record->hp.request_count++] = static_cast<int16_t>(code);
}

void Serve_hp_requests(ScreenVthp* record) {
  HpState& hp = record->hp;
  if (!record->hp_buffers || hp.request_count == 0) return;
  // The newest request is served first.
  int code = record->hp_buffers->requests[hp.request_count - 1];
  if (Known_request(code)) {
    int go = code == HP_REQUEST_ENTER ? Hp_transfer_allowed_for_enter(record) : Hp_reply_allowed(record);
    // The request stays on the stack and is tested again at the next call.
    if (!go) return;
  }
  --hp.request_count;
  if (code == HP_REQUEST_ENTER)
    if (bool* told = Told_enter_held(record)) *told = false;
  if (Known_request(code)) Serve(record, code);
  // The reply just sent may have opened the keyboard; it is locked again for the requests still
  // waiting.
  if (hp.request_count > 0) Mark_pending(record);
}

namespace {
// A person's key is opening the keyboard (it stands for a lost DC1): the
// keys typed behind it are not type-ahead of a locked keyboard.
bool g_openedByKey = false;
}  // namespace

int Hp_key_replaces_lost_dc1(ScreenVthp* record) {
  HpState& hp = record->hp;
  if (hp.host_lock || hp.request_count == 0 || !record->hp_buffers) return 0;
  // When the full handshake applies, the first key only brings out the DC2 and the request stays;
  // a second key then lets it go.
  hp.dc1_received = 1;
  g_openedByKey = true;
  Serve_hp_requests(record);
  g_openedByKey = false;
  // A DC1 the handshake did not use (a request served without one) is not
  // kept for the next request.
  hp.dc1_received = 0;
  return 1;
}

// Takes two DC1s: the first is answered with DC2 and returns 0, the second finds dc2_sent and
// returns 1. Each is used up here, so one DC1 cannot count twice.
int Hp_dc1_exchange(ScreenVthp* record) {
  HpState& hp = record->hp;
  if (!hp.dc1_received) return 0;
  hp.dc1_received = 0;
  if (hp.dc2_sent) {
    hp.dc2_sent = 0;
    return 1;
  }
  Send_dc2(record);
  hp.dc2_sent = 1;
  return 0;
}

int Hp_transfer_allowed_for_enter(ScreenVthp* record) {
  Mark_pending(record);
  const HpState& hp = record->hp;
  // Enter goes at once in character mode without strap G, or whenever strap H is set.
  if ((!hp.block_mode && !hp.strap_g) || hp.strap_h) return 1;
  return Hp_dc1_exchange(record);
}

int Hp_reply_allowed(ScreenVthp* record) {
  Mark_pending(record);
  HpState& hp = record->hp;
  // With strap G, strap H decides between going at once and the full exchange; without G a single
  // DC1 is enough.
  if (hp.strap_g) return hp.strap_h ? 1 : Hp_dc1_exchange(record);
  if (!hp.dc1_received) return 0;
  hp.dc1_received = 0;
  return 1;
}

void Send_hp_reply_line(ScreenVthp* record, const BYTE* text, int length) {
  HpState& hp = record->hp;
  BYTE reply[kHpStringMax + 64];
  // Longer text is cut to leave two bytes for CR LF.
  if (length > static_cast<int>(sizeof reply) - 2) length = static_cast<int>(sizeof reply) - 2;
  memcpy(reply, text, static_cast<size_t>(length));
  if (hp.block_mode && hp.strap_d) {
    reply[length++] = RS;
  } else {
    reply[length++] = CR;
    if (hp.auto_line_feed) reply[length++] = LF;
  }
  Vt_send_to_host(record, reply, length, 1);
  // In block mode the reply ends the pending transfer but does not open the keyboard.
  if (hp.block_mode) {
    hp.transfer_pending = 0;
  } else {
    End_character_transfer(record);
  }
}

void Hp_transfer(ScreenVthp* record, int fromEnter) {
  HpState& hp = record->hp;
  if (hp.block_mode) {
    // Each transfer's buffer is flushed when its function returns, so all its bytes leave before
    // block mode is set again below.
    hp.block_mode = 0;
    if (hp.strap_d) {
      if (hp.format_mode) {
        Transfer_format_page(record);
      } else {
        Transfer_page(record, fromEnter);
      }
    } else if (hp.format_mode) {
      Transfer_format_line(record);
    } else {
      Transfer_line(record, fromEnter, true);
    }
    hp.block_mode = 1;
  } else {
    if (hp.format_mode) {
      Transfer_format_line(record);
    } else {
      Transfer_line(record, fromEnter, false);
    }
    End_character_transfer(record);
  }
  hp.transfer_pending = 0;
  if (Active(record)) g_bDisplayUpdateRequested = 1;
}

void Lock_hp_keyboard(ScreenVthp* record) {
  record->hp.keyboard_locked = 1;
  if (Active(record)) Host_io_hook();
}

void Unlock_hp_keyboard(ScreenVthp* record) {
  record->hp.keyboard_locked = 0;
  if (!Active(record)) return;
  g_bDisplayUpdateRequested = 1;
  Host_io_hook();
  // Keys queued behind one that stood for a lost DC1 are kept.
  if (g_openedByKey || !Key_queue_not_empty()) return;
  // Type-ahead of a locked keyboard is lost, and the person told so.
  Discard_queued_keys();
  Error_beep();
  Emulation_services().display_kov_message("  Keyboard Locked", nullptr, nullptr, nullptr, 2);
}

void Hp_host_lock(ScreenVthp* record) {
  // Kept apart from keyboard_locked, so that the end of a character transfer does not undo the
  // host's lock.
  record->hp.host_lock = 1;
  Lock_hp_keyboard(record);
  Emulation_services().turn_scanner_off(0);
}

void Hp_host_unlock(ScreenVthp* record) {
  record->hp.host_lock = 0;
  // With a transfer pending the keyboard stays shut; End_character_transfer opens it later, as
  // host_lock is now 0.
  if (!record->hp.transfer_pending) {
    Unlock_hp_keyboard(record);
    Emulation_services().turn_scanner_on(0);
  }
  if (Active(record)) Message_beep();
}
