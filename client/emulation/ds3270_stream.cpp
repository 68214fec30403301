// The 3270 data stream: session records, TN3270E headers, commands, orders
// and the end-of-record processing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/emulation/codepage.h"
#include "client/emulation/ds3270_internal.h"
#include "client/emulation/ds3270_settings.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/scan_codes.h"
#include "client/emulation/translation_tables.h"
#include "client/net/com_commands.h"
#include "client/net/com_data.h"
#include "client/net/printer_jobs.h"
#include "client/net/telnet_session.h"
#include "client/runtime/beeps.h"
#include "client/runtime/session.h"

namespace {

// Indexed by session; null until Setup_3270_session allocates the record and again after shutdown.
Session3270* g_p3270Sessions[kMaxSessions];
// Parsing state kept outside Session3270. The entries exist for each index even without a session
// record, and Setup_3270_session resets them.
Session3270Extra g_extra[kMaxSessions];
// Owns the pair tables that g_extra[].text_pairs points to, so that pointer has to be cleared
// before Release.
TextPairs g_textPairs[kMaxSessions];
DWORD g_featureCounts[FEATURE3270_COUNT];
// Counts nested holds; display updates are requested at zero only.
int g_displayHold = 0;

// Embedded data streams inside embedded data streams are legal but never
// deep; the bound keeps a hostile record from eating the stack.
constexpr int kMaxNesting = 4;

// kIncomplete leaves the cursor on the start of the unfinished item so that it can be held and
// parsed again with more data. kStopBlock gives up the rest of the block, which is not held.
enum ParseResult { kParsedAll, kIncomplete, kStopBlock };

struct ParseCursor {
  const BYTE* data;
  int length;
  int at;  // first byte not consumed
};

bool Is_tn3270e_session(int session) {
  TelnetSession* telnet = Get_telnet_session(session);
  return telnet && telnet->tn3270e_mode;
}

// Without a telnet session the result is kNoTerminalType, unless that equals a listed type, the
// callers then use their default model and screen size.
int Terminal_type_of(int session) {
  TelnetSession* telnet = Get_telnet_session(session);
  return telnet ? telnet->terminal_type_index : kNoTerminalType;
}

// The model picks the colour or monochrome form of the Query Reply: the two 3278 models count as
// monochrome, and so does a type not listed here.
BYTE Model_of_terminal_type(int type) {
  switch (type) {
    case 11:
    case 13:
      return k3270Model3278E;
    case 14:
    case 16:
      return k3270Model3279;
    case 10:
    case 12:
      return k3270Model3279E;
    default:
      return k3270Model3278;
  }
}

// These types get the 27 x 132 screen on Erase/Write Alternate; other types stay at 24 x 80.
bool Is_model5_terminal_type(int type) {
  return type == 10 || type == 11 || type == 14 || type == 15;
}

// The pair table is derived from e2a, so it is dropped whenever e2a is rebuilt. tables_server_page
// remembers the code page used, and a different page later triggers the next rebuild.
void Build_3270_tables(int session, Session3270* s) {
  // The pairs follow the table at the next record.
  g_extra[session].text_pairs = nullptr;
  s->tables_server_page = static_cast<WORD>(Build_session_translation_tables(
      session, s->e2a, g_abBaseE2A, s->a2e, g_abBaseA2E, s->e2a_flags, s->a2e_flags));
}

// Null means malloc. The block it returns is released with free, so a replacement has to hand out
// memory that free accepts.
Join3270Allocator g_allocate3270Join = nullptr;

}  // namespace

void Set_3270_join_allocator_for_test(Join3270Allocator allocate) { g_allocate3270Join = allocate; }

namespace {

// Pointer and count change together: a non-zero held_count promises that held_data can be read.
void Free_held_bytes(Session3270* s) {
  free(s->held_data);
  s->held_data = nullptr;
  s->held_count = 0;
}

// Replaces whatever was held, freeing it first, so data must not point into the old held block.
// Process_3270_data meets this by copying the held bytes into its joined block. If the allocation
// fails, nothing is held and the next block is parsed from its own first byte.
void Hold_bytes(int session, Session3270* s, const BYTE* data, int count) {
  Free_held_bytes(s);
  if (count <= 0) return;
  s->held_data = static_cast<BYTE*>(malloc(static_cast<size_t>(count)));
  if (!s->held_data) {
    Log_3270(LOG_WARNING, "3270: Out of memory, in buffer storage, session %d", session);
    return;
  }
  memcpy(s->held_data, data, static_cast<size_t>(count));
  s->held_count = static_cast<WORD>(count);
  Log_3270(LOG_VERBOSE, "Holding %u bytes for later use, sess %u", static_cast<unsigned>(count),
           static_cast<unsigned>(session));
}

// Wraps at the buffer's end: with 1920 cells, 1919 is followed by 0.
void Advance_write_address(Session3270* s, int size) {
  s->write_address = static_cast<WORD>((s->write_address + 1) % size);
}

// `erased`: the buffer was just cleared, so no field has a modified tag to reset.
void Process_wcc(int session, Session3270* s, BYTE wcc, bool erased, const char* format) {
  // The modified tags are reset now, before the record's orders write new fields. The alarm and
  // keyboard bits wait for End_3270_record. With a WCC of C3, bit 01 acts here and bit 02 unlocks
  // the keyboard once the record is complete.
  s->wcc = wcc;
  Get_3270_extra(session)->wcc_received = 1;
  if ((wcc & 0x01) && !erased) Reset_3270_mdt(session, 0);
  Log_3270(LOG_VERBOSE, format, static_cast<unsigned>(wcc));
}

// Reads a buffer address operand; false (logged with the text) when it is
// invalid or outside the screen.
bool Read_order_address(const BYTE* operand, int size, int* address) {
  // The address is stored even when the result is false, so the caller can log it; an undecodable
  // one is stored as 0.
  bool valid = true;
  int decoded = Decode_3270_address(operand, 0, &valid);
  *address = decoded;
  return valid && decoded < size;
}

// Applies the attribute pairs of SFE and MF.
void Apply_attribute_pairs(const BYTE* pairs, int count, BYTE* attribute, BYTE* plane,
                           BYTE* trigger) {
  // The pairs work on the values passed in: SFE starts from zeros, MF from the field's present
  // values, so what a list does not name stays as it was. A later pair of the same type overrides
  // a colour or attribute set before it.
  for (int i = 0; i < count; ++i) {
    BYTE type = pairs[2 * i];
    BYTE value = pairs[2 * i + 1];
    Log_3270(LOG_VERBOSE, "    - New attribute %02Xh, value %02Xh", static_cast<unsigned>(type),
             static_cast<unsigned>(value));
    switch (type) {
      case 0xC0:
        *attribute = value;
        break;
      case 0x41:
        // F0 is the default: no highlighting (it matters to MF).
        if (value == 0xF0) {
          *plane &= static_cast<BYTE>(~(k3270PlaneBlink | k3270PlaneReverse | k3270PlaneUnderscore));
        }
        *plane |= Highlight_bit_3270(value);
        break;
      // The low four bits are the colour: F2 stores 2 and leaves the highlighting bits alone.
      case 0x42:
        *plane = static_cast<BYTE>((*plane & ~k3270PlaneColourMask) | (value & 0x0F));
        break;
      case 0xC1:
        *trigger = (value & 0x01) ? 1 : 0;
        break;
      default:
        break;
    }
  }
}

// A field attribute takes up a cell of its own at the write address. The map runs first because it
// may change both the attribute and the plane. The top two bits received are then dropped and the
// stored mark is set; the plane bit is what tells the cell from a character.
void Store_field_attribute(Session3270* s, int size, BYTE attribute, BYTE plane, BYTE trigger) {
  Apply_3270_attribute_map(&attribute, &plane);
  int at = s->write_address;
  s->chars[at] = static_cast<BYTE>((attribute & 0x3F) | k3270AttrStoredMark);
  s->attrs[at] = static_cast<BYTE>(plane | k3270PlaneFieldAttribute);
  s->triggers[at] = trigger;
  Advance_write_address(s, size);
}

// The "CMD:" screen command shared with the 5250 stream.
void Check_screen_command(const Session3270* s, int columns, int size) {
  // Seven cells are needed, six for "CMD:SS" and one for the digit. The comparison works on plain
  // characters because the buffer holds translated text. Row 23, column 0 of an 80-column screen
  // is cell 1840.
  int at = Command_marker_row() * columns + Command_marker_column();
  if (Command_marker_column() >= columns || at + 7 > size) return;
  if (memcmp(s->chars + at, "CMD:SS", 6) != 0) return;
  switch (s->chars[at + 6]) {
    case '0':
      g_nScanMarkerState = kScanMarkerOff;
      break;
    case '1':
      g_nScanMarkerState = kScanMarkerOn;
      break;
    case '2':
      g_nScanMarkerState = kScanMarkerOffForwardTrigger;
      break;
    default:
      break;
  }
}

void Complete_3270_screen(int session, Session3270* s) {
  // An unbound session has no host-set cursor, so there it follows the end of the text.
  s->home_address = s->write_address;
  if (!(s->state_flags & k3270Bound)) s->cursor_address = s->home_address;
  Log_3270(LOG_VERBOSE, "^  Complete 3270 Screen, sess %u, home %u, curs %u",
           static_cast<unsigned>(session), static_cast<unsigned>(s->home_address),
           static_cast<unsigned>(s->cursor_address));
  if (Show_message_line_3270() && Emulation_services().display_incoming_message(session, 1)) {
    if (SessionRecord* record = Get_session_record(session)) record->message_shown_mark = 1;
    Emulation_services().turn_scanner_off(0);
  }
  // What follows runs once per ended record: End_3270_record sets the flag and it is consumed
  // here.
  if (!(s->state_flags & k3270RecordEnded)) return;
  s->state_flags &= static_cast<WORD>(~k3270RecordEnded);
  Emulation_services().count_transaction(session);
  Emulation_services().note_screen_changed_for_reformatter(session);
  if (Is_3270_session_shown(session)) {
    if (Message_beep_on_screen_3270()) Message_beep();
    Request_3270_display_update(session);
  }
  // A screen taken as print data is finished at this point: it is not searched for screen or COM
  // commands. The job is ended here unless the session record shows one as open.
  if (!Print_passthrough_off_3270() && Emulation_services().terminal_id_matches(session, s->chars) &&
      Emulation_services().parse_print_data(session, s->chars)) {
    SessionRecord* record = Get_session_record(session);
    if (!record || !record->print_job_open) Printer_end_job(session);
    return;
  }
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(session, &rows, &columns);
  Check_screen_command(s, columns, rows * columns);
  const int comCommand = Com_command_on_screen(session, s->chars);
  // A 3270 screen showing the COM command marker takes COM data of
  // destination 2 at its cursor; any other screen does not.
  if (session == g_nActiveSession) Set_com_data_field(0, comCommand);
  if (comCommand) Com_send_screen_command(session, s->chars);
  Emulation_services().rfid_field_entered(0, 0, 0);
}

// Closes a record: the next byte is expected to be a command, the deferred WCC bits take effect,
// and then the finished screen is processed. Unlocking the keyboard this late keeps the operator
// from typing into a half-written screen.
void End_3270_record(int session, Session3270* s, int noScreenProcessing) {
  Session3270Extra* extra = Get_3270_extra(session);
  Log_3270(LOG_VERBOSE, "  [At end of record]");
  s->parse_state = k3270ExpectCommand;
  if (session == g_nActiveSession) g_bScreenComplete = 1;
  s->state_flags |= k3270RecordEnded;
  if (extra->wcc_received) {
    Log_3270(LOG_VERBOSE, "  [Processing WCC]");
    if (s->wcc & 0x04) {
      Log_3270(LOG_VERBOSE, "  Host is sounding an error beep");
      // The alarm of a session in the background is not sounded.
      if (Is_3270_session_shown(session)) Error_beep();
    }
    // The input inhibit ends when the host asks for it here. Without this bit it outlasts the
    // record, although arriving data has already cleared the system lock.
    if (s->wcc & 0x02) {
      if (s->state_flags & k3270InputInhibit) Log_3270(LOG_VERBOSE, "  Reset Sys Lock");
      s->state_flags &= static_cast<WORD>(~(k3270SystemLock | k3270InputInhibit));
    }
  } else {
    Log_3270(LOG_VERBOSE, "  [No WCC to process]");
  }
  // Otherwise a later record without a Write command would act on this WCC again.
  extra->wcc_received = 0;
  if (!noScreenProcessing) Complete_3270_screen(session, s);
}

// Declared ahead because the parsers recurse: items contain structured fields, and a structured
// field can embed a stream of items.
ParseResult Parse_structured_fields(int session, Session3270* s, ParseCursor* in);
ParseResult Parse_3270_items(int session, Session3270* s, ParseCursor* in);

// One command byte (parse state 0).
ParseResult Parse_command(int session, Session3270* s, ParseCursor* in) {
  const BYTE* p = in->data + in->at;
  int left = in->length - in->at;
  BYTE command = p[0];
  switch (command) {
    case 0x01:
    case 0xF1:
    case 0x05:
    case 0xF5:
    case 0x0D:
    case 0x7E: {
      // Checked before anything changes, so a command split from its WCC neither clears the screen
      // nor moves on until both bytes are there.
      if (left < 2) return kIncomplete;
      const char* format = "  Write Command, WCC %02Xh";
      const bool erased = command != 0x01 && command != 0xF1;
      if (command == 0x05 || command == 0xF5) {
        // The size is part of the command: Erase/Write returns to 24 rows of 80, while the
        // Alternate form below may switch to 27 of 132. A plain Write keeps the present size.
        s->alternate_size = 0;
        Clear_3270_display(session);
        format = "  Erase/Write Command, WCC %02Xh";
      } else if (command == 0x0D || command == 0x7E) {
        s->alternate_size = Is_model5_terminal_type(Terminal_type_of(session)) ? 1 : 0;
        Clear_3270_display(session);
        format = "  Erase/Write Alternate Command, WCC %02Xh";
      }
      Process_wcc(session, s, p[1], erased, format);
      s->parse_state = k3270InOrders;
      in->at += 2;
      return kParsedAll;
    }
    case 0x0F:
    case 0x6F:
      Log_3270(LOG_VERBOSE, "  Erase All Unprotected Command");
      // Resets the modified tags and also clears the unprotected cells; the cursor then looks for
      // an unprotected field starting from address 0. The keyboard is unlocked at once, as this
      // command has no WCC.
      Reset_3270_mdt(session, 1);
      s->state_flags &= static_cast<WORD>(~(k3270SystemLock | k3270InputInhibit));
      s->cursor_address = 0;
      Move_3270_cursor_to_field(session, 1, k3270FieldUnprotected);
      break;
    case 0x11:
    case 0xF3:
      Log_3270(LOG_VERBOSE, "  Write Structured Field Command");
      // No length is consumed with the command; the fields carry their own.
      s->parse_state = k3270InStructuredFields;
      break;
    case 0x02:
    case 0xF2:
      // The reply goes out while the record is still being parsed, so it shows the buffer as the
      // commands before this one left it.
      Send_3270_display_buffer(session, 0);
      break;
    case 0x06:
    case 0xF6:
      Send_3270_display_buffer(session, 1);
      break;
    case 0x6E:
      Send_3270_display_buffer(session, 2);
      break;
    default: {
      struct Unhandled {
        BYTE code;
        int feature;
        const char* text;
      };
      static const Unhandled kUnhandled[] = {
          {0x03, FEATURE3270_NOP, "  NOP Command (not handled!)"},
          {0x04, FEATURE3270_SENSE, "  Sense Command (not handled!)"},
          {0x0B, FEATURE3270_SELECT, "  Select Command (not handled!)"},
          {0x1B, FEATURE3270_SELECT_RB, "  Select RB Command (not handled!)"},
          {0x2B, FEATURE3270_SELECT_RMP, "  Select RMP Command (not handled!)"},
          {0x3B, FEATURE3270_SELECT_RBP, "  Select RBP Command (not handled!)"},
          {0x4B, FEATURE3270_SELECT_WRITE, "  Select for writing Command (not handled!)"},
          {0xE4, FEATURE3270_SENSE_ID, "  Sense ID Command (not handled!)"},
          {0xF7, FEATURE3270_COPY, "  Copy Command (not handled!)"},
      };
      // Such commands are logged and counted, and just the command byte is consumed. The parse
      // state does not change, so the next byte is read as a command too.
      const Unhandled* found = nullptr;
      for (const Unhandled& entry : kUnhandled) {
        if (entry.code == command) found = &entry;
      }
      if (found) {
        Log_3270(LOG_VERBOSE, "%s", found->text);
        Record_3270_feature(found->feature);
      } else {
        Log_3270(LOG_WARNING, "  Error: Unknown Command Received!--%d", static_cast<int>(command));
        Record_3270_feature(FEATURE3270_UNKNOWN_COMMAND);
      }
      break;
    }
  }
  in->at += 1;
  return kParsedAll;
}

// One order or data character (parse state 1).
bool Is_order_3270(BYTE byte) {
  // Has to name the same orders as the cases of Parse_order. One missing here would be swallowed
  // as text whenever it follows a data character.
  switch (byte) {
    case k3270OrderSba:
    case k3270OrderEua:
    case k3270OrderIc:
    case k3270OrderPt:
    case k3270OrderRa:
    case k3270OrderSf:
    case k3270OrderSfe:
    case k3270OrderMf:
    case k3270OrderGe:
    case k3270OrderSa:
      return true;
    default:
      return false;
  }
}

// `size` is the buffer's, which only a command changes.
ParseResult Parse_order(int session, Session3270* s, ParseCursor* in, int size) {
  const BYTE* p = in->data + in->at;
  int left = in->length - in->at;
  BYTE order = p[0];
  // Only PT looks at this. The flag lives in the session, so a PT that opens a block still knows
  // that the block before it ended in data.
  bool lastWasData = (s->state_flags & k3270LastWasData) != 0;
  s->state_flags &= static_cast<WORD>(~k3270LastWasData);
  int address = 0;
  switch (order) {
    case k3270OrderSba:
      // The orders check that their operands are complete before they change the buffer, so a held
      // order can be parsed again from its first byte.
      if (left < 3) return kIncomplete;
      // With a bad address the write address stays where it is, but the three bytes are consumed,
      // so the operands do not appear as text.
      if (Read_order_address(p + 1, size, &address)) {
        s->write_address = static_cast<WORD>(address);
      } else {
        Log_3270(LOG_WARNING, "Error: invalid 3270 buffer address in SBA, sess %u, add %04Xh",
                 static_cast<unsigned>(session), static_cast<unsigned>(address));
      }
      in->at += 3;
      return kParsedAll;
    case k3270OrderEua:
      if (left < 3) return kIncomplete;
      if (Read_order_address(p + 1, size, &address)) {
        Log_3270(LOG_VERBOSE, "  EUA, add %04Xh", static_cast<unsigned>(address));
        // Clears unprotected cells up to, but not including, the address. An address equal to the
        // write address means the whole buffer.
        Write_3270_range(session, s->write_address, address, 0, 1);
        s->write_address = static_cast<WORD>(address);
      } else {
        Log_3270(LOG_WARNING, "Invalid 3270 EUA address, sess %u, add %04Xh",
                 static_cast<unsigned>(session), static_cast<unsigned>(address));
      }
      in->at += 3;
      return kParsedAll;
    case k3270OrderIc:
      // Marks the present write address as the cursor position and does not advance it.
      s->cursor_address = s->write_address;
      s->home_address = s->write_address;
      in->at += 1;
      return kParsedAll;
    case k3270OrderPt: {
      int from = s->write_address;
      int next = 0;
      // The search begins at the write address itself and does not wrap. An unprotected attribute
      // at 159 gives 160; if none is left before the buffer's end, the next write goes to address
      // 0.
      for (int a = from; a < size; ++a) {
        if (Is_attribute_3270(s, a) && !(s->chars[a] & k3270AttrProtected)) {
          next = (a + 1) % size;
          break;
        }
      }
      if (lastWasData) {
        Log_3270(LOG_VERBOSE, "  PT (with erase-to-end-of-field)");
        // Clears the rest of the field after the text just written, stopping at the next attribute
        // or the buffer's end.
        for (int a = from; a < size && !Is_attribute_3270(s, a); ++a) Put_3270_cell(s, a, 0);
      } else {
        Log_3270(LOG_VERBOSE, "  PT (no erasing)");
      }
      s->write_address = static_cast<WORD>(next);
      in->at += 1;
      return kParsedAll;
    }
    case k3270OrderRa: {
      if (left < 4) return kIncomplete;
      // The fill character may have a GE in front of it, which makes the order five bytes instead
      // of four. In both forms the character is the last byte, hence p[length - 1].
      int length = p[3] == k3270OrderGe ? 5 : 4;
      if (left < length) return kIncomplete;
      if (Read_order_address(p + 1, size, &address)) {
        BYTE value = s->e2a[p[length - 1]];
        Write_3270_range(session, s->write_address, address, value, 0);
        s->write_address = static_cast<WORD>(address);
      } else {
        // The whole order goes: its operands are no screen data.
        Log_3270(LOG_WARNING, "Invalid 3270 buffer address in RA, sess %u, addr %04Xh",
                 static_cast<unsigned>(session), static_cast<unsigned>(address));
      }
      in->at += length;
      return kParsedAll;
    }
    case k3270OrderSf:
      if (left < 2) return kIncomplete;
      Log_3270(LOG_VERBOSE, "  Start of field, addr %03Xh, attr %02Xh",
               static_cast<unsigned>(s->write_address), static_cast<unsigned>(p[1]));
      Store_field_attribute(s, size, p[1], 0, 0);
      in->at += 2;
      return kParsedAll;
    case k3270OrderSfe:
    case k3270OrderMf: {
      if (left < 2) return kIncomplete;
      int pairs = p[1];
      // The count byte gives the size: three pairs make an order of 2 + 2 * 3 = 8 bytes.
      if (left < 2 + 2 * pairs) return kIncomplete;
      Log_3270(LOG_VERBOSE, "  Start of field--Extended, addr %03Xh",
               static_cast<unsigned>(s->write_address));
      int at = s->write_address;
      if (order == k3270OrderSfe) {
        BYTE attribute = 0;
        BYTE plane = 0;
        BYTE trigger = 0;
        Apply_attribute_pairs(p + 2, pairs, &attribute, &plane, &trigger);
        Store_field_attribute(s, size, attribute, plane, trigger);
      } else if (Is_attribute_3270(s, at)) {
        // Starts from the stored attribute, plane and trigger so that unnamed ones survive.
        // Store_field_attribute writes them back to the same cell and moves on by one, as SFE
        // does.
        BYTE attribute = s->chars[at];
        BYTE plane = static_cast<BYTE>(s->attrs[at] & ~k3270PlaneFieldAttribute);
        BYTE trigger = s->triggers[at];
        Apply_attribute_pairs(p + 2, pairs, &attribute, &plane, &trigger);
        Store_field_attribute(s, size, attribute, plane, trigger);
      } else {
        // Modifying a field needs a field: a character is left as it is.
        Log_3270(LOG_WARNING, "Error: MF without a field attribute, sess %u, addr %04Xh",
                 static_cast<unsigned>(session), static_cast<unsigned>(at));
      }
      in->at += 2 + 2 * pairs;
      return kParsedAll;
    }
    case k3270OrderGe:
      if (left < 2) return kIncomplete;
      Log_3270(LOG_VERBOSE, "  GE (writing space)");
      Record_3270_feature(FEATURE3270_GRAPHIC_ESCAPE);
      // The character after GE is replaced by a space. It still takes up its cell, so the text
      // behind it keeps its column.
      Put_3270_cell(s, s->write_address, s->e2a[0x40]);
      Advance_write_address(s, size);
      in->at += 2;
      return kParsedAll;
    case k3270OrderSa:
      if (left < 3) return kIncomplete;
      Log_3270(LOG_VERBOSE, "  SA (not handled)");
      Record_3270_feature(FEATURE3270_SET_ATTRIBUTE);
      // Skips the type and value along with the order; neither may reach the screen as text.
      in->at += 3;
      return kParsedAll;
    default: {
      // A run of data characters up to the next order, written as it is
      // read, in the contiguous stretches before and after the buffer's
      // wrap: most of a screen is text. The table takes the bytes up to
      // the next one below 0x40, where every order lies; such a byte that
      // is no order is data, and so is the first byte.
      const BYTE* e2a = s->e2a;
      const BYTE* pairs = g_extra[session].text_pairs;
      int address = s->write_address < size ? s->write_address : 0;
      int taken = 0;
      for (;;) {
        const BYTE* from = p + taken;
        // Bounded by both the bytes left and the cells before the wrap. With 50 bytes for address
        // 1900 of 1920, the first pass takes 20 and the second writes 30 from address 0.
        const int room = std::min(left - taken, size - address);
        BYTE* chars = s->chars + address;
        int n = 0;
        // The switch has already ruled out an order for the first byte, so it is stored without
        // another test.
        if (taken == 0) {
          chars[0] = e2a[from[0]];
          n = 1;
        }
        for (;;) {
          n += Translate_text_run(e2a, pairs, from + n, chars + n, room - n, 0x40);
          // The test against room has to come first: at n == room, from[n] may lie past the end of
          // the data.
          if (n == room || Is_order_3270(from[n])) break;
          chars[n] = e2a[from[n]];
          ++n;
        }
        // Text written over a field attribute removes the field, so the planes are cleared
        // together with the characters.
        memset(s->attrs + address, 0, static_cast<size_t>(n));
        memset(s->triggers + address, 0, static_cast<size_t>(n));
        taken += n;
        address += n;
        if (address >= size) address = 0;
        // Past the wrap the run goes on from the buffer's start.
        if (n < room || taken == left || Is_order_3270(p[taken])) break;
      }
      s->write_address = static_cast<WORD>(address);
      // Tells a PT that follows directly to erase the rest of the field.
      s->state_flags |= k3270LastWasData;
      in->at += taken;
      return kParsedAll;
    }
  }
}

void Parse_read_partition(int session, const BYTE* field, int length) {
  if (length < 5) {
    Log_3270(LOG_WARNING, "      * Error: Invalid Read Partition Command %d", -1);
    return;
  }
  if (field[3] != 0x00 && field[3] != 0xFF) {
    Log_3270(LOG_WARNING, "Only partition zero is supported.");
    Record_3270_feature(FEATURE3270_PARTITION);
    return;
  }
  BYTE type = field[4];
  switch (type) {
    case 0x02:
    case 0x03:
      Log_3270(LOG_VERBOSE, "      * Read Partition, query");
      // The top two bits of the request type being zero means that a plain list of codes follows;
      // other kinds get the full reply. In 00 08 01 FF 03 00 81 86 the length is 8, so two codes
      // are passed, 81 and 86. An empty list ends in the null reply.
      if (type == 0x03 && length >= 6 && field[5] < 0x40) {
        Log_3270(LOG_VERBOSE, "  (listed Query Reply)");
        Build_3270_query_reply(session, field + 6, length - 6);
      } else {
        Build_3270_query_reply(session, nullptr, 0);
      }
      break;
    case 0x6E:
    case 0xF2:
    case 0xF6:
      Log_3270(LOG_WARNING, "Error: RMA, RB & RM not yet supported in SF!");
      Record_3270_feature(FEATURE3270_READ_IN_PARTITION);
      break;
    default:
      Log_3270(LOG_WARNING, "      * Error: Invalid Read Partition Command %d",
               static_cast<int>(type));
      break;
  }
}

void Parse_set_reply_mode(Session3270* s, const BYTE* field, int length) {
  Log_3270(LOG_VERBOSE, "      * Set Reply Mode");
  // Modes 0 and 1 are accepted; a refused request leaves the present reply mode in force.
  if (length < 5 || field[3] != 0 || field[4] > 2) {
    Log_3270(LOG_WARNING, "      Error: Invalid SRM command");
  } else if (field[4] == 2) {
    Log_3270(LOG_WARNING, "      Error: \"Character\" SRM not supported.");
  } else {
    s->reply_mode = field[4];
    Log_3270(LOG_VERBOSE, "      New Reply-Mode %d", static_cast<int>(field[4]));
  }
}

void Parse_embedded_stream(int session, Session3270* s, const BYTE* field, int length) {
  Log_3270(LOG_VERBOSE, "      * 3270 DS");
  if (length < 4 || field[3] != 0) {
    Log_3270(LOG_WARNING, "Only partition zero is supported.");
    return;
  }
  Session3270Extra* extra = Get_3270_extra(session);
  // The count is kept per session and covers the embedded streams now open, so a fifth level is
  // refused while four are active.
  if (extra->nesting >= kMaxNesting) {
    Log_3270(LOG_WARNING, "Error: embedded 3270DS nested too deep, sess %u",
             static_cast<unsigned>(session));
    return;
  }
  Log_3270(LOG_VERBOSE, "** Recursive call to parse embedded 3270DS **");
  ++extra->nesting;
  // The embedded stream begins with a command of its own, after the four bytes of length, id and
  // partition. A WCC in it is acted on when the outer record ends.
  s->parse_state = k3270ExpectCommand;
  ParseCursor inner{field + 4, length - 4, 0};
  // The field holds the whole stream: an item cut short is broken, not held.
  if (Parse_3270_items(session, s, &inner) == kIncomplete) {
    Log_3270(LOG_WARNING, "Error: incomplete order in embedded 3270DS, sess %u",
             static_cast<unsigned>(session));
  }
  // Undone however the inner parse ended; the outer loop continues only if the state is structured
  // fields again.
  --extra->nesting;
  s->parse_state = k3270InStructuredFields;
  Log_3270(LOG_VERBOSE, "** Back from recursive call to parser **");
}

// Structured fields (parse state 2) until the data ends.
ParseResult Parse_structured_fields(int session, Session3270* s, ParseCursor* in) {
  while (in->at < in->length && s->parse_state == k3270InStructuredFields) {
    const BYTE* p = in->data + in->at;
    int left = in->length - in->at;
    if (left < 3) return kIncomplete;
    BYTE id = p[2];
    // Ids that begin with 0F or 10 are two bytes long, so their header takes four bytes.
    int header = (id == 0x0F || id == 0x10) ? 4 : 3;
    if (left < header) return kIncomplete;
    // High byte first, and the count includes these two bytes.
    int length = (p[0] << 8) | p[1];
    // A length of zero means that the field takes up what is left of the data.
    if (length == 0) {
      Log_3270(LOG_VERBOSE, "      Calculating SF length");
      length = left;
    }
    unsigned fullId = header == 4 ? (static_cast<unsigned>(id) << 8) | p[3] : id;
    Log_3270(LOG_VERBOSE, "    Structured Field %04Xh, length %04Xh", fullId,
             static_cast<unsigned>(length));
    // With an impossible length the start of the next field cannot be found, so the rest of the
    // block is given up. A length below the header's would also keep the loop from moving forward
    // properly.
    if (length > k3270MaxStructuredField || length < header) {
      Log_3270(LOG_WARNING, "Invalid length for the SF!");
      return kStopBlock;
    }
    // The whole field is awaited before it is handled, so the field parsers work on complete
    // fields.
    if (length > left) return kIncomplete;
    switch (id) {
      case 0x01:
        Parse_read_partition(session, p, length);
        break;
      case 0x09:
        Parse_set_reply_mode(s, p, length);
        break;
      case 0x40:
        Parse_embedded_stream(session, s, p, length);
        break;
      default:
        Log_3270(LOG_WARNING, "Unsupported Structured Field");
        Record_3270_feature(FEATURE3270_STRUCTURED_FIELD);
        break;
    }
    // Moves by the stated length, whatever the handler made of the field, so an unsupported field
    // is stepped over whole.
    in->at += length;
  }
  return kParsedAll;
}

// Items by the parse state until the data runs out, an item is incomplete
// (in->at then points at it) or the block must stop.
ParseResult Parse_3270_items(int session, Session3270* s, ParseCursor* in) {
  // The buffer size changes only with a command (the Erase/Writes, a
  // structured field's Erase/Reset): read once, not for every byte.
  int size = Buffer_size_3270(session);
  // A pass either consumes at least one byte or returns, which is what ends the loop.
  while (in->at < in->length) {
    ParseResult result = kParsedAll;
    switch (s->parse_state) {
      case k3270ExpectCommand:
        result = Parse_command(session, s, in);
        size = Buffer_size_3270(session);
        break;
      case k3270InOrders:
        result = Parse_order(session, s, in, size);
        break;
      case k3270InStructuredFields:
        result = Parse_structured_fields(session, s, in);
        size = Buffer_size_3270(session);
        break;
      default:
        Log_3270(LOG_WARNING, "Error: Hit an invalid parsing state !?");
        // Consuming the byte keeps an invalid state from looping forever.
        in->at += 1;
        break;
    }
    if (result != kParsedAll) return result;
  }
  return kParsedAll;
}

// SSCP-LU data is plain text between the host's SSCP and the terminal before
// a session is bound: shown as an unformatted screen, NL starting a line.
void Write_sscp_lu_text(int session, Session3270* s, const BYTE* data, int length) {
  // The text is written cell by cell without any fields, continuing at the write address left by
  // the block before it.
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(session, &rows, &columns);
  int size = rows * columns;
  for (int i = 0; i < length; ++i) {
    BYTE byte = data[i];
    if (byte == 0x15) {
      // With 24 rows of 80, address 165 is in row 2, so the next line starts at 240. From the last
      // row it goes back to address 0, without scrolling. Other codes below 40h are dropped.
      s->write_address = static_cast<WORD>(((s->write_address / columns + 1) % rows) * columns);
    } else if (byte >= 0x40) {
      Put_3270_cell(s, s->write_address, s->e2a[byte]);
      Advance_write_address(s, size);
    }
  }
  s->cursor_address = s->write_address;
}

const char* Data_type_name(BYTE type) {
  switch (type) {
    case kTn3270eDataScs:
      return "SCS-DATA";
    case kTn3270eDataResponse:
      return "RESPONSE";
    case kTn3270eDataRequest:
      return "REQUEST";
    case kTn3270eDataPrintEoj:
      return "PRINT-EOJ";
    default:
      return "unknown";
  }
}

}  // namespace

// Returns a usable pointer for a bad index too: a shared blank record that is reset on such calls,
// so what is written to it has no lasting effect.
Session3270Extra* Get_3270_extra(int session) {
  static Session3270Extra none;
  if (session < 0 || session >= kMaxSessions) {
    none = Session3270Extra{};
    return &none;
  }
  return &g_extra[session];
}

// Works without a session record as well and then reports the standard size. The optional extra
// row makes 25 x 80 or 28 x 132; if that exceeded the planes, the rows would be cut to what fits.
// Either pointer may be null.
void Get_3270_screen_size(int session, int* rows, int* columns) {
  Session3270* s = session >= 0 && session < kMaxSessions ? g_p3270Sessions[session] : nullptr;
  bool alternate = s && s->alternate_size;
  int r = alternate ? 27 : 24;
  int c = alternate ? 132 : 80;
  if (Extra_screen_row()) ++r;
  if (r * c > k3270PlaneSize) r = k3270PlaneSize / c;
  if (rows) *rows = r;
  if (columns) *columns = c;
}

int Buffer_size_3270(int session) {
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(session, &rows, &columns);
  return rows * columns;
}

bool Is_3270_session_shown(int session) {
  return session == g_nActiveSession && g_bDisplayOn;
}

// A request made during a hold is dropped, not remembered, so whoever releases the hold has to ask
// again.
void Request_3270_display_update(int session) {
  if (g_displayHold == 0 && Is_3270_session_shown(session)) g_bDisplayUpdateRequested = 1;
}

// The count stops at zero, so a release without a hold does no harm.
void Hold_3270_display(bool hold) { g_displayHold += hold ? 1 : (g_displayHold > 0 ? -1 : 0); }

void Record_3270_feature(int code) {
  if (code > 0 && code < FEATURE3270_COUNT) ++g_featureCounts[code];
  Log_3270(LOG_WARNING, "3270 feature not supported, code %d", code);
}

DWORD Get_3270_feature_count(int code) {
  return code > 0 && code < FEATURE3270_COUNT ? g_featureCounts[code] : 0;
}

void Reset_3270_feature_counts() { memset(g_featureCounts, 0, sizeof g_featureCounts); }

// Null has two meanings: an index out of range, which is logged, or a session that is not set up,
// which is not.
Session3270* Get_3270_session(int session) {
  if (session < 0 || session >= kMaxSessions) {
    Log_3270(LOG_WARNING, "Error: request for 3270 session %d", session);
    return nullptr;
  }
  return g_p3270Sessions[session];
}

int Setup_3270_session(int session) {
  // An index already in use is refused, since a new record would orphan the old one.
  if (session < 0 || session >= kMaxSessions || g_p3270Sessions[session]) {
    Log_3270(LOG_WARNING, "3270: Invalid request, Unable to setup session %d", session);
    return 0;
  }
  Session3270* s = static_cast<Session3270*>(calloc(1, sizeof(Session3270)));
  if (!s) {
    Log_3270(LOG_WARNING, "3270: Out of memory, Unable to setup session %d", session);
    return 0;
  }
  g_p3270Sessions[session] = s;
  g_extra[session] = Session3270Extra{};
  s->record_size = static_cast<WORD>(sizeof(Session3270));
  // Both directions start at a record boundary, where TN3270E puts its header.
  s->inbound_header_expected = 1;
  s->outbound_header_due = 1;
  // The terminal type is read once, so the telnet session has to know it before the setup.
  s->model = Model_of_terminal_type(Terminal_type_of(session));
  if (SessionRecord* record = Get_session_record(session)) record->type = EMULATION_3270;
  Update_3270_right_to_left(session);
  // Has to come before the lock is set, because it clears the system lock.
  Init_3270_session(session);
  // No screen yet: the keyboard waits for the host's first data (which
  // clears the system lock), so nothing is typed into a screen that the
  // first write then erases.
  s->state_flags |= k3270SystemLock;
  return 1;
}

// Brings an existing session back to an empty screen and the start of a record's parsing. The
// bound flag, the screen size and the header flags are left as they are.
void Init_3270_session(int session) {
  if (session < 0 || session >= kMaxSessions) {
    Log_3270(LOG_WARNING, "3270: Invalid request, Unable to initialize session %d", session);
    return;
  }
  Session3270* s = g_p3270Sessions[session];
  if (!s) return;
  Clear_3270_display(session);
  Free_held_bytes(s);
  s->parse_state = k3270ExpectCommand;
  s->wcc = 0;
  s->reply_mode = 0;
  s->state_flags &= static_cast<WORD>(~(k3270SystemLock | k3270InputInhibit | k3270AutoAdvanced));
  g_extra[session].wcc_received = 0;
  g_extra[session].record_type = kTn3270eData3270;
  Build_3270_tables(session, s);
}

void Shutdown_3270_session(int session) {
  if (session < 0 || session >= kMaxSessions || !g_p3270Sessions[session]) return;
  // Done while the record is still registered, as the function finds it by its index.
  Clear_3270_display(session);
  Free_held_bytes(g_p3270Sessions[session]);
  free(g_p3270Sessions[session]);
  g_p3270Sessions[session] = nullptr;
  // Cleared before the pair table it points to is released.
  g_extra[session].text_pairs = nullptr;
  g_textPairs[session].Release();
  if (SessionRecord* record = Get_session_record(session)) record->type = EMULATION_NONE;
  Log_3270(LOG_INFO, "Shut down 3270 session, index %d", session);
}

// Clears the full planes, not just the cells of the present screen size, so a later switch to the
// larger screen finds nothing old there.
void Clear_3270_display(int session) {
  Session3270* s = Get_3270_session(session);
  if (!s) return;
  Log_3270(LOG_VERBOSE, "Clearing the display for session %d", session);
  memset(s->chars, 0, sizeof s->chars);
  memset(s->attrs, 0, sizeof s->attrs);
  memset(s->triggers, 0, sizeof s->triggers);
  s->write_address = 0;
  s->cursor_address = 0;
  s->home_address = 0;
}

void Set_3270_bound_state(int session, int bound) {
  Session3270* s = Get_3270_session(session);
  if (!s) return;
  bool wasBound = (s->state_flags & k3270Bound) != 0;
  // A repeated notice of the same state must not clear the screen.
  if (wasBound == (bound != 0)) return;
  if (bound) {
    s->state_flags |= k3270Bound;
  } else {
    s->state_flags &= static_cast<WORD>(~k3270Bound);
  }
  Clear_3270_display(session);
  Request_3270_display_update(session);
  Log_3270(LOG_INFO, "Treating 3270 Session %u as %s", static_cast<unsigned>(session),
           bound ? "Bound" : "Unbound");
}

void Unlock_3270_keyboard(int session, int alsoInputInhibit) {
  Session3270* s = Get_3270_session(session);
  if (!s) return;
  s->state_flags &= static_cast<WORD>(~k3270SystemLock);
  if (alsoInputInhibit) s->state_flags &= static_cast<WORD>(~k3270InputInhibit);
}

void Reset_3270_mdt(int session, int clearFields) {
  Session3270* s = Get_3270_session(session);
  if (!s) return;
  int size = Buffer_size_3270(session);
  // Eight cells at a time, without a branch: every write with a reset WCC
  // passes here. The attribute plane's top bit marks a field attribute,
  // whose lowest bit is the MDT.
  static_assert(k3270PlaneFieldAttribute == 0x80 && k3270AttrModified == 0x01);
  const BYTE* attrs = s->attrs;
  BYTE* chars = s->chars;
  int a = 0;
  // The shift brings a plane byte's top bit to its lowest bit, and the mask discards what came
  // over from neighbours. An attribute cell has plane 80, giving 01, so C1 becomes C0; a character
  // cell gives 00 and stays as it is. memcpy avoids any need for alignment.
  for (; a + 8 <= size; a += 8) {
    uint64_t planes, cells;
    memcpy(&planes, attrs + a, 8);
    memcpy(&cells, chars + a, 8);
    cells &= ~(planes >> 7 & 0x0101010101010101ull);
    memcpy(chars + a, &cells, 8);
  }
  for (; a < size; ++a) chars[a] &= static_cast<BYTE>(~(attrs[a] >> 7));
  // From 0 to 0 is the whole buffer: the unprotected cells become null.
  if (clearFields) Write_3270_range(session, 0, 0, 0, 1);
}

void Write_3270_range(int session, int from, int to, BYTE value, int unprotectedOnly) {
  Session3270* s = Get_3270_session(session);
  if (!s) return;
  int size = Buffer_size_3270(session);
  // An address outside the buffer rejects the call as a whole instead of being clipped.
  if (from < 0 || from >= size || to < 0 || to >= size) return;
  // From an address up to itself is the whole buffer, as for RA and EUA.
  int count = to > from ? to - from : size - from + to;
  bool isProtected = false;
  // The range may begin in the middle of a field, so its protection comes from the attribute in
  // force there. A negative result, no attribute at all, counts as unprotected.
  if (unprotectedOnly) {
    int governing = Governing_attribute_3270(s, size, from);
    isProtected = governing >= 0 && (governing & k3270AttrProtected);
  }
  for (int i = 0, a = from; i < count; ++i, a = (a + 1) % size) {
    if (unprotectedOnly) {
      // An erase keeps the attributes and takes the new protection from them. Without
      // unprotectedOnly, as for RA, attributes are overwritten like any other cell.
      if (Is_attribute_3270(s, a)) {
        isProtected = (s->chars[a] & k3270AttrProtected) != 0;
        continue;
      }
      if (isProtected) continue;
    }
    Put_3270_cell(s, a, value);
  }
}

WORD Decode_3270_address(const BYTE* bytes, int mode, bool* valid) {
  if (valid) *valid = true;
  if (mode == 1) return static_cast<WORD>((bytes[0] << 8) | bytes[1]);
  // The top two bits of the first byte choose the form. C1 50 is the 12-bit form: (1 << 6) | 16 =
  // 80. 00 50 is the binary form and also gives 80. The pattern 10 is invalid and returns 0, which
  // is also a good address, so the caller has to look at valid.
  switch (bytes[0] & 0xC0) {
    case 0x40:
    case 0xC0:
      return static_cast<WORD>(((bytes[0] & 0x3F) << 6) | (bytes[1] & 0x3F));
    case 0x00:
      return static_cast<WORD>((bytes[0] << 8) | bytes[1]);
    default:
      Log_3270(LOG_WARNING, "Error:  Invalid address header!  (%04Xh)",
               static_cast<unsigned>((bytes[0] << 8) | bytes[1]));
      if (valid) *valid = false;
      return 0;
  }
}

void Encode_3270_address(int address, BYTE* out, int mode) {
  if (mode == 0) {
    for (int i = 0; i < 2; ++i) {
      int v = i == 0 ? (address >> 6) & 0x3F : address & 0x3F;
      // Six bits are sent as a printable EBCDIC code. The values listed are those whose code with
      // C0 is a letter or digit; the others get 40. Address 80 splits into 1 and 16 and becomes C1
      // 50, which Decode_3270_address turns back into 80.
      bool high = (v >= 1 && v <= 9) || (v >= 17 && v <= 25) || (v >= 34 && v <= 41) ||
                  (v >= 48 && v <= 57);
      out[i] = static_cast<BYTE>((high ? 0xC0 : 0x40) | v);
    }
  } else if (mode == 1) {
    out[0] = static_cast<BYTE>((address >> 8) & 0xFF);
    out[1] = static_cast<BYTE>(address & 0xFF);
  } else {
    Log_3270(LOG_WARNING, "Error: unknown address format in build!");
    out[0] = 0;
    out[1] = 0;
  }
  Log_3270(LOG_VERBOSE, "      Built Address from %04Xh, to %02Xh, %02Xh",
           static_cast<unsigned>(address), static_cast<unsigned>(out[0]),
           static_cast<unsigned>(out[1]));
}

void Update_3270_translation_tables(int session) {
  Session3270* s = Get_3270_session(session);
  if (s && Get_server_code_page(session) != s->tables_server_page) Build_3270_tables(session, s);
}

void Process_3270_data(int session, const BYTE* data, int length, int endOfRecord,
                       int noScreenProcessing, int headerPossible) {
  // Takes one block from the host, which may begin or end in the middle of a record, an order or
  // even the header. State that has to survive until the next block is in the session record and
  // its extra.
  Session3270* s = Get_3270_session(session);
  if (!s || length < 0 || (length > 0 && !data)) return;
  Session3270Extra* extra = &g_extra[session];
  Log_3270(LOG_VERBOSE, "(3270 host data, size %u%s)", static_cast<unsigned>(length),
           endOfRecord ? ", EOR" : "");
  // Comes before the pair table is fetched, since a rebuild changes e2a and clears text_pairs.
  if (Get_server_code_page(session) != s->tables_server_page) Build_3270_tables(session, s);
  extra->text_pairs = g_textPairs[session].For(s->e2a);
  // Data from the host ends the wait for an answer; the input inhibit stays until the host lifts
  // it.
  s->state_flags &= static_cast<WORD>(~k3270SystemLock);
  Normalise_3270_addresses(s, Buffer_size_3270(session));

  BYTE* joined = nullptr;
  if (s->held_count) {
    Log_3270(LOG_VERBOSE, "* Appending new data (%u) to old (%u) *",
             static_cast<unsigned>(length), static_cast<unsigned>(s->held_count));
    const size_t size = static_cast<size_t>(s->held_count) + length;
    joined = static_cast<BYTE*>(g_allocate3270Join ? g_allocate3270Join(size) : malloc(size));
    if (!joined) {
      // The block is lost, so the bytes held for it belong to nothing:
      // joined to a later block they would be read as its start. A record
      // the block ended ends here, as one cut inside an order does.
      Log_3270(LOG_WARNING, "Error: 3270 out of mem. in buffer concat., sess %d", session);
      Free_held_bytes(s);
      if (headerPossible) s->inbound_header_expected = endOfRecord ? 1 : 0;
      if (endOfRecord) End_3270_record(session, s, noScreenProcessing);
      return;
    }
    // The held bytes go first, since they are the start of the item that the new block continues.
    memcpy(joined, s->held_data, s->held_count);
    if (length) memcpy(joined + s->held_count, data, static_cast<size_t>(length));
    length += s->held_count;
    // From here on the joined block takes the place of the caller's data, and each way out has to
    // free it.
    data = joined;
    Free_held_bytes(s);
  }

  ParseCursor in{data, length, 0};
  if (headerPossible && s->inbound_header_expected && Is_tn3270e_session(session)) {
    if (length < kTn3270eHeaderSize) {
      // A header cut short: wait for the rest of it, unless the record ended.
      if (endOfRecord) {
        Log_3270(LOG_WARNING, "Error: TN3270E record shorter than its header, sess %u",
                 static_cast<unsigned>(session));
      } else {
        // inbound_header_expected is still set, so the next block is joined to these bytes and the
        // header is read then.
        Hold_bytes(session, s, data, length);
      }
      free(joined);
      return;
    }
    extra->record_type = data[0];
    in.at = kTn3270eHeaderSize;
    if (extra->record_type == kTn3270eDataNvt) {
      Log_3270(LOG_WARNING, "NVT-DATA support missing!");
    } else if (extra->record_type != kTn3270eData3270 &&
               extra->record_type != kTn3270eDataSscpLu &&
               extra->record_type != kTn3270eDataBindImage &&
               extra->record_type != kTn3270eDataUnbind) {
      Log_3270(LOG_WARNING, "DATA-TYPE %u support missing!",
               static_cast<unsigned>(extra->record_type));
      Log_3270(LOG_VERBOSE, "  (%s record skipped)", Data_type_name(extra->record_type));
    }
    // A record's later blocks carry no header: they keep its type.
    if (extra->record_type == kTn3270eDataBindImage) Set_3270_bound_state(session, 1);
    if (extra->record_type == kTn3270eDataUnbind) Set_3270_bound_state(session, 0);
  } else if (!Is_tn3270e_session(session) || !headerPossible) {
    // Without TN3270E, or where the caller rules a header out, the data is taken as a plain 3270
    // stream.
    extra->record_type = kTn3270eData3270;
  }
  // A block that does not end its record is followed by more of the same record, which has no
  // header.
  if (headerPossible) s->inbound_header_expected = endOfRecord ? 1 : 0;

  switch (extra->record_type) {
    case kTn3270eData3270: {
      // 3270 data implies a bound session even if no bind image came. The change of state clears
      // the screen, so it has to precede the parse.
      if (!(s->state_flags & k3270Bound)) Set_3270_bound_state(session, 1);
      ParseResult result = Parse_3270_items(session, s, &in);
      if (result == kIncomplete) {
        if (endOfRecord) {
          // The record is over: what is cut short can never be completed.
          Log_3270(LOG_WARNING, "Error: record ends inside an order, %u bytes dropped, sess %u",
                   static_cast<unsigned>(in.length - in.at), static_cast<unsigned>(session));
        } else {
          // in.data may be the joined block, so the rest is copied out before that is freed below.
          Hold_bytes(session, s, in.data + in.at, in.length - in.at);
        }
      }
      // Runs after a broken or abandoned parse too, so the next record starts cleanly with a
      // command.
      if (endOfRecord) End_3270_record(session, s, noScreenProcessing);
      break;
    }
    case kTn3270eDataSscpLu:
      // Starts behind the header where there was one. A text byte stands alone, so nothing has to
      // be held for the next block.
      Write_sscp_lu_text(session, s, in.data + in.at, in.length - in.at);
      if (endOfRecord) End_3270_record(session, s, noScreenProcessing);
      break;
    // Other record types write nothing to the screen; bind and unbind have already taken effect
    // above.
    default:
      break;
  }
  free(joined);
}
