// The visible window of the screen view over the active session's host
// screen, the view's cursor, and one character drawn at it.
#include "client/shell/session_emulation.h"
#include "client/shell/view_window.h"

#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/screen_view.h"
#include "client/shell/app.h"
#include "client/shell/screen_geometry.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"

namespace {

struct Cursor {
  int row;
  int column;
};

Cursor Host_cursor() {
  BYTE row = 0;
  BYTE column = 0;
  Get_session_cursor(g_nActiveSession, &row, &column);
  return {row, column};
}

}  // namespace

// Without a view the whole host screen of the active session counts as
// visible.
void Get_screen_window(int* originColumn, int* originRow, int* visibleColumns, int* visibleRows) {
  const CScreenView* view = g_pActiveView;
  if (originColumn) *originColumn = view ? view->GetOriginColumn() : 0;
  if (originRow) *originRow = view ? view->GetOriginRow() : 0;
  if (visibleColumns)
    *visibleColumns = view ? view->GetVisibleColumns() : Get_screen_columns(g_nActiveSession);
  if (visibleRows) *visibleRows = view ? view->GetVisibleRows() : Get_screen_rows(g_nActiveSession);
}

int Cursor_in_visible_window() {
  int left = 0;
  int top = 0;
  int columns = 0;
  int rows = 0;
  Get_screen_window(&left, &top, &columns, &rows);
  const Cursor cursor = Host_cursor();
  return cursor.row >= top && cursor.row < top + rows && cursor.column >= left &&
                 cursor.column < left + columns
             ? 1
             : 0;
}

int Cursor_needs_panning() {
  const TerminalConfig& settings = *g_pSettings;
  if (settings.FixedOriginOption || settings.PanSetting85 == 3) return 0;
  int left = 0;
  int columns = 0;
  Get_screen_window(&left, nullptr, &columns, nullptr);
  const Cursor cursor = Host_cursor();
  if (settings.PanSetting85 == 1 && cursor.column < columns) {
    if (left == 0) return 0;
    if (g_pActiveView) g_pActiveView->SetOrigin(g_pActiveView->GetOriginRow(), 0);
    return 1;
  }
  if (left > cursor.column - settings.PanMarginLeft) return 1;
  return (left + columns) % 256 <= (cursor.column + settings.PanMarginRight) % 256 ? 1 : 0;
}

void Show_cursor() {
  if (g_pActiveView) g_pActiveView->ShowCursor();
}

void Hide_cursor() {
  if (g_pActiveView) g_pActiveView->HideCursor();
}

void Write_char_with_attribute(WCHAR character, WORD attribute) {
  CScreenView* view = g_pActiveView;
  if (!view) return;
  if (!g_pActiveEmulator) {
    view->PutHostChar(character, 0);
    return;
  }
  const WCHAR shown =
      character < 0x100 ? g_pActiveEmulator->ToDisplayChar(static_cast<BYTE>(character)) : character;
  view->PutHostChar(shown, g_pActiveEmulator->MapAttribute(static_cast<BYTE>(attribute & 0xFF),
                                                           static_cast<BYTE>(attribute >> 8)));
}

namespace {

int g_viewResizes = 0;

// The view takes the session's size and its font is computed again; 1 when
// it was resized.
int Resize_view(CScreenView* view, int session, int force) {
  if (!view || session != g_nActiveSession) return 0;
  const int rows = Get_screen_rows(session);
  const int columns = Get_screen_columns(session);
  if (!force && rows == view->GetRows() && columns == view->GetColumns()) return 0;
  ++g_viewResizes;
  view->ResizePlanes(static_cast<WORD>(rows), static_cast<WORD>(columns));
  view->SetFontSize(view->GetFontSize());
  return 1;
}

}  // namespace

int View_resize_count() { return g_viewResizes; }

// A view without the application object (the display's own tests) follows
// the session as well.
int Resize_for_session(int session) {
  return g_pApp ? g_pApp->ResizeForSession(session) : Resize_view(g_pActiveView, session, 0);
}

int CSablirox::ResizeForSession(int session) { return session == g_nActiveSession ? ResizeScreen(session, 0) : 0; }

// The windows are laid out again for a new size.
int CSablirox::ResizeScreen(int session, int force) {
  if (!Resize_view(m_pView, session, force)) return 0;
  LayoutWindows(0);
  return 1;
}
