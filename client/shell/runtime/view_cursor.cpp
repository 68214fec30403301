/*
 * Copies a session's cursor to the view, only for the active session and while the display is on.
 */
#include "client/shell/runtime/view_cursor.h"

#include "client/shell/runtime/session.h"
#include "client/shell/view_access.h"

void Sync_view_cursor(int session) {
  if (!g_bDisplayOn || session != g_nActiveSession) return;
  BYTE row = 0;
  BYTE column = 0;
  Get_session_cursor(session, &row, &column);
  Set_view_cursor(row, column);
}
