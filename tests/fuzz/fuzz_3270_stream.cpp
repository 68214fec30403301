// Fuzz target of the 3270 data stream: arbitrary host records into a
// connected 3270 session, whole and in blocks, then the keys and replies
// that work on what they left. Nothing may crash, hang or touch memory
// outside its buffers, and every address must stay on the screen.
//
// Input: a flag byte (bit 0 TN3270E, bit 1 a model 5 terminal, bits 2-7 the
// block size), then host bytes; each IAC EOR (FF EF) ends a record.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "client/emulation/codepage.h"
#include "client/emulation/session3270.h"
#include "client/net/host_send.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"

namespace {

void Discard_reply(void*, int, int, const BYTE*, int) {}

bool Set_up_runtime() {
  Reset_session_runtime();
  Alloc_session_records();
  g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
  Set_host_data_sink(Discard_reply, nullptr);
  if (SessionRecord* record = Get_session_record(0)) {
    record->connect_state = kConnectStateConnected;
    record->send_block_size = 1024;
  }
  return g_pHostSendBuffer != nullptr;
}

void Start_session(bool tn3270e, bool model5) {
  Shutdown_3270_session(0);
  TelnetSession* telnet = Get_telnet_session(0);
  telnet->terminal_type_index = model5 ? 11 : 13;
  telnet->tn3270e_mode = tn3270e ? 1 : 0;
  Session_select_code_page_pair(0, 0, 0, telnet->terminal_type_index);
  if (!Setup_3270_session(0)) abort();
}

void Check() {
  Session3270* s = Get_3270_session(0);
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(0, &rows, &columns);
  int size = rows * columns;
  if (size > k3270PlaneSize || s->write_address >= size || s->cursor_address >= size ||
      s->home_address >= size || s->parse_state > 2 || s->held_count > k3270MaxStructuredField + 8)
    abort();
}

// Records of the input, cut at IAC EOR.
std::vector<std::vector<BYTE>> Records(const uint8_t* data, size_t size) {
  std::vector<std::vector<BYTE>> records(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xEF) {
      records.emplace_back();
      ++i;
    } else {
      records.back().push_back(data[i]);
    }
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up_runtime();
  if (!ready || size < 1 || size > 1 << 16) return 0;
  const bool tn3270e = data[0] & 1;
  const bool model5 = data[0] & 2;
  const int step = (data[0] >> 2) + 1;
  std::vector<std::vector<BYTE>> records = Records(data + 1, size - 1);

  Start_session(tn3270e, model5);
  for (const auto& record : records) {
    Process_3270_data(0, record.data(), static_cast<int>(record.size()), 1, 0, 1);
    Check();
  }

  // The same records in blocks, the last block of each ending it.
  Start_session(tn3270e, model5);
  for (const auto& record : records) {
    const int length = static_cast<int>(record.size());
    if (length == 0) Process_3270_data(0, record.data(), 0, 1, 0, 1);
    for (int at = 0; at < length; at += step) {
      int piece = length - at < step ? length - at : step;
      Process_3270_data(0, record.data() + at, piece, at + piece >= length, 0, 1);
      Check();
    }
  }

  // Operator work on whatever the host left.
  Session3270* s = Get_3270_session(0);
  s->state_flags &= static_cast<WORD>(~(k3270SystemLock | k3270InputInhibit));
  static const WORD kKeys[] = {KEY3270_TAB,    'A',          KEY3270_INSERT, 'B',
                               KEY3270_DELETE, KEY3270_DUP,  KEY3270_NEWLINE, KEY3270_BACKTAB,
                               KEY3270_ERASE_EOF, KEY3270_LEFT, KEY3270_HOME,  KEY3270_ENTER};
  for (WORD key : kKeys) {
    Process_3270_key(0, key, 1);
    Check();
  }
  Set_3270_insert_mode(0);
  Send_3270_display_buffer(0, 0);
  Send_3270_display_buffer(0, 1);
  int row = 0;
  int column = 0;
  int length = 0;
  WORD pair = 0;
  for (int n = 0; n < 4 && Get_3270_field_info(0, n, &row, &column, &length, &pair); ++n) {
    Put_3270_field_text(0, n, "FUZZ");
    Erase_3270_field_at(0, row, column, 1);
    Check();
  }
  return 0;
}
