// AID replies: the cursor address, the AID byte and the fields the host
// asked for, in reply order.
#include <cstring>

#include "client/emulation/ds5250_internal.h"
#include "client/emulation/emulation_services.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

namespace {

constexpr BYTE kSetBufferAddress = 0x11;
constexpr BYTE kBlank = 0x20;
constexpr BYTE kMinusSign = '-';
constexpr BYTE kNegativeZero = '}';
constexpr BYTE kNegativeDigitOffset = 25;  // '1'-'9' -> 'J'-'R'
constexpr WORD kNotConnectedError = 30;
// Resequence numbers of 254 and 255 both end a resequencing walk; smaller nonzero values are
// 1-based field numbers.
constexpr BYTE kEndOfChain = 254;

// A session without a record counts as unconnected. Both public send functions test this before
// they touch the reply buffer.
bool Session_connected(const Screen5250* screen) {
  const SessionRecord* record = Get_session_record(screen->session);
  return record && record->connect_state > kConnectStateDown;
}

void Refuse_unconnected(const Screen5250* screen) {
  Show_5250_user_error(kNotConnectedError);
  Emulation_services().connect_on_first_key(screen->session);
}

// The walk over the fields in reply order: from the resequence start when
// the Start of Header set one, else from the first field; a field met a
// second time ends it.
class ReplyOrder {
 public:
  // A start outside 1 to field_count is ignored, and the walk then runs through the table from
  // field 0.
  explicit ReplyOrder(const Screen5250* screen) : screen_(screen) {
    memset(seen_, 0, sizeof seen_);
    const int start = screen->resequence_start;
    resequencing_ = start >= 1 && start <= screen->field_count;
    next_ = resequencing_ ? start - 1 : 0;
    if (resequencing_) Log5250(LOG_VERBOSE, "Resequence field - Start with field %d", start);
  }

  // The next field, or -1 at the end.
  int Next() {
    // This also ends a chain that points past the table: with 5 fields, resequence number 9 makes
    // next_ 8, and the walk stops.
    if (next_ < 0 || next_ >= screen_->field_count) return -1;
    const int field = next_;
    // Each field is returned at most once, so the walk ends even when a chain loops, such as 1 to
    // 3 and back to 1.
    if (seen_[field]) {
      Log5250(LOG_WARNING, "In an endless resequence loop with field %d", field + 1);
      return -1;
    }
    seen_[field] = 1;
    const BYTE resequence = screen_->fields[field].resequence;
    // Resequence bytes count only while resequencing. A 0 there means the next field in the table.
    if (resequencing_ && resequence >= kEndOfChain) {
      next_ = -1;
    } else if (resequencing_ && resequence > 0) {
      next_ = resequence - 1;
      Log5250(LOG_VERBOSE, "Resequence next field to %d", resequence);
    } else {
      next_ = field + 1;
    }
    return field;
  }

 private:
  const Screen5250* screen_;
  bool resequencing_;
  int next_;
  BYTE seen_[kMaxFields5250];
};

// Cursor address and AID: the first three reply bytes.
int Begin_reply(const Screen5250* screen, BYTE aid, BYTE* out) {
  // The screen keeps rows and columns from 0 and the reply counts from 1, so the top left corner
  // goes out as 1, 1.
  out[0] = static_cast<BYTE>(screen->cursor_row + 1);
  out[1] = static_cast<BYTE>(screen->cursor_column + 1);
  out[2] = aid;
  return 3;
}

// The reply starts behind room left for the record header, and the lengths passed on count from
// here. Without a send buffer the result is null and the callers send nothing.
BYTE* Reply_area() { return g_pHostSendBuffer ? g_pHostSendBuffer + kRecordHeaderSize5250 : nullptr; }

}  // namespace

bool Aid_5250_carries_data(const Screen5250* screen, BYTE aid) {
  if (aid == kAidClear || aid == kAidHelp || aid == kAidPrint || aid == kAidRecordBackspace)
    return false;
  if (aid == kAidReadImmediate) return screen->master_mdt != 0;
  int key = 0;
  // The two ranges become key numbers 1 to 24: 0xB1 gives 13. Other AIDs, Enter among them, keep 0
  // and skip the switch test.
  if (aid >= 0x31 && aid <= 0x3C) key = aid - 0x30;        // F1-F12
  if (aid >= 0xB1 && aid <= 0xBC) key = aid - 0xB0 + 12;   // F13-F24
  if (key) {
    // F1-F8 in the third switch byte, F9-F16 in the second, F17-F24 in the
    // first; bit 0 is the lowest key of its byte.
    const BYTE switches = screen->command_key_switches[2 - (key - 1) / 8];
    // A set switch means the key goes without field data. F10 is key 10: byte 2 - 9 / 8 = 1, bit 9
    // % 8 = 1.
    if (switches & (1 << ((key - 1) % 8))) return false;
  }
  return true;
}

// Returns false only when the field does not fit; nothing is written then and the position stays
// put, so a reply never holds part of a field. An index outside the table adds nothing and returns
// true.
bool Append_5250_field_data(Screen5250* screen, int index, BYTE* out, int size, int* position) {
  if (index < 0 || index >= screen->field_count) return true;
  const Field5250& field = screen->fields[index];
  const bool fullForm = screen->read_type == kReadInputFields;
  const int start = Field_5250_start(screen, field);
  int dataLength = Field_5250_data_length(field);
  if (dataLength > Field_5250_span(screen, field)) dataLength = Field_5250_span(screen, field);
  BYTE* plane = screen->plane + start;

  // A minus in the sign position of a signed numeric field goes out as the
  // negative form of the last digit, which is then never an empty position.
  const bool negative = Field_5250_shift(field) == kShiftSignedNumeric && field.length >= 2 &&
                        Field_5250_span(screen, field) == field.length &&
                        plane[field.length - 1] == kMinusSign;
  int sent = dataLength;
  // A field holding A, B and two empty positions sends two bytes; a wholly empty one sends just
  // its address. The negative form keeps its full length because the sign is carried in the last
  // data position.
  if (!fullForm && !negative) {
    while (sent > 0 && plane[sent - 1] == 0) --sent;
  }
  const int header = fullForm ? 0 : 3;
  // The test is exact, since the loop below writes one byte for each plane byte.
  if (*position + header + sent > size) {
    Log5250(LOG_WARNING, "Reply too long; field %d not sent", index + 1);
    return false;
  }
  int at = *position;
  if (!fullForm) {
    out[at++] = kSetBufferAddress;
    out[at++] = static_cast<BYTE>(field.row + 1);
    out[at++] = static_cast<BYTE>(field.column + 1);
  }
  // Bytes from a shift-out through its shift-in are already in host form and go out unconverted,
  // both shift bytes included.
  bool shifted = false;
  for (int i = 0; i < sent; ++i) {
    BYTE byte = plane[i];
    if (negative && i == dataLength - 1 && !shifted) {
      // With a minus in the sign position, a last digit of 5 becomes 0x35 + 25 = 0x4E, an N; zero,
      // empty and blank become the closing brace. The host conversion comes afterwards.
      if (byte == '0' || byte == 0 || byte == kBlank) byte = kNegativeZero;
      else if (byte >= '1' && byte <= '9') byte = static_cast<BYTE>(byte + kNegativeDigitOffset);
      out[at++] = Display_to_host_5250(screen->session, byte);
      continue;
    }
    // An empty position ahead of later data is sent as a blank, and the blank is stored in the
    // plane too, so sending changes the screen's contents.
    if (!fullForm && byte == 0) plane[i] = byte = kBlank;
    if (byte == kShiftOut5250) shifted = true;
    out[at++] = shifted ? byte : Display_to_host_5250(screen->session, byte);
    if (byte == kShiftIn5250) shifted = false;
  }
  *position = at;
  return true;
}

// Takes the fields whether modified or not. They carry no addresses here, so their order and full
// lengths are what tells them apart.
void Read_5250_input_fields_reply(Screen5250* screen, BYTE aid) {
  BYTE* out = Reply_area();
  if (!out) return;
  int length = Begin_reply(screen, aid, out);
  if (Aid_5250_carries_data(screen, aid)) {
    ReplyOrder order(screen);
    for (int field = order.Next(); field >= 0; field = order.Next()) {
      // The first field that does not fit ends the walk, even if a later one would; what was
      // gathered is still sent.
      if (!Append_5250_field_data(screen, field, out, kMaxReplyData5250, &length)) break;
    }
  }
  Send_5250_data(screen, length);
}

void Send_5250_aid_only(Screen5250* screen, BYTE aid) {
  if (!screen) return;
  if (!Session_connected(screen)) {
    Log5250(LOG_WARNING, "Session not active, Key (%02Xh) Discarded for session %d", aid,
            screen->session);
    Refuse_unconnected(screen);
    return;
  }
  BYTE* out = Reply_area();
  if (!out) return;
  Send_5250_data(screen, Begin_reply(screen, aid, out));
}

void Send_5250_key_and_data(Screen5250* screen, BYTE aid) {
  if (!screen) return;
  if (!Session_connected(screen)) {
    Log5250(LOG_WARNING, "Send Key %d (%02Xh) and DATA Discarded for session %d", aid, aid,
            screen->session);
    Refuse_unconnected(screen);
    return;
  }
  // Counted after the connection test, so a refused key is not a transaction.
  Emulation_services().count_transaction(screen->session);
  if (aid == kAidEnter) Emulation_services().note_screen_changed_for_reformatter(screen->session);
  if (screen->read_type == kReadInputFields) {
    Read_5250_input_fields_reply(screen, aid);
    return;
  }
  BYTE* out = Reply_area();
  if (!out) return;
  int length = Begin_reply(screen, aid, out);
  // With no modified field on the screen the reply is just the cursor address and AID.
  if (screen->master_mdt && Aid_5250_carries_data(screen, aid)) {
    ReplyOrder order(screen);
    for (int field = order.Next(); field >= 0; field = order.Next()) {
      // Next has already moved on, so skipping an unmodified field still follows its resequence
      // number.
      if (!(screen->fields[field].ffw & kFfwModified)) continue;
      if (!Append_5250_field_data(screen, field, out, kMaxReplyData5250, &length)) break;
    }
  }
  Send_5250_data(screen, length);
  Emulation_services().rfid_field_entered(0, 0, 0);
}
