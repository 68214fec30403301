// Replies the host asks for without an attention key (the Query Reply and
// the buffer replies) and the send path of every 3270 reply.
#include <cstring>
#include <initializer_list>

#include "client/emulation/codepage.h"
#include "client/emulation/ds3270_internal.h"
#include "client/net/host_send.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"

namespace {

// Buffer replies are cut into parts no larger than this.
constexpr int kBufferReplyPart = 536;
// Below this a send size leaves no room for a useful reply.
constexpr int kMinimumSendSize = 64;

// Takes the record's send_block_size, or the whole host send buffer when there is no record or the
// value is zero, negative or larger than that buffer. The floor is applied last: a block size of
// 40 becomes 64, so the capacity computed from it stays positive.
int Max_send_size(int session) {
  SessionRecord* record = Get_session_record(session);
  int size = record ? static_cast<int>(record->send_block_size) : 0;
  if (size <= 0 || size > kHostSendBufferSize) size = kHostSendBufferSize;
  return size < kMinimumSendSize ? kMinimumSendSize : size;
}

// Writes the high byte first, whatever the machine's byte order: 132 becomes 00 84. The returned
// count lets callers advance with n += Put_word(out + n, ...).
int Put_word(BYTE* out, int value) {
  out[0] = static_cast<BYTE>((value >> 8) & 0xFF);
  out[1] = static_cast<BYTE>(value & 0xFF);
  return 2;
}

// The bytes of one Query Reply; 0 for a QCODE that is not supported.
int Query_reply_bytes(int session, BYTE qcode, int monochrome, BYTE* out, const char** name) {
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(session, &rows, &columns);
  int n = 0;
  auto put = [&](std::initializer_list<BYTE> bytes) {
    for (BYTE b : bytes) out[n++] = b;
  };
  // A reply starts with its own length as a two-byte word that counts itself, then 81 and the
  // QCODE. The lengths are constants, so adding or dropping a byte means changing them too.
  // QR_USEABLE says 17h: 6 bytes, two words, 1 byte, 10 bytes and a last word make 23. That is the
  // longest reply, and the caller's array must hold it.
  switch (qcode) {
    case 0x80:
      *name = "QR_SUMM";
      // The codes after the first 80 are the replies sent for a full query, in the order of kFull
      // in Build_3270_query_reply; keep the two lists in step.
      put({0x00, 0x0B, 0x81, 0x80, 0x80, 0x86, 0x87, 0x88, 0x81, 0xA6, 0x85});
      break;
    case 0x81:
      *name = "QR_USEABLE";
      put({0x00, 0x17, 0x81, 0x81, 0x00, 0x00});
      n += Put_word(out + n, columns);
      n += Put_word(out + n, rows);
      put({0x01});
      if (monochrome) {
        put({0x00, 0x02, 0x00, 0x89, 0x00, 0x02, 0x00, 0x85, 0x09, 0x10});
      } else {
        put({0x00, 0x0A, 0x02, 0xE5, 0x00, 0x02, 0x00, 0x6F, 0x09, 0x0C});
      }
      n += Put_word(out + n, rows * columns);
      break;
    case 0x85:
      *name = "QR_CH_SETS";
      put({0x00, 0x14, 0x81, 0x85, 0x00, 0x00, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00,
           0x00, 0x00});
      n += Put_word(out + n, static_cast<int>(Get_host_character_set_id(session)));
      n += Put_word(out + n, static_cast<int>(Get_host_code_page_id(session)));
      break;
    case 0x86:
      *name = "QR_COLORS";
      put({0x00, 0x16, 0x81, 0x86, 0x00, 0x08, 0x00, 0xF4, 0xF1, 0xF1, 0xF2, 0xF2, 0xF3, 0xF3,
           0xF4, 0xF4, 0xF5, 0xF5, 0xF6, 0xF6, 0xF7, 0xF7});
      break;
    case 0x87:
      *name = "QR_HIGHLT";
      put({0x00, 0x0D, 0x81, 0x87, 0x04, 0x00, 0xF0, 0xF1, 0xF1, 0xF2, 0xF2, 0xF4, 0xF4});
      break;
    case 0x88:
      *name = "QR_RMODE";
      put({0x00, 0x05, 0x81, 0x88, 0x00});
      break;
    case 0xA6:
      *name = "QR_IMP_PAR";
      put({0x00, 0x11, 0x81, 0xA6, 0x00, 0x00, 0x0B, 0x01, 0x00});
      n += Put_word(out + n, columns);
      n += Put_word(out + n, rows);
      n += Put_word(out + n, columns);
      n += Put_word(out + n, rows);
      break;
    case 0xFF:
      *name = "QR_NULL";
      put({0x00, 0x04, 0x81, 0xFF});
      break;
    default:
      return 0;
  }
  return n;
}

}  // namespace

BYTE* Reply_buffer_3270() {
  if (!g_pHostSendBuffer) Log_3270(LOG_WARNING, "Error: no 3270 reply buffer");
  return g_pHostSendBuffer;
}

// Leaves room for the TN3270E header, so a reply filled up to this limit still fits one frame with
// its header in Send_3270_reply.
int Reply_capacity_3270(int session) { return Max_send_size(session) - kTn3270eHeaderSize; }

int Add_3270_query_reply(int session, BYTE qcode, BYTE* buffer, int* used, int capacity,
                         int monochrome) {
  // Four bytes is the shortest reply, QR_NULL.
  if (capacity - *used < 4) {
    Log_3270(LOG_WARNING, "Not enough space to build QR");
    return 0;
  }
  // The reply is built aside first, so one that does not fit leaves buffer and *used untouched and
  // a shorter one can still follow.
  BYTE reply[32];
  const char* name = "";
  int length = Query_reply_bytes(session, qcode, monochrome, reply, &name);
  if (length == 0) {
    Log_3270(LOG_WARNING, "Error: Tried to add unsupported qcode %d", static_cast<int>(qcode));
    return 0;
  }
  if (*used + length > capacity) {
    Log_3270(LOG_WARNING, "Not enough room for %s", name);
    return 0;
  }
  memcpy(buffer + *used, reply, static_cast<size_t>(length));
  *used += length;
  return 1;
}

void Build_3270_query_reply(int session, const BYTE* qcodes, int count) {
  Session3270* s = Get_3270_session(session);
  BYTE* buffer = Reply_buffer_3270();
  if (!s || !buffer) return;
  Log_3270(LOG_VERBOSE, "Building a Query Reply packet.");
  if (qcodes) Record_3270_feature(FEATURE3270_QUERY_LIST);
  int capacity = Reply_capacity_3270(session);
  int monochrome = s->model == k3270Model3278 || s->model == k3270Model3278E;
  int used = 0;
  buffer[used++] = k3270AidStructuredField;
  if (!qcodes) {
    static const BYTE kFull[] = {0x80, 0x86, 0x87, 0x88, 0x81, 0xA6, 0x85};
    for (BYTE qcode : kFull) Add_3270_query_reply(session, qcode, buffer, &used, capacity, monochrome);
  } else {
    // Unsupported codes and replies that do not fit add nothing. If the list yields no reply, as
    // an empty one does, the host still gets an answer in the form of QR_NULL.
    int added = 0;
    for (int i = 0; i < count; ++i) {
      added += Add_3270_query_reply(session, qcodes[i], buffer, &used, capacity, monochrome);
    }
    if (!added) Add_3270_query_reply(session, 0xFF, buffer, &used, capacity, monochrome);
  }
  Send_3270_reply(session, 1, buffer, used);
}

void Send_3270_display_buffer(int session, int mode) {
  Session3270* s = Get_3270_session(session);
  BYTE* buffer = Reply_buffer_3270();
  if (!s || !buffer) return;
  Log_3270(LOG_VERBOSE, "    Sending display buffer to the host.");
  int size = Buffer_size_3270(session);
  int limit = Reply_capacity_3270(session);
  if (limit > kBufferReplyPart) limit = kBufferReplyPart;
  int used = 0;
  // The first part opens with the AID and the cursor address; later parts of the same record go
  // straight on with cell data.
  buffer[used++] = k3270AidNone;
  used += Put_address_3270(buffer + used, s->cursor_address);
  // Starting at -1 lets cell 0 go out without an SBA. With cells 0, 1 and 5 to send, an SBA
  // precedes 5 alone. The value outlives a flush, so a run cut by a part boundary needs no new
  // address.
  int last = -1;
  for (int a = 0; a < size; ++a) {
    // Mode 0 sends null cells too; other modes leave them out, and the SBA below bridges the gaps.
    if (mode != 0 && s->chars[a] == 0) continue;
    // Ten bytes cover the largest step of this loop, an SBA with its address plus an SF with its
    // attribute, so no order is split between parts.
    if (used + 10 > limit) {
      Send_3270_reply(session, 0, buffer, used);
      used = 0;
    }
    if (a != last + 1) {
      buffer[used++] = k3270OrderSba;
      used += Put_address_3270(buffer + used, a);
    }
    if (Is_attribute_3270(s, a)) {
      buffer[used++] = k3270OrderSf;
      buffer[used++] = s->chars[a];
    } else {
      buffer[used++] = s->a2e[s->chars[a]];
    }
    last = a;
  }
  Send_3270_reply(session, 1, buffer, used);
}

void Send_3270_reply(int session, int endOfRecord, const BYTE* data, int length) {
  Session3270* s = Get_3270_session(session);
  if (!s || length < 0 || (length > 0 && !data)) return;
  TelnetSession* telnet = Get_telnet_session(session);
  // One header opens a record. The part that ends a record makes the header due again, so the
  // parts in between go out bare.
  if (telnet && telnet->tn3270e_mode && s->outbound_header_due) {
    static const BYTE kHeader[kTn3270eHeaderSize] = {kTn3270eData3270, 0, 0, 0, 0};
    static BYTE frame[kHostSendBufferSize + kTn3270eHeaderSize];
    if (length + kTn3270eHeaderSize <= Max_send_size(session) &&
        length + kTn3270eHeaderSize <= static_cast<int>(sizeof frame)) {
      memcpy(frame, kHeader, sizeof kHeader);
      if (length) memmove(frame + kTn3270eHeaderSize, data, static_cast<size_t>(length));
      Send_host_data(session, endOfRecord, frame, length + kTn3270eHeaderSize);
    } else {
      // Too long for one frame: the header goes ahead by itself, without end of record, and the
      // data continues the same record.
      Send_host_data(session, 0, kHeader, kTn3270eHeaderSize);
      Send_host_data(session, endOfRecord, data, length);
    }
  } else {
    Send_host_data(session, endOfRecord, data, length);
  }
  s->outbound_header_due = endOfRecord ? 1 : 0;
  if (endOfRecord) Get_3270_extra(session)->reply_sent = 1;
}
