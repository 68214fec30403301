// The client's screen view: the shared renderer with the on-screen
// buttons, the status icons, the message box, the stylus and host
// characters through the session's code page.
#include "client/display/display_services.h"
#include "client/display/screen_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/diagnostics_state.h"
#include "client/display/hot_spots.h"
#include "client/display/screen_button.h"
#include "client/display/screen_view_internal.h"
#include "client/display/view_settings.h"
#include "client/emulation/codepage.h"
#include "client/emulation/unicode_text.h"
#include "client/display/terminal_display.h"
#include "client/runtime/activity.h"
#include "client/runtime/beeps.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/message_line_state.h"
#include "client/runtime/session.h"
#include "shared/reformat/screen_modifications.h"

namespace {

// The indicator states each cursor type shows (-2: the modifier indicator
// keeps its state; -1: hidden).
struct CursorIndicators {
  int modifier;
  int keyboardMode;
};
constexpr int kKeep = -2;
// Indexed directly by cursor type, so a type must lie between 0 and 11. Type 3, for example, sets
// the modifier indicator to 4 and the keyboard mode to 2.
constexpr CursorIndicators kCursorIndicators[12] = {
    {0, -1},     {kKeep, 0}, {kKeep, 1}, {4, 2},     {kKeep, -1}, {1, 4},
    {2, -1},     {3, 6},     {0, 7},     {1, 0},     {kKeep, -1}, {kKeep, 3},
};

}  // namespace

CScreenView::CScreenView(HINSTANCE* instance, HWND terminalWindow)
    : qx::screenview::CScreenView(instance, terminalWindow, g_pSettings), m_statusIcons(this) {}

CScreenView::~CScreenView() {
  while (m_pButtons) {
    // The link is read before the button that holds it is deleted; deleting a button also destroys
    // its window.
    CScreenButton* next = m_pButtons->m_pNext;
    delete m_pButtons;
    m_pButtons = next;
  }
  free(m_pszMessageText);
  free(m_pMessageScripting);
}

void CScreenView::ClearScreen() {
  qx::screenview::CScreenView::ClearScreen();
  // The rectangle is reset before the text is dropped, so the invalidation in SetMessageText
  // touches only the top left corner. PaintMessageBox works the rectangle out again for the next
  // message.
  m_rcMessageBox = {0, 0, 1, 1};
  SetMessageText(nullptr);
}

void CScreenView::PaintOverlays(HDC dc) {
  // The icons are drawn after the message box and so lie over it where the two meet.
  if (m_pszMessageText) PaintMessageBox(dc);
  m_statusIcons.Draw(dc, GetWindow());
}

void CScreenView::AddOverlayAreas(std::vector<RECT>& areas) const {
  // This is the rectangle of the last painting, since only PaintMessageBox computes it.
  if (m_pszMessageText) areas.push_back(m_rcMessageBox);
  m_statusIcons.AddAreas(areas);
}

// While a dialog waits no cursor marks a place to type on the screen, and
// none blinks at the edge of a dialog centred over it.
bool CScreenView::CellCovered(const RECT& cell) const {
  if (DialogWaits()) return true;
  RECT underBox;
  // Only a cell lying wholly under the box is covered; one that sticks out at an edge still counts
  // as visible.
  return m_pszMessageText && IntersectRect(&underBox, &cell, &m_rcMessageBox) && EqualRect(&underBox, &cell);
}

bool CScreenView::DialogWaits() const {
  HWND window = GetWindow();
  HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
  // A modal dialog disables its owner window, so a disabled root window is taken as the sign of a
  // waiting dialog. Without a window the answer is no.
  return root && !IsWindowEnabled(root);
}

void CScreenView::OnDialogWaitChanged() {
  m_statusIcons.RedrawOnScreen();
  // Its cell is painted anew from the screen, the cursor with it or not.
  if (CursorDrawn()) InvalidateCell(GetCursorRow(), GetCursorColumn());
}

void CScreenView::OnSettingsApplied() { m_statusIcons.Update(m_pSettings, 0); }

void CScreenView::OnCursorTypeChanged(int type, const ViewSettings& settings) {
  const CursorIndicators& indicators = kCursorIndicators[type];
  if (indicators.modifier != kKeep)
    m_statusIcons.SetModifierState(indicators.modifier);
  const bool web = Active_session_is(EMULATION_WEB);
  // WEB sessions have their own setting for this indicator. Diagnostics mode hides it whichever
  // setting applies.
  const bool keyboardMode = (web ? settings.keyboardModeIndicatorWeb : settings.keyboardModeIndicator) &&
                            !Diagnostics_mode_on();
  m_statusIcons.SetKeyboardModeState(keyboardMode ? indicators.keyboardMode : -1);
}

// Puts one host character, joining double-byte pairs across calls. A first byte is only remembered
// in m_nPendingLead and nothing is drawn; the next call completes the pair, which takes two cells,
// the second holding kCellWideSecond. Other characters go to PutChar at once.
void CScreenView::PutHostChar(WCHAR character, DisplayAttribute attribute) {
  CodePageState* page = Get_display_code_page_state();
  if (m_nPendingLead) {
    const WCHAR lead = static_cast<WCHAR>(m_nPendingLead);
    m_nPendingLead = 0;
    if (page && Server_lead_bytes_known(page)) {
      PutChar(Display_pair_to_unicode(page, static_cast<BYTE>(lead), static_cast<BYTE>(character)), attribute);
      PutChar(kCellWideSecond, attribute);
    } else {
      const BYTE pair[2] = {static_cast<BYTE>(lead), static_cast<BYTE>(character)};
      WCHAR converted[4] = {};
      int made = page ? Server_to_unicode(page, converted, 4, pair, 2) : 0;
      // The first byte was only a guess here, so the pair counts as one wide character only if the
      // conversion made exactly one usable character. Otherwise both bytes are put as two separate
      // characters.
      if (character < 256 && made == 1 && converted[0] >= 1 && converted[0] <= 0xFFFC) {
        PutChar(converted[0], attribute);
        PutChar(kCellWideSecond, attribute);
      } else {
        PutChar(lead, attribute);
        PutChar(character, attribute);
      }
    }
  } else if (character < 256 && page && page->displayDoubleByte &&
             (Server_lead_bytes_known(page) ? Is_display_lead_byte(page, static_cast<BYTE>(character)) != 0
                                            : (character < 32 || character > 126))) {
    m_nPendingLead = character;
    return;
  } else {
    PutChar(character, attribute);
  }
  // Reached only when something was drawn; a waiting first byte has returned before the scripts
  // are started.
  Display_services().start_screen_update_scripts(g_nActiveSession);
}

void CScreenView::PutHostCharSameAttribute(WCHAR character) {
  // Takes the attribute of the cell under the cursor. The validity check guards the index, and the
  // default attribute stands in when there is no such cell or no attribute plane.
  const DisplayAttribute attribute = m_pAttributes && IsValidCell(m_wCursorRow, m_wCursorColumn)
                                         ? m_pAttributes[CellIndex(m_wCursorRow, m_wCursorColumn)]
                                         : GetDefaultAttribute();
  PutHostChar(character, attribute);
}


// --- Message box ------------------------------------------------------------------

void CScreenView::InvalidateMessageBox() {
  if (!m_hWnd) return;
  RECT box = m_rcMessageBox;
  InflateRect(&box, 1, 1);
  InvalidateRect(m_hWnd, &box, TRUE);
}

// Replaces the message by a copy of the text, or removes it on null. During the hold time both are
// ignored, even when ClearScreen asks. If memory runs out the former message stays.
void CScreenView::SetMessageText(const WCHAR* text) {
  // A script's message stays for its seconds.
  if (GetTickCount() < g_MessageLines.holdTime) return;
  if (text) {
    const size_t length = wcslen(text);
    // The zeroed memory supplies the terminator and leaves characters without marks a scripting
    // entry of 0, 0.
    WCHAR* copy = static_cast<WCHAR*>(calloc(length + 2, sizeof(WCHAR)));
    ScriptingChars* scripting = static_cast<ScriptingChars*>(calloc(length + 2, sizeof(ScriptingChars)));
    if (!copy || !scripting) {
      free(copy);
      free(scripting);
      return;
    }
    const CodePageState* page = Get_display_code_page_state();
    const bool thai = page && (page->displayThai || page->serverThai);
    for (size_t i = 0; i < length; ++i) {
      // Show_message_lines_wide passes code 1 through unconverted; it turns into a blank here.
      copy[i] = text[i] == 1 ? u' ' : text[i];
      if (!thai || !Is_thai_consonant(text[i])) continue;
      // The following one or two characters that form one cell with the
      // consonant are drawn over it.
      if (i + 1 < length && Is_thai_cell_sequence(text + i, 2)) {
        // The marks also stay in the copied text, so the text and the scripting array keep the
        // same index for each character.
        scripting[i].first = text[i + 1];
        if (i + 2 < length && Is_thai_cell_sequence(text + i, 3)) scripting[i].second = text[i + 2];
      }
    }
    // The former buffers are released only now that both new ones exist.
    free(m_pszMessageText);
    free(m_pMessageScripting);
    m_pszMessageText = copy;
    m_pMessageScripting = scripting;
    InvalidateMessageBox();
  } else if (m_pszMessageText) {
    Sleep(0);
    free(m_pszMessageText);
    free(m_pMessageScripting);
    m_pszMessageText = nullptr;
    m_pMessageScripting = nullptr;
  }
  InvalidateMessageBox();
  // The WEB page gets the same message, or null when it was removed.
  if (Active_session_is(EMULATION_WEB) && !Diagnostics_mode_on())
    Display_services().web_connection_show_message(g_nActiveSession, m_pszMessageText, 1);
}

void CScreenView::PaintMessageBox(HDC dc) {
  if (!m_pszMessageText) return;
  const int visible = m_wVisibleColumns;
  // Outside the 80-column case the width steps down to 60, 40 or 20, multiples of the 20-character
  // message line, so lines packed end to end break between rows. A view of 72 columns gives 60,
  // one of 15 keeps 15. The clamp below rules out a division by zero.
  int width = visible >= 80 ? visible : visible >= 60 ? 60 : visible >= 40 ? 40 : visible > 20 ? 20 : visible;
  width = std::clamp(width, 1, kMaxScreenColumns);
  const int length = static_cast<int>(wcslen(m_pszMessageText));
  // Rounds up: 130 characters at a width of 60 need 3 lines. An empty message still takes one.
  const int lines = std::max(1, (length + width - 1) / width);
  const int lineWidth = std::max(1, std::min(length, width));
  const int bottom = std::max<int>(m_wOriginRow + m_wVisibleRows - lines, m_wOriginRow);
  // The box goes to the bottom unless it would reach the cursor row, then to the top if it ends
  // above the cursor, else to the bottom after all. With 24 rows from row 0 and 2 lines, a cursor
  // in row 21 leaves the box at row 22; a cursor in row 23 sends it to row 0.
  int firstRow;
  if (bottom > m_wCursorRow) firstRow = bottom;
  else if (m_wOriginRow + lines <= m_wCursorRow) firstRow = m_wOriginRow;
  else firstRow = bottom;
  // Both texts are 20 characters long and must match exactly, so only a status line standing alone
  // moves to the right edge: column 10 in a view of 30. Followed by further lines, it starts at
  // the left.
  const bool status = wcscmp(m_pszMessageText, u"       X-WAIT       ") == 0 ||
                      wcscmp(m_pszMessageText, u"-- Session Locked --") == 0;
  const int firstColumn = status && width >= 20 ? visible - 20 : 0;
  m_rcMessageBox.left = m_nLeftOffset + firstColumn * m_wCellWidth;
  m_rcMessageBox.top = m_nTopOffset + m_wCellHeight * (firstRow - m_wOriginRow);
  m_rcMessageBox.right = m_rcMessageBox.left + lineWidth * m_wCellWidth + 1;
  m_rcMessageBox.bottom = m_rcMessageBox.top + lines * m_wCellHeight + 1;
  const ViewSettings settings = Read_view_settings(m_pSettings);
  // The colour settings count from 1, with 0 for not set: a setting of 5 picks palette entry 4,
  // and 0 falls back to entry 2 on entry 0.
  const unsigned foreground = settings.messageForeground ? settings.messageForeground - 1u : 2u;
  const unsigned background = settings.messageBackground ? settings.messageBackground - 1u : 0u;
  const DisplayAttribute attribute =
      Make_display_attribute(Palette_index(foreground), Palette_index(background), kAttrMessageBoxFlags);
  WCHAR line[kRunBufferCells];
  ScriptingChars scripting[kRunBufferCells];
  for (int i = 0; i < lines; ++i) {
    for (int j = 0; j < lineWidth; ++j) {
      const int at = i * lineWidth + j;
      // The end of the last line is filled with blanks, so that the box is a full rectangle.
      line[j] = at < length ? m_pszMessageText[at] : u' ';
      scripting[j] = at < length ? m_pMessageScripting[at] : ScriptingChars{0, 0};
    }
    DrawCellRun(dc, m_rcMessageBox.left, m_rcMessageBox.top + i * m_wCellHeight, attribute, line,
                lineWidth, scripting);
  }
}

// --- Stylus -------------------------------------------------------------------------

namespace {

constexpr int kDragStep = 6;  // pixels of movement a scroll step takes
constexpr int kLeft = 0, kRight = 1, kUp = 2, kDown = 3;

// One axis of a drag: the direction and the distance moved, a change of
// direction dropping what did not make a step yet; the whole steps made.
int Drag_steps(int from, int to, int towards, int away, int32_t* direction, int32_t* remainder) {
  int distance = 0;
  int now = *direction;
  if (to > from) {
    now = towards;
    distance = to - from;
  } else if (to < from) {
    now = away;
    distance = from - to;
  }
  // Without this, pixels left over from one direction would count towards a step in the opposite
  // one.
  if (now != *direction) *remainder = 0;
  *direction = now;
  // Slow drags add up: a move of 14 pixels makes 2 steps and leaves 2, and a further 4 pixels then
  // complete a third step.
  distance += *remainder;
  *remainder = distance % kDragStep;
  return distance / kDragStep;
}

}  // namespace

int CScreenView::OnStylusDown(WPARAM flags, LPARAM position) {
  const int x = static_cast<SHORT>(LOWORD(position));
  const int y = static_cast<SHORT>(HIWORD(position));
  // The tap is looked up on the planes the user sees. Each way out of this method has to call
  // RestoreHostPlanes again, the early return included.
  SelectReformattedPlanes();
  const int row = PixelToRow(y);
  const int column = PixelToColumn(x);
  if (!IsValidCell(row, column)) {
    RestoreHostPlanes();
    return 0;
  }
  Note_activity(3);
  // Capture brings the moves and the release here even when the stylus leaves the window;
  // OnStylusUp gives it back.
  if (m_hWnd) SetCapture(m_hWnd);
  // 4 is none of the four directions, so the first movement on an axis starts it afresh.
  m_stylus.horizontalDirection = m_stylus.verticalDirection = 4;
  m_stylus.horizontalRemainder = m_stylus.verticalRemainder = 0;
  m_stylus.lastX = m_nTapX = x;
  m_stylus.lastY = m_nTapY = y;
  m_stylus.dragged = 0;
  m_stylus.down = 1;
  // The former hot spot is dropped before the search below may arm a new one in the same state.
  Cancel_hot_spot(&g_HotSpotState);
  m_nPendingLead = 0;
  WCHAR text[kMaxScreenColumns + 1];
  int length = 0;
  for (; length < m_wColumns && length < kMaxScreenColumns; ++length) {
    const WORD cell = CharAt(row, length);
    // An empty cell becomes a blank, since a zero would end the text early. Each character keeps
    // its column number, so the range found can serve as columns for the highlight.
    text[length] = cell ? static_cast<WCHAR>(cell) : u' ';
  }
  text[length] = 0;
  HotSpotRange range{};
  if (Find_hot_spot(&g_HotSpotState, &range, text, column)) {
    GetCellRect(&g_HotSpotState.highlight, row, range.start, range.length);
    g_HotSpotState.state = kHotSpotArmed;
  }
  RestoreHostPlanes();
  return 0;
}

int CScreenView::OnStylusMove(WPARAM flags, LPARAM position) {
  if (!GetScrollingAllowed() || !m_stylus.down) return 0;
  // The coordinates are signed: with the stylus captured they turn negative to the left of the
  // window or above it.
  const int x = static_cast<SHORT>(LOWORD(position));
  const int y = static_cast<SHORT>(HIWORD(position));
  SelectReformattedPlanes();
  const int columns = Drag_steps(m_stylus.lastX, x, kRight, kLeft, &m_stylus.horizontalDirection,
                                 &m_stylus.horizontalRemainder);
  const int rows =
      Drag_steps(m_stylus.lastY, y, kDown, kUp, &m_stylus.verticalDirection, &m_stylus.verticalRemainder);
  if (m_pSettings && m_pSettings->view_drag_scrolling) {
    const bool reverse = m_pSettings->view_reverse_drag != 0;
    bool scrolled = false;
    if (columns) {
      // The reverse setting flips the sign. Dragging left by 14 pixels with a column step of 3
      // moves the origin by -6 columns, or by 6 when reversed.
      const bool negative = (m_stylus.horizontalDirection == kLeft) != reverse;
      MoveOriginColumns((negative ? -columns : columns) * m_stylus.columnStep);
      // Tells OnStylusUp that this was no tap, so it neither moves the cursor nor sends a key.
      // Movement too short for a step leaves the flag unset.
      m_stylus.dragged = 1;
      scrolled = true;
    }
    if (rows) {
      const bool negative = (m_stylus.verticalDirection == kUp) != reverse;
      MoveOriginRows((negative ? -rows : rows) * m_stylus.rowStep);
      m_stylus.dragged = 1;
      scrolled = true;
    }
    if (scrolled) RefreshCursorAndButtons();
  }
  // Kept up to date even with drag scrolling off, as the next move measures from here.
  m_stylus.lastX = x;
  m_stylus.lastY = y;
  RestoreHostPlanes();
  return 0;
}

void CScreenView::MoveCursorToTap() {
  SelectReformattedPlanes();
  int row = PixelToRow(m_nTapY);
  int column = PixelToColumn(m_nTapX);
  bool move = IsValidCell(row, column);
  // The host planes must be back before the second check below, which tests the mapped host
  // position.
  RestoreHostPlanes();
  if (m_pLayout) {
    // With a reformatted layout the tapped cell is translated in place to its host cell. A cell
    // without a valid host position beeps and leaves the cursor where it is.
    move = Map_reformatted_to_host_position(m_pLayout, &row, &column) && IsValidCell(row, column);
    if (!move) Message_beep();
  }
  if (move) Move_cursor_if_changed(row, column);
}

// A tap moves the host cursor to the tapped cell unless it showed a hot
// spot (the hot spot's idle step moves it when no double tap follows).
int CScreenView::OnStylusUp(WPARAM flags, LPARAM position) {
  if (!m_stylus.down) return 0;
  ReleaseCapture();
  // The highlight is tried only when nothing was dragged; if it succeeds, the cursor move and the
  // key are both left out.
  if (!m_stylus.dragged && !Highlight_hot_spot(&g_HotSpotState)) {
    if (!Tap_keeps_cursor()) MoveCursorToTap();
    // With action 1 a single tap sends the key, provided the cursor, already moved by the tap
    // where allowed, is in no input field. Action 2 waits for a real double tap.
    if (m_pSettings && m_pSettings->DoubleTapAction == 1 && !Display_services().cursor_in_input_field(g_nActiveSession))
      Display_services().put_key(m_pSettings->DoubleTapKey, kKeyKindKey);
  }
  m_stylus.down = 0;
  return 0;
}

int CScreenView::OnStylusDoubleTap(WPARAM flags, LPARAM position) {
  // A hot spot that runs takes the double tap for itself, and no key is sent.
  if (Run_hot_spot(&g_HotSpotState)) return 0;
  if (m_pSettings && m_pSettings->DoubleTapAction == 2)
    Display_services().put_key(m_pSettings->DoubleTapKey, kKeyKindKey);
  return 0;
}

// --- On-screen buttons ------------------------------------------------------

CScreenButton* CScreenView::AddButton(int session, int positionMode, int horizontalMargin,
                                      int verticalMargin, int kind) {
  LOGFONTW font = GetLogFont();
  font.lfWidth = m_wCellWidth / 2;
  auto* button = new (std::nothrow)
      CScreenButton(this, &font, session, kind, positionMode, horizontalMargin, verticalMargin);
  if (!button) return nullptr;
  // New buttons go to the front of the list. The view owns them from here on; callers get a
  // pointer that is valid until the button is removed.
  button->m_pNext = m_pButtons;
  m_pButtons = button;
  return button;
}

int CScreenView::RemoveButton(CScreenButton* button) {
  // Walks the links rather than the buttons, so the first one needs no special case. The given
  // pointer is only compared until it is found, and one not in the list returns 0.
  for (CScreenButton** link = &m_pButtons; *link; link = &(*link)->m_pNext) {
    if (*link != button) continue;
    *link = button->m_pNext;
    delete button;
    return 1;
  }
  return 0;
}

void CScreenView::RemoveButtons(int session, int kind) {
  CScreenButton** link = &m_pButtons;
  while (*link) {
    CScreenButton* button = *link;
    // A negative session stands for all sessions, but the kind must match in either case.
    if (button->m_nKind == kind && (session < 0 || button->m_nSession == session)) {
      *link = button->m_pNext;
      // The link already names the following button, so it must not advance after a removal.
      delete button;
    } else {
      link = &button->m_pNext;
    }
  }
}

CScreenButton* CScreenView::FindButton(int id) {
  for (CScreenButton* button = m_pButtons; button; button = button->m_pNext)
    if (button->m_nId == id) return button;
  return nullptr;
}

CScreenButton* CScreenView::FindButtonByCaption(const WCHAR* caption, int session, int kind) {
  if (!caption) return nullptr;
  for (CScreenButton* button = m_pButtons; button; button = button->m_pNext)
    if (button->m_nSession == session && button->m_nKind == kind &&
        _wcsicmp(button->m_szCaption, caption) == 0)
      return button;
  return nullptr;
}

int CScreenView::NextButtonId() {
  // One above the highest id in use: 43000 and 43005 give 43006, leaving gaps unfilled. An empty
  // list starts at 43000.
  int next = 43000;
  for (CScreenButton* button = m_pButtons; button; button = button->m_pNext)
    next = std::max(next, button->m_nId + 1);
  return next;
}

int CScreenView::CountButtons(int session) {
  int count = 0;
  for (CScreenButton* button = m_pButtons; button; button = button->m_pNext)
    if (session < 0 || button->m_nSession == session) ++count;
  return count;
}

void CScreenView::RepaintButtons() {
  for (CScreenButton* button = m_pButtons; button; button = button->m_pNext) {
    if (!button->m_hWnd || !IsWindowVisible(button->m_hWnd)) continue;
    InvalidateRect(button->m_hWnd, nullptr, TRUE);
    // Paints the button at once instead of waiting for the message queue to get to it.
    UpdateWindow(button->m_hWnd);
  }
}

void CScreenView::ClearSelection() {
  // Buttons of the active session have their windows rebuilt at the current position, those of
  // other sessions lose theirs, and hidden ones stay hidden.
  for (CScreenButton* button = m_pButtons; button; button = button->m_pNext)
    button->Place(g_nActiveSession);
}
void CScreenView::SetStylusSteps(int clientWidth, int clientHeight) {
  // An eighth of the width is the number of 6-pixel steps in three quarters of it, so a drag that
  // long reaches all hidden columns. At 240 pixels that is 30 steps; with 132 columns and 80
  // visible, 52 are hidden and the step rounds up to 2. With nothing hidden the step is 0, and
  // below 8 pixels it is 1.
  const int columnsPerStep = clientWidth * 3 / 24, rowsPerStep = clientHeight * 3 / 24;
  m_stylus.columnStep =
      columnsPerStep ? (m_wColumns - m_wVisibleColumns + columnsPerStep - 1) / columnsPerStep : 1;
  m_stylus.rowStep = rowsPerStep ? (m_wRows - m_wVisibleRows + rowsPerStep - 1) / rowsPerStep : 1;
}
