/*
 * Hands the display a session's VT/HP screen as borrowed pointers, so the planes hold only while
 * that screen keeps its buffers. Cursor reports and default colours are passed on to the emulation
 * layer.
 */
#include "client/shell/vthp_display.h"

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/unicode_text.h"
#include "client/emulation/vt_screen.h"
#include "client/emulation/vt_vendor.h"
#include "client/net/telnet_session.h"
#include "client/shell/config_decoders.h"
#include "client/runtime/session.h"

// On false nothing is written to planes, so a caller's earlier values stay.
bool Get_vthp_screen_planes(int session, VthpScreenPlanes* planes) {
  const ScreenVthp* vt = Get_vthp_screen(session);
  if (!vt || !vt->cells || !planes) return false;
  planes->cells = vt->cells;
  planes->colours = vt->colours;
  planes->combining = vt->combining;
  planes->lineSizes = vt->line_size;
  planes->rowStart = vt->row_start;
  planes->rows = Vthp_rows(vt);
  planes->columns = Vthp_columns(vt);
  planes->cursorVisible = vt->cursor_visible != 0;
  planes->hpClass = Vthp_class(vt) == 0;
  // Asked only of class 0; a VT screen reads false.
  planes->hpFormatMode = planes->hpClass && Hp_format_mode(vt);
  return true;
}

void Report_vthp_cursor_position(int session, int row, int column) {
  if (ScreenVthp* vt = Get_vthp_screen(session)) Report_cursor_position_vendor(vt, row, column);
}

BYTE Get_vthp_default_colors() {
  const TelnetSession* telnet = Get_telnet_session(g_nActiveSession);
  // Without a telnet session the lookup gets kNoTerminalType.
  return Vthp_default_colors(g_pSettings, telnet ? telnet->terminal_type_index : kNoTerminalType);
}
