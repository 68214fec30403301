#include "client/shell/view_window.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "The screen view"); }

}  // namespace

// Without a view the whole 24 x 80 screen counts as visible.
void Get_screen_window(int* originColumn, int* originRow, int* visibleColumns, int* visibleRows) {
  Warn_once();
  if (originColumn) *originColumn = 0;
  if (originRow) *originRow = 0;
  if (visibleColumns) *visibleColumns = 80;
  if (visibleRows) *visibleRows = 24;
}

int Cursor_in_visible_window() {
  Warn_once();
  return 1;
}

int Cursor_needs_panning() {
  Warn_once();
  return 0;
}

void Show_cursor() { Warn_once(); }

void Hide_cursor() { Warn_once(); }

void Write_char_with_attribute(WCHAR character, WORD attribute) { Warn_once(); }

void Resize_for_session(int session) { Warn_once(); }
