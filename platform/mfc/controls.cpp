#include "platform/mfc/controls.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)

void CEdit::GetSel(int& start, int& end) const {
  DWORD both = static_cast<DWORD>(SendMessage(EM_GETSEL));
  start = LOWORD(both);
  end = HIWORD(both);
}

IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM || lParam == 0) return FALSE;
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  *result = TRUE;
  return TRUE;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  if (!m_bitmap.LoadBitmap(up)) return FALSE;
  if (down != 0) m_bitmapSel.LoadBitmap(down);
  if (focus != 0) m_bitmapFocus.LoadBitmap(focus);
  if (disabled != 0) m_bitmapDisabled.LoadBitmap(disabled);
  if (m_hWnd != nullptr) {
    LONG style = static_cast<LONG>(::GetWindowLongW(m_hWnd, GWL_STYLE));
    ::SetWindowLongW(m_hWnd, GWL_STYLE, (style & ~BS_TYPEMASK) | BS_OWNERDRAW);
    Invalidate();
  }
  return TRUE;
}

void CBitmapButton::SizeToContent() {
  BITMAP size;
  if (m_hWnd == nullptr || !m_bitmap.GetBitmap(&size)) return;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, size.bmWidth, size.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(DRAWITEMSTRUCT* item) {
  if (item == nullptr || m_bitmap.GetSafeHandle() == nullptr) return;
  CBitmap* face = &m_bitmap;
  if ((item->itemState & ODS_SELECTED) && m_bitmapSel.GetSafeHandle() != nullptr) {
    face = &m_bitmapSel;
  } else if ((item->itemState & ODS_FOCUS) && m_bitmapFocus.GetSafeHandle() != nullptr) {
    face = &m_bitmapFocus;
  } else if ((item->itemState & ODS_DISABLED) && m_bitmapDisabled.GetSafeHandle() != nullptr) {
    face = &m_bitmapDisabled;
  }
  BITMAP size;
  if (!face->GetBitmap(&size)) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(nullptr)) return;
  HGDIOBJ previous = memory.SelectObject(face->GetSafeHandle());
  const RECT& r = item->rcItem;
  ::BitBlt(item->hDC, r.left, r.top, std::min<LONG>(size.bmWidth, r.right - r.left),
           std::min<LONG>(size.bmHeight, r.bottom - r.top), memory, 0, 0, SRCCOPY);
  memory.SelectObject(previous);
}
