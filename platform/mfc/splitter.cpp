/*
 * Splits a child window into rows and columns of panes and lets the mouse move the bars between
 * them. Setup calls and drags write the ideal sizes of the tracks, Lay turns those into current
 * sizes, and RecalcLayout moves the pane windows to match. Panes are not stored but found by child
 * id. The bars are gaps that no pane covers, so mouse messages there reach WindowProc.
 * CreateStatic comes first, since indices are checked against the vectors it sizes.
 */
#include "platform/mfc/splitter.h"

#include <algorithm>

#include "platform/mfc/frame.h"
#include "platform/mfc/view.h"

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

namespace {

// Matches the factor 16 in IdFromRowCol: row 0, column 15 has offset 15 and row 1, column 0 has
// 16, so no two panes share an id. A larger limit needs a larger factor there.
constexpr int kMaxPanes = 16;

}  // namespace

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int columns, DWORD style, UINT id) {
  if (parent == nullptr || rows < 1 || columns < 1 || rows > kMaxPanes || columns > kMaxPanes) return FALSE;
  rows_.assign(static_cast<size_t>(rows), Track{});
  columns_.assign(static_cast<size_t>(columns), Track{});
  RECT area{};
  ::GetClientRect(parent->m_hWnd, &area);
  return CWnd::CreateEx(0, QX_FRAMEWORK_WND_CLASS, nullptr, style | WS_CHILD | WS_CLIPCHILDREN, area, parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int column, const CRuntimeClass* viewClass, SIZE size,
                              CCreateContext* context) {
  if (row < 0 || column < 0 || row >= GetRowCount() || column >= GetColumnCount() || GetPane(row, column) != nullptr)
    return FALSE;
  CObject* made = viewClass != nullptr ? viewClass->CreateObject() : nullptr;
  auto* view = dynamic_cast<CWnd*>(made);
  if (view == nullptr) {
    delete made;
    return FALSE;
  }
  Track& r = rows_[static_cast<size_t>(row)];
  Track& c = columns_[static_cast<size_t>(column)];
  // An ideal of 0 counts as not set, so the first view in a track fixes its size. After a 200 by
  // 100 view in cell (0, 0), a 300 by 80 view in (1, 0) leaves column 0 at 200 and gives row 1 its
  // 80.
  if (r.ideal == 0) r.ideal = size.cy;
  if (c.ideal == 0) c.ideal = size.cx;
  if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, RECT{0, 0, size.cx, size.cy}, this,
                    static_cast<UINT>(IdFromRowCol(row, column)), context)) {
    if (view->m_hWnd == nullptr) delete view;
    return FALSE;
  }
  RecalcLayout();
  return TRUE;
}

void CSplitterWnd::DeleteView(int row, int column) {
  CWnd* pane = GetPane(row, column);
  if (pane == nullptr) return;
  CFrameWnd* frame = GetParentFrame();
  // The frame has to let go of the view while the pane still exists, or it would hold on to a
  // destroyed window.
  if (frame != nullptr && frame->GetActiveView() == pane) frame->SetActiveView(nullptr, FALSE);
  pane->DestroyWindow();
}

CWnd* CSplitterWnd::GetPane(int row, int column) const {
  if (row < 0 || column < 0 || row >= GetRowCount() || column >= GetColumnCount()) return nullptr;
  return FromHandlePermanent(::GetDlgItem(m_hWnd, IdFromRowCol(row, column)));
}

BOOL CSplitterWnd::IsChildPane(CWnd* window, int* row, int* column) const {
  for (int r = 0; r < GetRowCount(); ++r)
    for (int c = 0; c < GetColumnCount(); ++c)
      if (window != nullptr && GetPane(r, c) == window) {
        if (row != nullptr) *row = r;
        if (column != nullptr) *column = c;
        return TRUE;
      }
  return FALSE;
}

// Stores the sizes without moving a pane; a later RecalcLayout applies them.
void CSplitterWnd::SetColumnInfo(int column, int ideal, int minimum) {
  if (column < 0 || column >= GetColumnCount()) return;
  columns_[static_cast<size_t>(column)].ideal = std::max(0, ideal);
  columns_[static_cast<size_t>(column)].minimum = std::max(0, minimum);
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
  if (row < 0 || row >= GetRowCount()) return;
  rows_[static_cast<size_t>(row)].ideal = std::max(0, ideal);
  rows_[static_cast<size_t>(row)].minimum = std::max(0, minimum);
}

void CSplitterWnd::GetColumnInfo(int column, int& current, int& minimum) const {
  current = minimum = 0;
  if (column < 0 || column >= GetColumnCount()) return;
  current = columns_[static_cast<size_t>(column)].current;
  minimum = columns_[static_cast<size_t>(column)].minimum;
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& minimum) const {
  current = minimum = 0;
  if (row < 0 || row >= GetRowCount()) return;
  current = rows_[static_cast<size_t>(row)].current;
  minimum = rows_[static_cast<size_t>(row)].minimum;
}

// With a room of 512, bars of 6 and three tracks, 500 is left to share: ideals of 100 and 200 are
// met and the last track gets 200, whatever its own ideal and minimum say. The vector must not be
// empty, because of back().
void CSplitterWnd::Lay(std::vector<Track>& tracks, int room, int bar) {
  // Every track but the last takes its ideal, as far as room is left; one
  // whose ideal is under its least takes none. The last takes the rest.
  int left = std::max(0, room - bar * static_cast<int>(tracks.size() - 1));
  for (size_t i = 0; i + 1 < tracks.size(); ++i) {
    Track& t = tracks[i];
    t.current = t.ideal < t.minimum ? 0 : std::min(t.ideal, left);
    left -= t.current;
  }
  tracks.back().current = left;
}

void CSplitterWnd::RecalcLayout() {
  if (m_hWnd == nullptr || rows_.empty() || columns_.empty()) return;
  RECT area{};
  GetClientRect(&area);
  Lay(columns_, area.right, m_cxSplitter);
  Lay(rows_, area.bottom, m_cySplitter);
  int y = 0;
  for (int r = 0; r < GetRowCount(); ++r) {
    int x = 0;
    const int height = rows_[static_cast<size_t>(r)].current;
    for (int c = 0; c < GetColumnCount(); ++c) {
      const int width = columns_[static_cast<size_t>(c)].current;
      if (CWnd* pane = GetPane(r, c)) pane->SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      x += width + m_cxSplitter;
    }
    y += height + m_cySplitter;
  }
}

// Walks the edges as RecalcLayout does, so the two must change together. With column 0 at 100 and
// a bar of 6, x from 100 to 105 is bar 0.
int CSplitterWnd::ColumnBarAt(int x) const {
  int edge = 0;
  for (int c = 0; c + 1 < GetColumnCount(); ++c) {
    edge += columns_[static_cast<size_t>(c)].current;
    if (x >= edge && x < edge + m_cxSplitter) return c;
    edge += m_cxSplitter;
  }
  return -1;
}

int CSplitterWnd::RowBarAt(int y) const {
  int edge = 0;
  for (int r = 0; r + 1 < GetRowCount(); ++r) {
    edge += rows_[static_cast<size_t>(r)].current;
    if (y >= edge && y < edge + m_cySplitter) return r;
    edge += m_cySplitter;
  }
  return -1;
}

LRESULT CSplitterWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Read as signed, because a captured pointer can be left of or above the client area, where
  // coordinates are negative.
  const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  switch (message) {
    case WM_SIZE:
      RecalcLayout();
      return 0;
    case WM_SETCURSOR: {
      POINT cursor{};
      ::GetCursorPos(&cursor);
      ::ScreenToClient(m_hWnd, &cursor);
      if (ColumnBarAt(cursor.x) >= 0) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
        return TRUE;
      }
      if (RowBarAt(cursor.y) >= 0) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_SIZENS));
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDOWN:
      draggingColumn_ = ColumnBarAt(at.x);
      // Where two bars cross the column bar wins, as it does for the cursor, so at most one drag
      // index is set.
      draggingRow_ = draggingColumn_ >= 0 ? -1 : RowBarAt(at.y);
      if (draggingColumn_ >= 0 || draggingRow_ >= 0) ::SetCapture(m_hWnd);
      return 0;
    case WM_MOUSEMOVE:
      if (draggingColumn_ >= 0 || draggingRow_ >= 0) {
        // The bar follows the pointer: the track before it takes the room up
        // to the pointer.
        std::vector<Track>& tracks = draggingColumn_ >= 0 ? columns_ : rows_;
        const int index = draggingColumn_ >= 0 ? draggingColumn_ : draggingRow_;
        const int bar = draggingColumn_ >= 0 ? m_cxSplitter : m_cySplitter;
        int start = 0;
        for (int i = 0; i < index; ++i) start += tracks[static_cast<size_t>(i)].current + bar;
        // Half the bar is taken off to keep its middle under the pointer. For bar 1 with column 0
        // at 100 and bars of 6, a pointer at 259 gives 259 - 106 - 3 = 150.
        const int wanted = (draggingColumn_ >= 0 ? at.x : at.y) - start - bar / 2;
        tracks[static_cast<size_t>(index)].ideal = std::max(0, wanted);
        RecalcLayout();
        return 0;
      }
      break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (draggingColumn_ >= 0 || draggingRow_ >= 0) {
        // Cleared before ReleaseCapture, because that call sends WM_CAPTURECHANGED back into this
        // method and the nested call must find no drag in progress.
        draggingColumn_ = draggingRow_ = -1;
        if (message == WM_LBUTTONUP) ::ReleaseCapture();
        return 0;
      }
      break;
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
