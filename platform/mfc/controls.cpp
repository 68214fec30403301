/*
 * Carries out the control members that need more than one plain message. A bitmap button loads its
 * faces, switches itself to owner drawing and is then painted through WM_DRAWITEM, which
 * CButton::OnChildNotify turns into a call of the virtual DrawItem. The list view members fill an
 * item or column structure on the stack, where the mask or the message decides which fields count,
 * and send it to the control, which holds the texts and data.
 */
#include "platform/mfc/controls.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

void CEdit::GetSel(int& start, int& end) const {
  // Both ends come packed in one value: a selection from 3 to 8 arrives as 0x00080003.
  DWORD both = static_cast<DWORD>(SendMessage(EM_GETSEL));
  start = LOWORD(both);
  end = HIWORD(both);
}

IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // FALSE leaves the message to the usual handling; only a draw request with its structure is
  // taken here.
  if (message != WM_DRAWITEM || lParam == 0) return FALSE;
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  *result = TRUE;
  return TRUE;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
  // The old faces go first, so the call can be repeated. If the up bitmap then fails to load, all
  // four stay empty and DrawItem paints nothing.
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  if (!m_bitmap.LoadBitmap(up)) return FALSE;
  if (down != 0) m_bitmapSel.LoadBitmap(down);
  if (focus != 0) m_bitmapFocus.LoadBitmap(focus);
  if (disabled != 0) m_bitmapDisabled.LoadBitmap(disabled);
  if (m_hWnd != nullptr) {
    // The button type is a number in the low bits, not a set of flags, so the old one is cleared
    // first: a radio button's 4 combined with BS_OWNERDRAW (0xB) would give 0xF.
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
  // The order sets the priority, and a state without a bitmap falls through to the next test: a
  // pressed, focused button with no pressed face shows its focused one.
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
  // The face is cut to the button, not stretched: 40 by 20 in a button of 32 by 24 paints 32 by
  // 20.
  const RECT& r = item->rcItem;
  ::BitBlt(item->hDC, r.left, r.top, std::min<LONG>(size.bmWidth, r.right - r.left),
           std::min<LONG>(size.bmHeight, r.bottom - r.top), memory, 0, 0, SRCCOPY);
  // The face has to leave the memory DC before that is destroyed, since the button keeps the
  // bitmap for its next painting.
  memory.SelectObject(previous);
}

// ---- CListCtrl

int CListCtrl::InsertColumn(int column, const WCHAR* heading, int format, int width) {
  LVCOLUMNW c = {};
  c.mask = LVCF_FMT | LVCF_TEXT | (width >= 0 ? LVCF_WIDTH : 0);
  c.fmt = format;
  c.cx = width;
  c.pszText = const_cast<WCHAR*>(heading != nullptr ? heading : u"");
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(int index, const WCHAR* text) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = const_cast<WCHAR*>(text != nullptr ? text : u"");
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const WCHAR* text) {
  LVITEMW change = {};
  change.iSubItem = subItem;
  change.pszText = const_cast<WCHAR*>(text != nullptr ? text : u"");
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  // The control cuts at the buffer: ask with a larger one until the text
  // fits with room to spare.
  CString text;
  // Sizes run 256, 1024 and so on up to 1048576. A text of 300 fills the first buffer with 255
  // characters, which may mean a cut, so the second round reads it whole.
  for (int size = 256; size <= (1 << 20); size *= 4) {
    LVITEMW read = {};
    read.iSubItem = subItem;
    read.cchTextMax = size;
    read.pszText = text.GetBufferSetLength(size);
    read.pszText[0] = 0;
    int got = static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&read)));
    text.ReleaseBuffer(got >= 0 && got < size ? got : 0);
    if (got < size - 1) return text;
  }
  return text;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  LVITEMW change = {};
  change.mask = LVIF_PARAM;
  change.iItem = item;
  change.lParam = static_cast<LPARAM>(data);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEMW read = {};
  read.mask = LVIF_PARAM;
  read.iItem = item;
  // 0 can mean a failed read as well as a stored 0.
  if (!SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read))) return 0;
  return static_cast<DWORD_PTR>(read.lParam);
}

// Only the bits in `mask` change; item -1 applies the change to every item.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEMW change = {};
  change.state = state;
  change.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change)));
}
