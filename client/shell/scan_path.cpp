// Until scanned configuration commands and the data-identifier option are
// built, scanned data goes straight to the active session's emulation.
#include "client/shell/scan_path.h"

#include "client/emulation/scan5250_entry.h"
#include "client/emulation/session3270.h"
#include "client/emulation/vt_output.h"
#include "client/shell/idle.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

void Process_scanned_data(BYTE* data, int size, int length, BYTE symbology) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_SCANNER, "Scanned configuration commands");
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  if (!record || !data || length <= 0) return;
  if (g_bPanMode) Redraw_cursor_window();
  if (Is_5250_emulation(record->type)) {
    Process_5250_scan_data(data, length, symbology);
  } else if (record->type == EMULATION_3270) {
    Process_3270_scan_data(data, length, symbology);
  } else if (record->type == EMULATION_VTHP) {
    Process_vthp_scan_data(data, size, symbology, length);
  }
}

bool Find_scan_handler(WORD key, const ScanHandlerValue** record) {
  if (!g_pSettings) return false;
  for (const ScanHandlerValue* value = g_pSettings->ScanHandlerValueList; value; value = value->next) {
    if (value->key == key) {
      if (record) *record = value;
      return true;
    }
  }
  return false;
}
