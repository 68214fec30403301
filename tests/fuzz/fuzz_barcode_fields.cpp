// Fuzz target of scanned bar codes entering host fields: host bytes build
// a 5250 or 3270 screen (fields of any kind), then scans of any length and
// content are entered as the scanner path enters them (the field's rules,
// Input Device ID fields, automatic Enter and Field Exit). Nothing may
// crash or touch memory outside its buffers, and the cursor, the field
// index and every address must stay on the screen.
//
// Input: a flag byte (bit 0: 3270, else 5250), the symbology, the host
// bytes' count (two bytes, high first), the host bytes (for 3270 each
// IAC EOR ends a record), then scans, each a length byte and its bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/emulation/session3270.h"
#include "client/shell/scan_path.h"
#include "client/runtime/sounds.h"
#include "tests/fuzz/session_5250.h"

namespace {

constexpr int k3270Session = 1;

bool Set_up_sessions() {
  if (!Set_up_5250_session_0()) return false;
  // The half-second pause after a scanned field ends would make every
  // input take that long.
  Set_pause_for_test([](DWORD) {});
  TelnetSession* telnet = Get_telnet_session(k3270Session);
  telnet->terminal_type_index = 13;
  Session_select_code_page_pair(k3270Session, 0, 0, 13);
  if (!Setup_3270_session(k3270Session)) return false;
  SessionRecord* record = Get_session_record(k3270Session);
  record->connect_state = kConnectStateConnected;
  record->send_block_size = 1024;
  record->type = EMULATION_3270;
  g_pSettings->input_device_id_fields = 1;
  return true;
}

void Check_3270() {
  const Session3270* s = Get_3270_session(k3270Session);
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(k3270Session, &rows, &columns);
  const int size = rows * columns;
  if (size > k3270PlaneSize || s->write_address >= size || s->cursor_address >= size) abort();
}

void Feed_3270(const uint8_t* data, size_t size) {
  std::vector<BYTE> record;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xEF) {
      Process_3270_data(k3270Session, record.data(), static_cast<int>(record.size()), 1, 0, 1);
      record.clear();
      ++i;
    } else {
      record.push_back(data[i]);
    }
  }
  if (!record.empty()) Process_3270_data(k3270Session, record.data(), static_cast<int>(record.size()), 1, 0, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up_sessions();
  if (!ready || size < 4 || size > 1 << 16) return 0;
  const bool is3270 = data[0] & 1;
  const BYTE symbology = data[1];
  size_t hostBytes = static_cast<size_t>(data[2]) << 8 | data[3];
  if (hostBytes > size - 4) hostBytes = size - 4;
  const uint8_t* host = data + 4;

  if (is3270) {
    g_nActiveSession = k3270Session;
    Feed_3270(host, hostBytes);
    Check_3270();
  } else {
    g_nActiveSession = 0;
    Reset_5250_session(0);
    Handle_dspt_parcel(0, host, static_cast<int>(hostBytes));
    Check_5250_cursor_field(Get_5250_screen(0));
  }
  for (size_t at = 4 + hostBytes; at < size;) {
    size_t length = data[at++];
    if (length > size - at) length = size - at;
    // The scanner path's buffer holds the label and room for a suffix.
    std::vector<BYTE> scan(data + at, data + at + length);
    scan.resize(length + 64, 0);
    at += length;
    if (!length) continue;
    Get_session_record(g_nActiveSession)->response_pending = 0;
    if (!is3270) Get_5250_passthrough(0)->invite_pending = 1;
    Process_scanned_data(scan.data(), static_cast<int>(scan.size()), static_cast<int>(length), symbology);
    if (is3270) {
      Check_3270();
    } else {
      Check_5250_cursor_field(Get_5250_screen(0));
    }
  }
  g_nActiveSession = 0;
  return 0;
}
