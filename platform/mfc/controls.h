// Wrappers of the standard controls: a control's messages as members.
// Attach one to a dialog's control with DDX_Control or SubclassDlgItem.
#pragma once

#include "platform/mfc/wnd.h"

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
