/*
 * Copies the host cursor to the view, for the active session only and only while drawing is
 * allowed.
 */
#include "client/runtime/view_cursor.h"

#include "client/runtime/runtime_services.h"
#include "client/runtime/session.h"

void Sync_view_cursor(int session) {
  if (!g_bDisplayOn || session != g_nActiveSession) return;
  BYTE row = 0;
  BYTE column = 0;
  Runtime_services().get_session_cursor(session, &row, &column);
  Runtime_services().set_view_cursor(row, column);
}
