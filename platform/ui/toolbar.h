// The toolbar control (ToolbarWindow32) and the device's command bar calls
// on it: a row of buttons with pictures from an image list (bitmaps added
// with TB_ADDBITMAP, the standard pictures drawn by the library, or a
// list given with TB_SETIMAGELIST), separators (a separator's iBitmap is
// its width, room for a child control), check buttons and groups, enabled,
// checked, pressed and hidden states. A click on an enabled button sends
// WM_COMMAND (BN_CLICKED, the toolbar's handle) to the parent. With
// TBSTYLE_TOOLTIPS the toolbar keeps a tooltip control whose texts come
// from the parent (TTN_GETDISPINFO with the command id), else the button's
// text, else the part after "\n" of the command's string of the toolbar's
// module. The button under the pointer is its hot item: each change is
// told to the parent (TBN_HOTITEMCHANGE; HICF_LEAVING with no new item when
// the pointer left the buttons), and a flat toolbar raises it.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/tooltip.h"

#define TOOLBARCLASSNAMEW u"ToolbarWindow32"
#define TOOLBARCLASSNAME TOOLBARCLASSNAMEW

// Common control styles.
#define CCS_TOP 0x00000001L
#define CCS_NOMOVEY 0x00000002L
#define CCS_BOTTOM 0x00000003L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_ADJUSTABLE 0x00000020L
#define CCS_NODIVIDER 0x00000040L

#define TBSTYLE_BUTTON 0x00
#define TBSTYLE_SEP 0x01
#define TBSTYLE_CHECK 0x02
#define TBSTYLE_GROUP 0x04
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_DROPDOWN 0x08
#define TBSTYLE_AUTOSIZE 0x10
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_ALTDRAG 0x0400
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_GROUP TBSTYLE_GROUP
#define BTNS_CHECKGROUP TBSTYLE_CHECKGROUP

#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10
#define TBSTATE_WRAP 0x20

#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_INDETERMINATE (WM_USER + 5)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETPARENT (WM_USER + 37)
#define TB_GETBITMAP (WM_USER + 44)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_GETBUTTONINFOW (WM_USER + 63)
#define TB_SETBUTTONINFOW (WM_USER + 64)
#define TB_INSERTBUTTONW (WM_USER + 67)
#define TB_ADDBUTTONSW (WM_USER + 68)
#define TB_HITTEST (WM_USER + 69)
#define TB_GETHOTITEM (WM_USER + 71)  // the button under the pointer, -1 none
#define TB_GETBUTTONINFO TB_GETBUTTONINFOW
#define TB_SETBUTTONINFO TB_SETBUTTONINFOW
#define TB_INSERTBUTTON TB_INSERTBUTTONW
#define TB_ADDBUTTONS TB_ADDBUTTONSW

#define TBIF_IMAGE 0x00000001
#define TBIF_TEXT 0x00000002
#define TBIF_STATE 0x00000004
#define TBIF_STYLE 0x00000008
#define TBIF_LPARAM 0x00000010
#define TBIF_COMMAND 0x00000020
#define TBIF_SIZE 0x00000040
#define TBIF_BYINDEX 0x80000000

// The standard pictures (TB_ADDBITMAP with HINST_COMMCTRL).
#define HINST_COMMCTRL (reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(-1)))
#define IDB_STD_SMALL_COLOR 0
#define IDB_STD_LARGE_COLOR 1
#define STD_CUT 0
#define STD_COPY 1
#define STD_PASTE 2
#define STD_UNDO 3
#define STD_REDOW 4
#define STD_DELETE 5
#define STD_FILENEW 6
#define STD_FILEOPEN 7
#define STD_FILESAVE 8
#define STD_PRINTPRE 9
#define STD_PROPERTIES 10
#define STD_HELP 11
#define STD_FIND 12
#define STD_REPLACE 13
#define STD_PRINT 14

struct TBBUTTON {
  int iBitmap;  // a separator: its width (0: the default)
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  BYTE bReserved[6];
  DWORD_PTR dwData;
  INT_PTR iString;  // a text, or nothing (0)
};
using LPTBBUTTON = TBBUTTON*;
using LPCTBBUTTON = const TBBUTTON*;

struct TBADDBITMAP {
  HINSTANCE hInst;  // null: nID is an HBITMAP; HINST_COMMCTRL: the standard pictures
  UINT_PTR nID;
};
using LPTBADDBITMAP = TBADDBITMAP*;

struct TBBUTTONINFOW {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  LPWSTR pszText;
  int cchText;
};
using TBBUTTONINFO = TBBUTTONINFOW;
using LPTBBUTTONINFOW = TBBUTTONINFOW*;

// A toolbar made, given `bitmaps` pictures of bitmap `bitmapId` of
// `bitmapModule` (null module: `bitmapId` is an HBITMAP), and buttons.
// Sizes of 0 take the defaults (16 x 15 pictures, buttons 7 pixels larger).
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmapModule, UINT_PTR bitmapId,
                     LPCTBBUTTON buttons, int buttonCount, int buttonWidth, int buttonHeight, int bitmapWidth,
                     int bitmapHeight, UINT structSize);

// The device's command bar is a toolbar: its pictures come `count` at a
// time from bitmap `bitmapId` of `module`, each `width` x `height`; answers
// the index of the first, -1 on failure.
int CommandBar_AddBitmap(HWND commandBar, HINSTANCE module, int bitmapId, int count, int width, int height);
#define CommandBar_InsertButton(bar, index, button) \
  static_cast<BOOL>(SendMessageW(bar, TB_INSERTBUTTONW, (index), reinterpret_cast<LPARAM>(button)))
#define CommandBar_AddButtons(bar, count, buttons) \
  static_cast<BOOL>(SendMessageW(bar, TB_ADDBUTTONSW, (count), reinterpret_cast<LPARAM>(buttons)))

namespace qx::ui {
LRESULT ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Puts a toolbar resource (qxrc's `toolbar` statement) on a toolbar: its
// picture size, the bitmap of the same name, and its buttons, the n-th
// button showing picture n. False when the resource is missing or
// damaged, or the bitmap cannot be read (the toolbar is left as it was).
bool LoadToolbarResource(HWND toolbar, HINSTANCE module, LPCWSTR name);
}  // namespace qx::ui

#define TBN_FIRST (0u - 700u)
#define TBN_HOTITEMCHANGE (TBN_FIRST - 13)
#define HICF_MOUSE 0x00000001
#define HICF_ENTERING 0x00000010
#define HICF_LEAVING 0x00000020

struct NMTBHOTITEM {
  NMHDR hdr;
  int idOld;  // the commands of the old and new hot buttons
  int idNew;
  DWORD dwFlags;
};
