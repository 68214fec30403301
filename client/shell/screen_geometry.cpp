/*
 * Finds the rows and columns of a session's host screen from the emulation that runs in it. 5250
 * and 3270 sessions are asked for their own size; the rest take the configured row count and,
 * unless a VTHP screen gives its own width, 80 columns. A session number out of range still gets a
 * usable size.
 */
#include "client/shell/screen_geometry.h"

#include "client/config/terminal_config.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/vt_screen.h"
#include "client/runtime/session.h"

namespace {

constexpr int kNormalRows = 24;
constexpr int kNormalColumns = 80;

int Configured_vthp_rows(bool capped) {
  // A configured count of 0 means 24 rows.
  int rows = g_pSettings->ScreenRows ? g_pSettings->ScreenRows : kNormalRows;
  return capped && rows > kVthpMaxRows ? kVthpMaxRows : rows;
}

// Rows (or columns) of a 3270 session's screen.
int Screen_3270_size(int session, bool rows) {
  // These start values stand if the call below leaves them unchanged.
  int rowCount = kNormalRows;
  int columnCount = kNormalColumns;
  Get_3270_screen_size(session, &rowCount, &columnCount);
  return rows ? rowCount : columnCount;
}

DWORD Type_of(int session) {
  const SessionRecord* record = Get_session_record(session);
  return record ? record->type : EMULATION_NONE;
}

}  // namespace

int Get_screen_rows(int session) {
  // The range is tested before the session is looked up; here the configured rows are not capped.
  if (session < 0 || session >= kMaxSessions) return Configured_vthp_rows(false);
  const DWORD type = Type_of(session);
  if (Is_5250_emulation(type)) return Get_5250_screen_rows(session);
  if (type == EMULATION_3270) return Screen_3270_size(session, true);
  return Configured_vthp_rows(true);
}

int Get_screen_columns(int session) {
  if (session < 0 || session >= kMaxSessions) return kNormalColumns;
  const DWORD type = Type_of(session);
  if (Is_5250_emulation(type)) return Get_5250_screen_columns(session);
  if (type == EMULATION_3270) return Screen_3270_size(session, false);
  if (type == EMULATION_VTHP) {
    // Without a VTHP screen record the normal width below applies.
    if (const ScreenVthp* record = Get_vthp_screen(session)) return Vthp_columns(record);
  }
  return kNormalColumns;
}
