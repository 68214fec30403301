// The tooltip control (tooltips_class32): tools are rectangles of a window
// or whole windows (TTF_IDISHWND); the mouse messages of those windows
// reach it by TTM_RELAYEVENT or, with TTF_SUBCLASS, by itself. When the
// pointer rests on a tool for the initial delay (on the platform clock),
// its text is shown in a top-level window under the pointer; a press or
// leaving the tool takes it away, and so does the auto-pop delay. A tool
// whose text is LPSTR_TEXTCALLBACK asks the tool's window with
// TTN_GETDISPINFO each time it is shown.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

#define TOOLTIPS_CLASSW u"tooltips_class32"
#define TOOLTIPS_CLASS TOOLTIPS_CLASSW

#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02

#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_SUBCLASS 0x0010
#define TTF_TRANSPARENT 0x0100

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ADDTOOL TTM_ADDTOOLW
#define TTM_DELTOOL TTM_DELTOOLW
#define TTM_NEWTOOLRECT TTM_NEWTOOLRECTW
#define TTM_GETTOOLINFO TTM_GETTOOLINFOW
#define TTM_SETTOOLINFO TTM_SETTOOLINFOW
#define TTM_GETTEXT TTM_GETTEXTW
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTW

#define TTN_FIRST (0u - 520u)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_GETDISPINFO TTN_GETDISPINFOW
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
#define TTN_NEEDTEXT TTN_GETDISPINFOW


struct TOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;  // a text, LPSTR_TEXTCALLBACK, or a string id of hinst
  LPARAM lParam;
};
using TOOLINFO = TOOLINFOW;
using TTTOOLINFOW = TOOLINFOW;
using LPTOOLINFOW = TOOLINFOW*;

struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;  // a text, or a string id of hinst
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
using NMTTDISPINFO = NMTTDISPINFOW;
using TOOLTIPTEXTW = NMTTDISPINFOW;
using LPNMTTDISPINFOW = NMTTDISPINFOW*;

namespace qx::ui {

LRESULT TooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The default delays, in milliseconds of the platform clock.
inline constexpr UINT kTooltipInitialDelay = 500;
inline constexpr UINT kTooltipReshowDelay = 100;
inline constexpr UINT kTooltipAutoPopDelay = 5000;

}  // namespace qx::ui
