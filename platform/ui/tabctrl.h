// The tab control ("SysTabControl32"): a row of labelled tabs of which one
// is selected. A person selects with the stylus or, while it has the
// focus, with Left and Right; the parent is asked first (TCN_SELCHANGING,
// a non-zero answer keeps the selection) and told after (TCN_SELCHANGE).
// TCM_SETCURSEL from the program notifies nothing. One row: tabs that do
// not fit are scrolled into view with the two arrows at the row's end
// (TCS_MULTILINE wraps them into further rows instead).
#pragma once

#include "platform/ui/dialog.h"

// Declares what a program needs to use the tab control: styles, item and hit-test structures,
// messages, notifications and thin wrappers. The TabCtrl_ functions hold no state; each packs its
// arguments into one SendMessageW call and converts the answer. Structures travel as pointers in
// lParam, so they have to stay valid until the call returns. TCN_ codes go the other way, from the
// control to its parent.
#define WC_TABCONTROLW u"SysTabControl32"
#define WC_TABCONTROL WC_TABCONTROLW

#define TCS_SCROLLOPPOSITE 0x0001
#define TCS_BOTTOM 0x0002
// The same bit as TCS_BOTTOM, and the control reads it as tabs along the bottom.
#define TCS_RIGHT 0x0002
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
// Zero, like TCS_SINGLELINE: the default is the absence of the other bit, so it cannot be tested
// with a bitwise and.
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_FIXEDWIDTH 0x0400
#define TCS_FOCUSONBUTTONDOWN 0x1000
#define TCS_FOCUSNEVER 0x8000

// These bits go in TCITEMW's mask and say which fields count, both when reading and when writing.
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

#define TCIS_BUTTONPRESSED 0x0001
#define TCIS_HIGHLIGHTED 0x0002

// Used in both directions: the program fills it to insert or change a tab, and the control fills
// it for TCM_GETITEMW. Fields whose TCIF_ bit is missing from mask are ignored.
struct TCITEMW {
  UINT mask;
  DWORD dwState;
  // Limits dwState to these bits: others are kept when setting and come back as zero when getting.
  DWORD dwStateMask;
  // Read as a null-terminated string when setting. When getting, it must point to the caller's own
  // buffer.
  LPWSTR pszText;
  // The size of the buffer at pszText, used only when getting.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
using TCITEM = TCITEMW;
using LPTCITEMW = TCITEMW*;

#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
// A mask of both item bits: test flags against it to learn whether any part of a tab was hit.
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

// The caller sets pt in client coordinates; the control writes flags, and the tab's index is the
// message's result.
struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};
using LPTCHITTESTINFO = TCHITTESTINFO*;

// The messages are offsets from this base: TCM_SETCURSEL is 0x1300 + 12, or 0x130C.
#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_REMOVEIMAGE (TCM_FIRST + 42)
#define TCM_SETPADDING (TCM_FIRST + 43)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_SETMINTABWIDTH (TCM_FIRST + 49)
#define TCM_DESELECTALL (TCM_FIRST + 50)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
#define TCM_GETITEM TCM_GETITEMW
#define TCM_SETITEM TCM_SETITEMW
#define TCM_INSERTITEM TCM_INSERTITEMW

// Unsigned arithmetic wraps below zero, so the codes lie at the top of the UINT range: TCN_FIRST
// is 4294966746 and TCN_SELCHANGE one less. Compare them as unsigned values.
#define TCN_FIRST (0u - 550u)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)

// hdr has to stay first: the parent receives a pointer to the header and casts it to this type
// once it has seen TCN_KEYDOWN.
struct NMTCKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

inline int TabCtrl_GetItemCount(HWND tab) { return static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0)); }
// Returns the index the tab really got, which differs from the one asked for when that was out of
// range, or -1 on failure.
inline int TabCtrl_InsertItem(HWND tab, int index, const TCITEMW* item) {
  return static_cast<int>(SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
}
inline BOOL TabCtrl_GetItem(HWND tab, int index, TCITEMW* item) {
  return SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
}
inline BOOL TabCtrl_SetItem(HWND tab, int index, const TCITEMW* item) {
  return SendMessageW(tab, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
}
inline BOOL TabCtrl_DeleteItem(HWND tab, int index) {
  return SendMessageW(tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0) != 0;
}
inline BOOL TabCtrl_DeleteAllItems(HWND tab) { return SendMessageW(tab, TCM_DELETEALLITEMS, 0, 0) != 0; }
inline int TabCtrl_GetCurSel(HWND tab) { return static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0)); }
// Returns the tab selected before, or -1 if there was none or the index was refused.
inline int TabCtrl_SetCurSel(HWND tab, int index) {
  return static_cast<int>(SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0));
}
inline BOOL TabCtrl_GetItemRect(HWND tab, int index, RECT* rect) {
  return SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)) != 0;
}
inline int TabCtrl_HitTest(HWND tab, TCHITTESTINFO* info) {
  return static_cast<int>(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
// larger = FALSE turns a window rectangle into its display area, TRUE does the reverse. The
// rectangle is changed in place.
inline void TabCtrl_AdjustRect(HWND tab, BOOL larger, RECT* rect) {
  SendMessageW(tab, TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rect));
}
inline int TabCtrl_GetRowCount(HWND tab) { return static_cast<int>(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0)); }
inline int TabCtrl_GetCurFocus(HWND tab) { return static_cast<int>(SendMessageW(tab, TCM_GETCURFOCUS, 0, 0)); }
// Returns nothing, so read TabCtrl_GetCurSel afterwards to learn whether the parent let the change
// through.
inline void TabCtrl_SetCurFocus(HWND tab, int index) {
  SendMessageW(tab, TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0);
}
