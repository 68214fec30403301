// Fuzz target of the VT parser: arbitrary host bytes into a VT session of
// a class and settings the first byte chooses, fed whole and then in
// blocks, with keys and scans sent in between. Nothing may crash, hang or
// touch memory outside its buffers, and the cursor, margins and held bytes
// must stay inside their bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/session_vt.h"

namespace {

void Check(const ScreenVthp* record) {
  if (!record) abort();
  int rows = Vthp_rows(record);
  int columns = Vthp_columns(record);
  if (record->cursor_row >= rows || record->cursor_column > columns ||
      record->top_margin > record->bottom_margin || record->bottom_margin >= rows ||
      record->held_length > kVthpMaxHeldSequence || record->gl > 3 || record->gr > 3 ||
      record->locked_gl > 3 || (columns != 80 && columns != 132)) {
    abort();
  }
}

ScreenVthp* Start(uint8_t choice) {
  return Restart_vt_session_0(choice, [choice] {
    g_VthpConfig.settings.local_echo = (choice >> 3) & 1;
    g_VthpConfig.settings.private_use_enabled = (choice >> 4) & 1;
    g_VthpConfig.settings.field_delimiter_mode = (choice >> 5) & 1;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up_vt_layer();
  if (!ready || size < 1 || size > 1 << 16) return 0;
  const uint8_t choice = data[0];
  const int length = static_cast<int>(size);

  Check(Start(choice));
  Feed_vt_session_0(data, length);
  Check(Get_vthp_screen(0));

  // The same bytes in blocks, with typed data and a scan between them.
  ScreenVthp* record = Start(choice);
  const int step = size > 1 ? data[1] % 37 + 1 : 1;
  for (int at = 0; at < length; at += step) {
    Feed_vt_session_0(data + at, length - at < step ? length - at : step);
    Check(record);
    if ((at / step) % 7 == 3) Vt_send_typed_data(record, data + at, length - at < 8 ? length - at : 8);
  }
  BYTE scan[64 + kVtScanAffixRoom] = "12345";
  Process_vthp_scan_data(scan, sizeof scan, data[0] % 60, 5);
  Check(record);
  return 0;
}
