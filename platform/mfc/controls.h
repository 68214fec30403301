// Wrappers of the standard controls: a control's messages as members.
// Attach one to a dialog's control with DDX_Control or SubclassDlgItem.
#pragma once

#include "platform/mfc/wnd.h"
#include "platform/ui/listview.h"

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  // An owner-drawn button's face (BS_OWNERDRAW).
  virtual void DrawItem(DRAWITEMSTRUCT* item) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// A button whose face is a bitmap of the resource handle for each state:
// up, pressed, focused, disabled (the up one where a state has none).
// LoadBitmaps makes an attached button owner-drawn.
class CBitmapButton : public CButton {
  DECLARE_DYNAMIC(CBitmapButton)
 public:
  // FALSE when the up bitmap is missing (a missing other one is left out).
  BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
  // The button takes the size of its up bitmap.
  void SizeToContent();
  void DrawItem(DRAWITEMSTRUCT* item) override;

  CBitmap m_bitmap;
  CBitmap m_bitmapSel;
  CBitmap m_bitmapFocus;
  CBitmap m_bitmapDisabled;
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  void SetLimitText(UINT limit) { SendMessage(EM_LIMITTEXT, limit); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void GetSel(int& start, int& end) const;
  void ReplaceSel(const WCHAR* text) { SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text)); }
};

// The list messages of combo boxes and list boxes differ only in number.
template <UINT kAdd, UINT kInsert, UINT kDelete, UINT kReset, UINT kCount, UINT kGetSel, UINT kSetSel,
          UINT kTextLen, UINT kText, UINT kGetData, UINT kSetData, UINT kFindExact>
class CQxListControl : public CWnd {
 public:
  int AddString(const WCHAR* text) { return static_cast<int>(SendMessage(kAdd, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, const WCHAR* text) {
    return static_cast<int>(SendMessage(kInsert, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(kDelete, index)); }
  void ResetContent() { SendMessage(kReset); }
  int GetCount() const { return static_cast<int>(SendMessage(kCount)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(kGetSel)); }
  int SetCurSel(int index) { return static_cast<int>(SendMessage(kSetSel, static_cast<WPARAM>(index))); }
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(kGetData, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(kSetData, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  int FindStringExact(int after, const WCHAR* text) const {
    return static_cast<int>(SendMessage(kFindExact, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
  }
  // The entry's text; empty for an index out of range.
  void GetText(int index, CString& text) const {
    text.Empty();
    LRESULT length = SendMessage(kTextLen, static_cast<WPARAM>(index));
    if (length <= 0) return;
    WCHAR* buffer = text.GetBufferSetLength(static_cast<int>(length));
    SendMessage(kText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    text.ReleaseBuffer(static_cast<int>(length));
  }
};

class CComboBox : public CQxListControl<CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
                                        CB_GETCURSEL, CB_SETCURSEL, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETITEMDATA,
                                        CB_SETITEMDATA, CB_FINDSTRINGEXACT> {
  DECLARE_DYNAMIC(CComboBox)
 public:
  void GetLBText(int index, CString& text) const { GetText(index, text); }
};

class CListBox : public CQxListControl<LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
                                       LB_GETCURSEL, LB_SETCURSEL, LB_GETTEXTLEN, LB_GETTEXT, LB_GETITEMDATA,
                                       LB_SETITEMDATA, LB_FINDSTRINGEXACT> {
  DECLARE_DYNAMIC(CListBox)
};

// A list view (report style with columns, as the pages' lists use it).
class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  DWORD SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // The column's index, -1 on failure; width -1 leaves the control's.
  int InsertColumn(int column, const WCHAR* heading, int format = LVCFMT_LEFT, int width = -1);
  int GetColumnWidth(int column) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, column)); }
  BOOL SetColumnWidth(int column, int width) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width));
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  // The new item's index, -1 on failure.
  int InsertItem(int index, const WCHAR* text);
  BOOL SetItemText(int item, int subItem, const WCHAR* text);
  // The item's text; empty for an item or column out of range.
  CString GetItemText(int item, int subItem) const;
  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
  }
  // The next item after `start` (-1: from the first) with `flags`
  // (LVNI_SELECTED ...); -1 when none.
  int GetNextItem(int start, int flags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  BOOL EnsureVisible(int item, BOOL partialOk) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOk));
  }
  BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
};
