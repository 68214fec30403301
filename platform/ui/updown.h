// The up-down control (msctls_updown32): two arrows that move a position
// within a range, one step at a time and again and again while held (on
// the platform clock). Each step asks the parent first (UDN_DELTAPOS: a
// non-zero answer refuses it), then tells it (WM_VSCROLL, or WM_HSCROLL
// with UDS_HORZ, SB_THUMBPOSITION and the position). A buddy window (the
// edit before it with UDS_AUTOBUDDY) shows the position with
// UDS_SETBUDDYINT, and with UDS_ARROWKEYS its Up and Down keys step too.
// Positions outside the range are clamped to it.
#pragma once

#include "platform/ui/dialog.h"

#define UPDOWN_CLASSW u"msctls_updown32"
#define UPDOWN_CLASS UPDOWN_CLASSW

#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080

#define UD_MAXVAL 0x7FFF
#define UD_MINVAL (-UD_MAXVAL)

#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

#define UDN_FIRST (0u - 721u)
#define UDN_DELTAPOS (UDN_FIRST - 1)

struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
using LPNMUPDOWN = NMUPDOWN*;
using NM_UPDOWN = NMUPDOWN;

struct UDACCEL {
  UINT nSec;
  UINT nInc;
};

// An up-down control with its range, position and buddy.
HWND CreateUpDownControl(DWORD style, int x, int y, int width, int height, HWND parent, int id, HINSTANCE instance,
                         HWND buddy, int upper, int lower, int position);

namespace qx::ui {
LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The delays of a held arrow, in milliseconds of the platform clock.
inline constexpr UINT kSpinFirstRepeat = 500;
inline constexpr UINT kSpinRepeat = 100;
}  // namespace qx::ui
