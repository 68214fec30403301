// The status bar (msctls_statusbar32): a strip along the bottom of its
// parent, in parts whose right edges the program sets (-1: to the end),
// each with a text ("\t" before a text centres it, two right-align it);
// simple mode shows one text of its own across the whole bar (a menu
// item's prompt) and keeps the parts' texts for when it ends. With
// SBARS_SIZEGRIP a size grip is drawn in the right-hand corner.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

#define STATUSCLASSNAMEW u"msctls_statusbar32"
#define STATUSCLASSNAME STATUSCLASSNAMEW

#define SBARS_SIZEGRIP 0x0100

#define SB_SETTEXTW (WM_USER + 11)
#define SB_GETTEXTW (WM_USER + 13)
#define SB_GETTEXTLENGTHW (WM_USER + 12)
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETTEXT SB_SETTEXTW
#define SB_GETTEXT SB_GETTEXTW
#define SB_GETTEXTLENGTH SB_GETTEXTLENGTHW

#define SB_SIMPLEID 0x00FF  // the part number of simple mode's text
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200
#define SBT_OWNERDRAW 0x1000

// A status bar at the bottom of `parent`, showing `text` in its first part.
HWND CreateStatusWindowW(LONG style, LPCWSTR text, HWND parent, UINT id);
#define CreateStatusWindow CreateStatusWindowW

namespace qx::ui {
LRESULT StatusBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace qx::ui
