/*
 * Shows context menus, hands wheel turns on, and keeps scroll bars and painting in step for panes
 * that draw through a CScreenView. The renderer is the one source of geometry: bars and margins
 * are both worked out from its cell counts, offsets and cell sizes at the time of the call.
 * Nothing is kept between calls, so a pane calls again whenever its size or renderer changes.
 */
#include "desktop/reformatdesign/pane_common.h"

#include "desktop/reformatdesign/gridmorph_doc.h"
#include "shared/screenview/screen_view.h"

bool Show_view_context_menu(CView* view, UINT menu, int x, int y, CWnd* owner,
                            const std::function<void(HMENU)>& adjust) {
  CMenu loaded;
  if (!loaded.LoadMenu(menu)) return false;
  // The popup belongs to the loaded menu, which is destroyed on return. That is late enough,
  // because TrackPopupMenu comes back only after the popup has closed.
  HMENU popup = ::GetSubMenu(loaded, 0);
  if (!popup) return false;
  if (auto* doc = dynamic_cast<CGridmorphDoc*>(view->GetDocument())) doc->PrepareItemMenu(popup);
  if (adjust) adjust(popup);
  if (::GetMenuItemCount(popup) < 1) return false;
  POINT screen{x, y};
  ::ClientToScreen(view->m_hWnd, &screen);
  if (!owner) owner = AfxGetMainWnd() ? AfxGetMainWnd() : view;
  ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, screen.x, screen.y, 0, owner->m_hWnd, nullptr);
  return true;
}

bool Hand_on_wheel(CView* view, WPARAM wParam, LPARAM lParam) {
  // The casts to short keep the sign: on a monitor left of the primary one, 0xFFF6 has to be read
  // as -10, not 65526.
  const POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  RECT own{};
  ::GetWindowRect(view->m_hWnd, &own);
  // False leaves the wheel to the caller. From here on the answer is true, even when no other view
  // lies under the pointer.
  if (::PtInRect(&own, screen)) return false;
  CDocument* doc = view->GetDocument();
  if (!doc) return true;
  for (POSITION at = doc->GetFirstViewPosition(); at;) {
    CView* other = doc->GetNextView(at);
    RECT area{};
    if (!other || !other->m_hWnd || !::GetWindowRect(other->m_hWnd, &area) || !::PtInRect(&area, screen)) continue;
    ::PostMessageW(other->m_hWnd, WM_MOUSEWHEEL, wParam, lParam);
    break;
  }
  return true;
}

void Show_renderer_bars(HWND window, qx::screenview::CScreenView& view) {
  // Showing a bar narrows the pane and refits the renderer: the other bar
  // is decided again after it.
  for (int pass = 0; pass < 3; ++pass) {
    bool changed = false;
    for (const bool vertical : {true, false}) {
      const int cells = vertical ? view.GetRows() : view.GetColumns();
      const int visible = vertical ? view.GetVisibleRows() : view.GetVisibleColumns();
      const int first = vertical ? view.GetOriginRow() : view.GetOriginColumn();
      const bool needed = visible < cells;
      const int bar = vertical ? SB_VERT : SB_HORZ;
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      // The range is inclusive, hence the minus one: 80 cells with 60 visible give 0 to 79 with a
      // page of 60, so the thumb stops at 20.
      info.nMax = needed ? cells - 1 : 0;
      info.nPage = needed ? static_cast<UINT>(visible) : 0;
      info.nPos = needed ? first : 0;
      ::SetScrollInfo(window, bar, &info, TRUE);
      const bool shown = (::GetWindowLongW(window, GWL_STYLE) & (vertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
      // Only a real change asks for another pass; a pass that changes nothing ends the loop early.
      if (shown == needed) continue;
      ::ShowScrollBar(window, bar, needed);
      changed = true;
    }
    if (!changed) return;
  }
}

void Draw_dashed_rect(HDC dc, const RECT& rect, COLORREF colour, COLORREF gaps) {
  HPEN pen = ::CreatePen(PS_DASH, 1, colour);
  const int saved = ::SaveDC(dc);
  ::SelectObject(dc, pen);
  ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::SetBkMode(dc, OPAQUE);
  ::SetBkColor(dc, gaps);
  ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  ::RestoreDC(dc, saved);
  ::DeleteObject(pen);
}

void Paint_renderer(qx::screenview::CScreenView& renderer, HDC dc, const RECT& client) {
  // What the renderer copies from its bitmap: the visible cells and one more each way.
  const RECT cells{renderer.GetLeftOffset(), renderer.GetTopOffset(),
                   renderer.GetLeftOffset() + (renderer.GetVisibleColumns() + 1) * renderer.GetCellWidth(),
                   renderer.GetTopOffset() + (renderer.GetVisibleRows() + 1) * renderer.GetCellHeight()};
  HBRUSH brush = static_cast<HBRUSH>(::GetStockObject(renderer.GetColorDepth() >= 3 ? BLACK_BRUSH : WHITE_BRUSH));
  // Four strips left, above, right and below the cells; they may overlap in the corners, and an
  // empty or inverted one is skipped.
  const RECT around[] = {{client.left, client.top, cells.left, client.bottom},
                         {client.left, client.top, client.right, cells.top},
                         {cells.right, client.top, client.right, client.bottom},
                         {client.left, cells.bottom, client.right, client.bottom}};
  for (const RECT& part : around)
    if (part.right > part.left && part.bottom > part.top) ::FillRect(dc, &part, brush);
  renderer.OnPaint(dc, client);
}
