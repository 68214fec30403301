// The active view's cells for the text display.
#include "client/display/terminal_cells.h"

#include <algorithm>
#include <utility>

#include "client/display/display_services.h"
#include "client/display/screen_view.h"
#include "client/runtime/active_state.h"
#include "client/runtime/message_line_state.h"
#include "client/runtime/startup_state.h"
#include "platform/gdi/gdi_draw.h"

namespace {

constexpr UINT kCellRefreshMs = 100;
// Showings asked for by Terminal_cells_changed: a few at once (a key's
// pass and its echo's come within milliseconds), then one each so many
// milliseconds.
constexpr int kCellShowingBurst = 3;
constexpr DWORD kCellPaceMs = 10;
// The screen the start-up picture is centred on before a view has a size.
constexpr int kSplashRows = 24;
constexpr int kSplashColumns = 80;

// The main thread's own: whether its refresh timer runs.
bool g_bRefreshTimerSet = false;

void CALLBACK Refresh_cells(HWND, UINT, UINT_PTR, DWORD) { qx::display::RefreshCells(); }

// Terminal_cells_changed's: when the cells were last shown, the showings
// it may give at once now and when they were last counted, and the timer
// of a showing owed.
DWORD g_dwCellsShownTick = 0;
int g_nShowingsLeft = kCellShowingBurst;
DWORD g_dwShowingsCounted = 0;
UINT_PTR g_uOwedShowingTimer = 0;

// The showings the time since they were last counted gives back.
void Count_showings(DWORD now) {
  const DWORD back = (now - g_dwShowingsCounted) / kCellPaceMs;
  if (back == 0) return;
  g_nShowingsLeft = static_cast<int>(std::min<DWORD>(kCellShowingBurst, g_nShowingsLeft + back));
  g_dwShowingsCounted = g_nShowingsLeft == kCellShowingBurst ? now : g_dwShowingsCounted + back * kCellPaceMs;
}

void Show_changed_cells() {
  if (g_uOwedShowingTimer) KillTimer(nullptr, g_uOwedShowingTimer);
  g_uOwedShowingTimer = 0;
  g_dwCellsShownTick = GetTickCount();
  qx::display::RefreshCells();
}

void CALLBACK Show_owed_cells(HWND, UINT, UINT_PTR, DWORD) {
  Count_showings(GetTickCount());
  if (g_nShowingsLeft > 0) --g_nShowingsLeft;
  Show_changed_cells();
}

bool Read_active_view_cells(qx::display::TextScreen& screen, void*) {
  // Everything the view holds belongs to the main thread.
  HWND mainWindow = g_hMainWnd.load();
  if (!mainWindow || GetWindowThreadProcessId(mainWindow, nullptr) != GetCurrentThreadId()) return false;
  if (!g_bRefreshTimerSet) g_bRefreshTimerSet = SetTimer(nullptr, 0, kCellRefreshMs, &Refresh_cells) != 0;
  if (HBITMAP splash = nullptr; Display_services().splash_shown(&splash)) {
    const int rows = g_pActiveView && g_pActiveView->GetRows() > 0 ? g_pActiveView->GetRows() : kSplashRows;
    const int columns = g_pActiveView && g_pActiveView->GetColumns() > 0 ? g_pActiveView->GetColumns() : kSplashColumns;
    if (Splash_cells(splash, rows, columns, screen)) return true;
  }
  return g_pActiveView && Terminal_cells_of(*g_pActiveView, screen);
}

char32_t Character_of(WORD character, DisplayAttribute attribute, uint16_t& flags) {
  if (attribute & kAttrMasked) return U'*';
  if (character == kCellWideSecond) {
    flags |= qx::display::kCellContinuation;
    return U' ';
  }
  if (Is_cell_marker(character) || (attribute & (kAttrNonDisplay | kAttrConcealed))) return U' ';
  return character;
}

}  // namespace

void Terminal_cells_changed() {
  if (Terminal_cells_showing_owed()) return;
  const DWORD now = GetTickCount();
  Count_showings(now);
  if (g_nShowingsLeft > 0) {
    --g_nShowingsLeft;
    Show_changed_cells();
    return;
  }
  const DWORD waited = now - g_dwShowingsCounted;
  g_uOwedShowingTimer = SetTimer(nullptr, 0, waited < kCellPaceMs ? kCellPaceMs - waited : 1, &Show_owed_cells);
  if (!g_uOwedShowingTimer) Show_changed_cells();
}

// A timer lost (its queue ended) owes nothing: the next change is shown.
bool Terminal_cells_showing_owed() {
  return g_uOwedShowingTimer != 0 && GetTickCount() - g_dwCellsShownTick < kCellRefreshMs;
}

std::u16string Message_as_one_text(const WCHAR* text) {
  std::u16string joined;
  if (!text) return joined;
  const std::u16string box(text);
  bool lineFull = false;
  for (size_t start = 0; start < box.size(); start += kMessageLineWidth) {
    std::u16string line;
    for (char16_t character : box.substr(start, kMessageLineWidth))
      if (character != kCellWideSecond) line += character;
    const bool full = box.size() - start >= size_t(kMessageLineWidth) && box[start + kMessageLineWidth - 1] != u' ';
    const size_t first = line.find_first_not_of(u' ');
    if (first == std::u16string::npos) {
      lineFull = false;
      continue;
    }
    // A line the text filled goes on in the next one without a break (a
    // host's row cut in lines); lines that end before their width are
    // parts of the text of their own.
    if (!joined.empty() && !(lineFull && first == 0)) joined += u' ';
    joined += line.substr(first, line.find_last_not_of(u' ') + 1 - first);
    lineFull = full;
  }
  return joined;
}

bool Terminal_cells_of(CScreenView& view, qx::display::TextScreen& screen) {
  view.SelectReformattedPlanes();
  const int rows = view.GetRows(), columns = view.GetColumns();
  if (rows <= 0 || columns <= 0) {
    view.RestoreHostPlanes();
    return false;
  }
  const COLORREF* palette = view.GetPalette() ? view.GetPalette() : g_aDefaultPalette;
  screen.Resize(rows, columns);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const DisplayAttribute attribute = view.AttributeAt(row, column);
      qx::display::TextCell& cell = screen.At(row, column);
      cell.foreground = qx::gdi::PixelOf(palette[Foreground_index(attribute)]);
      cell.background = qx::gdi::PixelOf(palette[Background_index(attribute)]);
      if (attribute & kAttrReverse) std::swap(cell.foreground, cell.background);
      cell.flags = 0;
      if (attribute & kAttrBold) cell.flags |= qx::display::kCellBold;
      if (attribute & kAttrUnderline) cell.flags |= qx::display::kCellUnderline;
      if (attribute & kAttrBlink) cell.flags |= qx::display::kCellBlink;
      if (attribute & kAttrItalic) cell.flags |= qx::display::kCellItalic;
      cell.character = Character_of(view.CharAt(row, column), attribute, cell.flags);
    }
  }
  screen.cursorRow = view.GetCursorRow();
  screen.cursorColumn = view.GetCursorColumn();
  screen.cursorVisible = view.CursorShown() && view.CursorEnabled() && view.IsValidCell(screen.cursorRow, screen.cursorColumn);
  // The message box's lines of the device's width read as one text on the
  // terminal's one status line.
  screen.message = Message_as_one_text(view.GetMessageText());
  screen.messageRepeatsRow = screen.message.empty() ? -1 : g_MessageLines.hostMessageRow;
  screen.messageRepeatsFrom = 0;
  if (screen.messageRepeatsRow >= 0 && g_MessageLines.statusLineLeads) {
    const std::u16string box(view.GetMessageText());
    screen.messageRepeatsFrom = int(Message_as_one_text(box.substr(0, kMessageLineWidth).c_str()).size());
  }
  // A click on a cell goes where a tap on it would.
  RECT first{}, next{};
  view.GetCellRect(&first, 0, 0, 1);
  view.GetCellRect(&next, 1, 1, 1);
  screen.cellWindow = view.GetWindow();
  screen.cellOrigin = POINT{first.left, first.top};
  screen.cellStep = SIZE{next.left - first.left, next.top - first.top};
  view.RestoreHostPlanes();
  return true;
}

bool Splash_cells(HBITMAP splash, int rows, int columns, qx::display::TextScreen& screen) {
  qx::gdi::Image picture;
  if (!splash || rows <= 0 || columns <= 0 || !qx::gdi::CaptureBitmap(splash, picture) || picture.width <= 0 ||
      picture.height <= 0)
    return false;
  // Pixels per cell column (and per half row): the picture takes at most
  // half the columns and half the rows.
  int step = 1;
  while (picture.width / step > columns / 2 || picture.height / step > rows) ++step;
  const int pictureColumns = picture.width / step, pictureRows = (picture.height / step + 1) / 2;
  const uint32_t paper = picture.At(0, picture.height - 1);
  screen.Resize(rows, columns);
  for (qx::display::TextCell& cell : screen.cells) cell = {U' ', paper, paper, 0};
  const int top = (rows - pictureRows) / 2, left = (columns - pictureColumns) / 2;
  for (int row = 0; row < pictureRows; ++row) {
    for (int column = 0; column < pictureColumns; ++column) {
      const int x = column * step + step / 2;
      const int upper = std::min(2 * row * step + step / 2, picture.height - 1);
      const int lower = std::min((2 * row + 1) * step + step / 2, picture.height - 1);
      qx::display::TextCell& cell = screen.At(top + row, left + column);
      cell.character = U'\u2580';
      cell.foreground = picture.At(x, upper);
      cell.background = (2 * row + 1) * step < picture.height ? picture.At(x, lower) : paper;
    }
  }
  screen.cursorVisible = false;
  screen.message.clear();
  return true;
}

void Register_terminal_cell_source() { qx::display::SetCellSource(&Read_active_view_cells, nullptr); }
