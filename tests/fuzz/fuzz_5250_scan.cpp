// Fuzz target of scan input: host bytes build a 5250 screen whose texts
// around the fields are read as per-field scan settings, settings texts of
// the input are parsed into the slots and changed through the script
// accessors, then the rest of the bytes are scans of the types they name,
// entered into the screen, and finally handed to the scan entry whole
// with an identifier of their own. Nothing may crash or touch memory
// outside its buffers, and the cursor must stay inside the screen.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/config/terminal_config.h"
#include "client/display/scan_data_entry.h"
#include "client/emulation/field_scan_ids.h"
#include "client/emulation/scan5250_entry.h"
#include "client/runtime/key_queue.h"
#include "tests/fuzz/session_5250.h"

namespace {

void Check(const Screen5250* screen) {
  if (screen->cursor_row >= Get_5250_rows(screen) || screen->cursor_column >= Get_5250_columns(screen) ||
      screen->field_count > kMaxFields5250)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up_5250_session_0();
  if (!ready || size < 3 || size > 1 << 16) return 0;
  const uint8_t choice = data[0];
  g_pSettings->FieldDataIdsEnabled = (choice & 1) ? 0 : 1;
  g_pSettings->ScanFieldSetting24 = (choice >> 1) & 1;
  g_pSettings->ScanFieldSetting25 = static_cast<BYTE>((choice >> 2) & 3);
  g_pSettings->ScanFieldSetting209 = (choice >> 4) & 1;
  g_pSettings->ScanPrefixEnabled = (choice >> 5) & 1;
  // Enter after every scan: the scanner's 500 ms wait never comes.
  g_pSettings->auto_enter_5250 = 1;
  g_pSettings->ScanDataSetting55 = (choice >> 6) ? 500 : 0;
  const int length = static_cast<int>(size) - 3;
  const int hostBytes = length * data[1] / 256;
  const int textBytes = (length - hostBytes) * data[2] / 256;
  const uint8_t* host = data + 3;
  const uint8_t* texts = host + hostBytes;
  const uint8_t* scans = texts + textBytes;
  const int scanBytes = length - hostBytes - textBytes;

  Reset_5250_session(0);
  Handle_dspt_parcel(0, host, hostBytes);
  Screen5250* screen = Get_5250_screen(0);
  Check(screen);
  Refresh_5250_field_ids(0);

  // Settings texts: "\n" ends one; its first byte picks the field and
  // whether it is parsed or set through an accessor.
  const std::string text(reinterpret_cast<const char*>(texts), static_cast<size_t>(textBytes));
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) {
      const int index = static_cast<uint8_t>(text[at]) % (kFieldScanSlots + 2) - 1;
      const std::string piece = text.substr(at + 1, end - at - 1);
      char out[32];
      switch (static_cast<uint8_t>(text[at]) >> 6) {
        case 0: Parse_5250_field_scan_text(index, piece.data(), static_cast<int>(piece.size())); break;
        case 1: Set_5250_field_data_id(0, index, piece.c_str()); break;
        case 2: Set_5250_field_symbology_id(0, index, piece.c_str(), static_cast<int>(piece.size() & 1)); break;
        default: Set_5250_field_scan_prefix(0, index, piece.c_str()); break;
      }
      for (int n = -1; n < 4; ++n) {
        Get_5250_field_data_id(0, index, n, out, sizeof out);
        Get_5250_field_symbology_id(0, index, n, out, sizeof out);
      }
      Get_5250_field_id_and_or(0, index);
    }
    at = end + 1;
  }

  // Scans: a type byte, a length byte, then that many bytes.
  for (int i = 0; i + 2 <= scanBytes;) {
    const int type = scans[i];
    const int count = std::min<int>(scans[i + 1], scanBytes - i - 2);
    Process_5250_scan_data(scans + i + 2, count, type);
    Check(screen);
    i += 2 + count;
  }
  Handle_scan_data(reinterpret_cast<const char*>(scans), scanBytes, choice);
  Reset_key_queue();
  Clear_5250_field_ids();
  Clear_5250_field_scan_prefixes();
  return 0;
}
