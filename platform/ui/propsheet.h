// Property sheets: a dialog holding pages made from templates, with OK and
// Cancel (and Apply unless PSH_NOAPPLYNOW). Every template is read with the
// sheet, which takes the size of the largest page; a page's window is made
// when the page is first shown, or with the sheet when it has
// PSP_PREMATURE. Only pages that have a window take part in PSN_APPLY and
// PSN_RESET.
//
// Page changes ask the page being left (PSN_KILLACTIVE; a non-zero
// DWL_MSGRESULT keeps it), then tell the new one (PSN_SETACTIVE). OK asks
// the current page, then sends PSN_APPLY to every page made (PSNRET_INVALID
// or PSNRET_INVALID_NOCHANGEPAGE stops and shows that page); Cancel asks
// PSN_QUERYCANCEL, then sends PSN_RESET to every page made.
//
// PSH_USECALLBACK: the callback gets PSCB_PRECREATE with a DLGTEMPLATE
// whose style and extended style it may change, then PSCB_INITIALIZED. A
// modeless sheet (PSH_MODELESS) given WS_CHILD there is a child of
// hwndParent at its top left corner, without buttons of its own; Tab walks
// from the dialog into its tab strip and current page.
//
// While the sheet is open PSM_ADDPAGE (lParam: a page from
// CreatePropertySheetPage, which the sheet owns from then on) adds the page
// and its tab at the end (a page it refuses stays the caller's);
// PSM_REMOVEPAGE (lParam: that handle, or 0 and wParam: the index) destroys
// a page, its tab and its handle; the last page stays. Handles given in
// phpage are the sheet's from the call on, whatever its result.
#pragma once

#include "platform/ui/dialog.h"

struct QxPropertyPage;
using HPROPSHEETPAGE = QxPropertyPage*;

struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT (*)(HWND window, UINT message, PROPSHEETPAGEW* page);

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCWSTR pszTemplate;
    LPCDLGTEMPLATEW pResource;
  };
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
};
using PROPSHEETPAGE = PROPSHEETPAGEW;
using LPPROPSHEETPAGEW = PROPSHEETPAGEW*;
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;

using PFNPROPSHEETCALLBACK = int (*)(HWND sheet, UINT message, LPARAM lParam);

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEW ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
};
using PROPSHEETHEADER = PROPSHEETHEADERW;
using LPCPROPSHEETHEADERW = const PROPSHEETHEADERW*;

#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USEHICON 0x00000002
#define PSP_USEICONID 0x00000004
#define PSP_USETITLE 0x00000008
#define PSP_USECALLBACK 0x00000080
#define PSP_PREMATURE 0x00000400

#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_USEICONID 0x00000004
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_MODELESS 0x00000400
#define PSH_MAXIMIZE 0x00002000

#define PSCB_INITIALIZED 1
#define PSCB_PRECREATE 2

#define PSN_FIRST (0u - 200u)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)

#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};
using LPPSHNOTIFY = PSHNOTIFY*;

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETCURSELID (WM_USER + 114)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PropSheet_GetTabControl(sheet) reinterpret_cast<HWND>(SendMessageW((sheet), PSM_GETTABCONTROL, 0, 0))
#define PSM_SETTITLEW (WM_USER + 120)
#define PSM_SETTITLE PSM_SETTITLEW

#define PSBTN_APPLYNOW 4
#define PSBTN_OK 5
#define PSBTN_CANCEL 6

#define ID_APPLY_NOW 0x3021

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Modal: 1 after OK (or Apply then close), 0 after Cancel, -1 on failure.
// Modeless (PSH_MODELESS): the sheet's window.
INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header);
#define CreatePropertySheetPage CreatePropertySheetPageW
#define PropertySheet PropertySheetW

#define PropSheet_Changed(sheet, page) SendMessageW(sheet, PSM_CHANGED, (WPARAM)(page), 0)
#define PropSheet_SetCurSel(sheet, page, index) \
  SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)(index), (LPARAM)(page))
#define PropSheet_AddPage(sheet, page) SendMessageW(sheet, PSM_ADDPAGE, 0, (LPARAM)(page))
#define PropSheet_RemovePage(sheet, index, page) \
  SendMessageW(sheet, PSM_REMOVEPAGE, (WPARAM)(index), (LPARAM)(page))
#define PropSheet_PressButton(sheet, button) SendMessageW(sheet, PSM_PRESSBUTTON, (WPARAM)(button), 0)
#define PropSheet_GetCurrentPageHwnd(sheet) ((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0))
