// Windows, window classes, message queues, timers, focus and keyboard state.
//
// Windows are entries of a process-wide table: an HWND is a number, and a
// stale or forged one is refused (ERROR_INVALID_WINDOW_HANDLE), never
// dereferenced. Each window belongs to the thread that created it; its
// procedure runs on that thread. Every thread gets a message queue on first
// use. Time stamps, timers and time-outs follow the platform clock (see
// platform/time/time.h), so the manual test clock drives them.
//
// Top-level windows of other processes of the same device root can be found
// (FindWindow) and reached by PostMessage/SendMessage; wParam and lParam
// cross as plain numbers. Such a window is known here by a handle of our
// own that stands for it.
//
// Pointer-sized values (procedures, user data, dialog slots) go through the
// ...LongPtr functions: LONG is 32 bits on this platform as on the device,
// so SetWindowLong keeps only 32 bits.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/kernel/kernel.h"

#ifndef CALLBACK
#define CALLBACK
#endif

// Errors of this module that the shared list does not carry.
#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif
#ifndef ERROR_INVALID_MENU_HANDLE
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_WINDOW_OF_OTHER_THREAD
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif
#ifndef ERROR_CLASS_DOES_NOT_EXIST
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#endif
#ifndef ERROR_CLASS_HAS_WINDOWS
#define ERROR_CLASS_HAS_WINDOWS 1412L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif
#ifndef ERROR_NOT_ENOUGH_QUOTA
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

// ---------------------------------------------------------------------------
// Procedures and records

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD tick);
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM lParam);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // GetTickCount when the message was posted
  POINT pt;    // cursor position (screen) when the message was posted
};
using LPMSG = MSG*;
using PMSG = MSG*;

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
using WNDCLASS = WNDCLASSW;
using LPWNDCLASSW = WNDCLASSW*;
using LPWNDCLASS = WNDCLASSW*;

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTW;
using LPCREATESTRUCTW = CREATESTRUCTW*;
using LPCREATESTRUCT = CREATESTRUCTW*;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

// ---------------------------------------------------------------------------
// Messages

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_WININICHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define ICON_SMALL 0
#define ICON_BIG 1
#define ICON_SMALL2 2
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
#define WM_IME_STARTCOMPOSITION 0x010D
#define WM_IME_ENDCOMPOSITION 0x010E
#define WM_IME_COMPOSITION 0x010F
#define WM_IME_KEYLAST 0x010F
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
#define WM_GETMINMAXINFO 0x0024
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_CAPTURECHANGED 0x0215
#define WM_IME_SETCONTEXT 0x0281
#define WM_IME_NOTIFY 0x0282
#define WM_IME_CONTROL 0x0283
#define WM_IME_COMPOSITIONFULL 0x0284
#define WM_IME_SELECT 0x0285
#define WM_IME_CHAR 0x0286
#define WM_IME_REQUEST 0x0288
#define WM_IME_KEYDOWN 0x0290
#define WM_IME_KEYUP 0x0291
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_HOTKEY 0x0312
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_ACTIVATE
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
// WM_SIZE
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
// Mouse message key flags (wParam)
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define WHEEL_DELTA 120
// WM_NCHITTEST, WM_MOUSEACTIVATE
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
// WM_SYSCOMMAND
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120
#define SC_KEYMENU 0xF100  // the menu opened from the keyboard
// WM_GETDLGCODE
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// ---------------------------------------------------------------------------
// Styles

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_CHILDWINDOW WS_CHILD
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_NODRAG 0x40000000L
#define WS_EX_CAPTIONOKBTN 0x80000000L

// CreateWindowEx position and size: the system's choice. For a top-level
// window that is the work area, as on the device.
#define CW_USEDEFAULT ((int)0x80000000)

// ---------------------------------------------------------------------------
// Window slots

#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_HWNDPARENT GWL_HWNDPARENT
#define GWLP_ID GWL_ID
#define GWLP_USERDATA GWL_USERDATA

// Dialog windows carry DLGWINDOWEXTRA extra bytes holding three
// pointer-sized slots at these offsets (a pointer is 8 bytes here, so the
// offsets are those of a 64-bit system; use the names).
#define DWL_MSGRESULT 0
#define DWL_DLGPROC 8
#define DWL_USER 16
#define DWLP_MSGRESULT DWL_MSGRESULT
#define DWLP_DLGPROC DWL_DLGPROC
#define DWLP_USER DWL_USER
#define DLGWINDOWEXTRA 24

#define GCL_MENUNAME (-8)
#define GCL_HBRBACKGROUND (-10)
#define GCL_HCURSOR (-12)
#define GCL_HICON (-14)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCL_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCLP_MENUNAME GCL_MENUNAME
#define GCLP_HBRBACKGROUND GCL_HBRBACKGROUND
#define GCLP_HCURSOR GCL_HCURSOR
#define GCLP_HICON GCL_HICON
#define GCLP_WNDPROC GCL_WNDPROC

// ---------------------------------------------------------------------------
// Show, position and hierarchy

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400

#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)
#define HWND_MESSAGE ((HWND)(intptr_t)-3)
#define HWND_DESKTOP ((HWND)0)
#define HWND_BROADCAST ((HWND)0xFFFF)

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// ---------------------------------------------------------------------------
// Queues and waits

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)

// PeekMessage: only these kinds (in the high word of the flags).
#define PM_QS_INPUT (QS_INPUT << 16)
#define PM_QS_POSTMESSAGE ((QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16)
#define PM_QS_PAINT (QS_PAINT << 16)
#define PM_QS_SENDMESSAGE (QS_SENDMESSAGE << 16)

#define MWMO_WAITALL 0x0001  // not supported: the call fails
#define MWMO_ALERTABLE 0x0002
#define MWMO_INPUTAVAILABLE 0x0004

#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008

// GetMessageSource: where the last message the thread took came from.
#define MSGSRC_UNKNOWN 0
#define MSGSRC_SOFTWARE_POST 1
#define MSGSRC_HARDWARE_KEYBOARD 2
#define MSGSRC_HARDWARE_MOUSE 3
#define MSGSRC_OTHER_PROCESS 4  // posted by another process of the device root

#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

// ---------------------------------------------------------------------------
// Keys

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// '0'-'9' and 'A'-'Z' are their own virtual keys.
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_SLEEP 0x5F
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA       // ;:
#define VK_OEM_PLUS 0xBB    // =+
#define VK_OEM_COMMA 0xBC   // ,<
#define VK_OEM_MINUS 0xBD   // -_
#define VK_OEM_PERIOD 0xBE  // .>
#define VK_OEM_2 0xBF       // /?
#define VK_OEM_3 0xC0       // `~
#define VK_OEM_4 0xDB       // [{
#define VK_OEM_5 0xDC       // \|
#define VK_OEM_6 0xDD       // ]}
#define VK_OEM_7 0xDE       // '"
#define VK_SEMICOLON VK_OEM_1
#define VK_EQUAL VK_OEM_PLUS
#define VK_COMMA VK_OEM_COMMA
#define VK_HYPHEN VK_OEM_MINUS
#define VK_PERIOD VK_OEM_PERIOD
#define VK_SLASH VK_OEM_2
#define VK_BACKQUOTE VK_OEM_3
#define VK_LBRACKET VK_OEM_4
#define VK_BACKSLASH VK_OEM_5
#define VK_RBRACKET VK_OEM_6
#define VK_APOSTROPHE VK_OEM_7
#define VK_PROCESSKEY 0xE5
// A character rather than a key: its key messages carry the UTF-16 unit in
// the high word of lParam, and TranslateMessage gives that character.
#define VK_PACKET 0xE7
#define VK_ATTN 0xF6

// MapVirtualKey's translations, from the US keyboard's table: a virtual
// key to its scan code (set 1), a scan code to its virtual key, a virtual
// key to its unshifted character (letters upper-case). 0 where none.
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2
UINT MapVirtualKey(UINT code, UINT mapType);
#define MapVirtualKeyW MapVirtualKey

#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_SILENT 0x0004

#define MOUSEEVENTF_MOVE 0x0001
#define MOUSEEVENTF_LEFTDOWN 0x0002
#define MOUSEEVENTF_LEFTUP 0x0004
#define MOUSEEVENTF_RIGHTDOWN 0x0008
#define MOUSEEVENTF_RIGHTUP 0x0010
#define MOUSEEVENTF_MIDDLEDOWN 0x0020
#define MOUSEEVENTF_MIDDLEUP 0x0040
#define MOUSEEVENTF_WHEEL 0x0800
#define MOUSEEVENTF_ABSOLUTE 0x8000  // dx, dy on a 0-65535 scale of the screen

// Scroll bars (controls and the bars of windows with WS_HSCROLL/WS_VSCROLL).
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_LEFT 6
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;


// ---------------------------------------------------------------------------
// System metrics and parameters

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXFIXEDFRAME 7
#define SM_CYFIXEDFRAME 8
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME 32
#define SM_CYSIZEFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50

#define SPI_SETWORKAREA 47
#define SPI_GETWORKAREA 48
// The power manager's idle time-outs in seconds (uiParam to set, a UINT
// read), kept by the window system.
#define SPI_GETBATTERYIDLETIMEOUT 250
#define SPI_SETBATTERYIDLETIMEOUT 251
#define SPI_GETEXTERNALIDLETIMEOUT 252
#define SPI_SETEXTERNALIDLETIMEOUT 253
// The contrast of smoothed text, 1000-2200 (1400 at start); uiParam
// carries the value to set, pvParam receives the value read.
#define SPI_GETFONTSMOOTHINGCONTRAST 0x200C
#define SPI_SETFONTSMOOTHINGCONTRAST 0x200D
#define SPIF_UPDATEINIFILE 0x0001
#define SPIF_SENDCHANGE 0x0002

// ---------------------------------------------------------------------------
// Functions

#define MAKEINTATOM(i) ((LPCWSTR)(ULONG_PTR)((WORD)(i)))

// Classes. A class is found by name (without case) or by its atom.
ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW windowClass);
int GetClassNameW(HWND window, LPWSTR buffer, int size);
DWORD GetClassLongW(HWND window, int index);
DWORD SetClassLongW(HWND window, int index, LONG value);
ULONG_PTR GetClassLongPtrW(HWND window, int index);
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);
#define RegisterClass RegisterClassW
#define UnregisterClass UnregisterClassW
#define GetClassInfo GetClassInfoW
#define GetClassName GetClassNameW
#define GetClassLong GetClassLongW
#define SetClassLong SetClassLongW
#define GetClassLongPtr GetClassLongPtrW
#define SetClassLongPtr SetClassLongPtrW

// Windows.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
#define CreateWindowEx CreateWindowExW
#define CreateWindowW(className, windowName, style, x, y, width, height, parent, menu, instance, \
                      param)                                                                     \
  CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, \
                  param)
#define CreateWindow CreateWindowW
// Only the owner thread destroys a window (ERROR_ACCESS_DENIED otherwise).
// Owned windows go first; then the window gets WM_DESTROY before its
// children, and WM_NCDESTROY after them.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#define DefWindowProc DefWindowProcW
#define CallWindowProc CallWindowProcW

// Slots: the GWL_ indexes, or a byte offset into the class's window extra
// bytes (4 bytes for ...Long, 8 for ...LongPtr). The previous value is
// returned; 0 with ERROR_INVALID_INDEX for a bad index.
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW

// Properties: named (string or MAKEINTATOM) HANDLE values of a window.
BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND window, LPCWSTR name);
HANDLE RemovePropW(HWND window, LPCWSTR name);
#define SetProp SetPropW
#define GetProp GetPropW
#define RemoveProp RemovePropW

// Hierarchy. GetParent answers the parent of a child window and the owner
// of a top-level one.
HWND GetParent(HWND window);
HWND SetParent(HWND window, HWND newParent);
HWND GetWindow(HWND window, UINT relation);
HWND GetAncestor(HWND window, UINT flags);
BOOL IsChild(HWND parent, HWND window);
HWND GetDesktopWindow();
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
// This process's top-level windows; in the desktop world then every other
// program's of the same desktop root (GetClassName, GetWindowThreadProcessId,
// ShowWindow and SetForegroundWindow reach those).
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
// Top-level windows of this process first, then of the other processes of
// the device root. The class without case, the title exactly; a null
// argument matches any.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
#define FindWindow FindWindowW

// State, position and text. Screen coordinates for top-level windows,
// parent client coordinates for children. Windows have no frame here: the
// client area is the whole window.
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);  // answers whether it was disabled
BOOL ShowWindow(HWND window, int command);   // answers whether it was visible
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// The window rectangle a client rectangle needs with the frame these styles
// give (a caption, borders, a menu bar, scroll bars).
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
using LPMINMAXINFO = MINMAXINFO*;
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL BringWindowToTop(HWND window);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT point);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR buffer, int size);  // bounded, terminates
int GetWindowTextLengthW(HWND window);
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW

// Painting. A window with an invalid area gets WM_PAINT when its thread's
// queue is otherwise empty (before timers). The DC that BeginPaint gives
// comes from the paint hooks (qx::window::SetPaintHooks); without them it is
// a stand-in handle that draws nothing.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);  // null window: all windows
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND window);
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);  // region unsupported
// The window is hit only inside the region (window coordinates), which
// the system owns from then on; NULL removes it. Drawing is not clipped.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw);
int GetWindowRgn(HWND window, HRGN region);  // copies it into `region`; ERROR if none

// The scroll bars of windows (SB_HORZ, SB_VERT) and scroll-bar controls (SB_CTL).
int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
int GetScrollPos(HWND window, int bar);
BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
BOOL ShowScrollBar(HWND window, int bar, BOOL show);
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// Focus, activation, foreground and capture. Focus, active window and
// capture are per thread; the foreground window is the process's.
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// Messages.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, DWORD_PTR* result);
BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ReplyMessage(LRESULT result);
BOOL InSendMessage();
void PostQuitMessage(int exitCode);
// 1 for a message, 0 for WM_QUIT, -1 for a bad window filter.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
BOOL WaitMessage();
DWORD GetQueueStatus(UINT flags);
DWORD GetMessageTime();
DWORD GetMessagePos();
UINT GetMessageSource();
// Waits for the handles or for queue input of the kinds in `wakeMask`; the
// queue answers WAIT_OBJECT_0 + count. Messages sent to this thread from
// other threads are handled during the wait (and end it when `wakeMask`
// has QS_SENDMESSAGE).
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wakeMask, DWORD flags);
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);
// 0xC000-0xFFFF; the same id for the same string (without case) in every
// process of the device root.
UINT RegisterWindowMessageW(LPCWSTR name);
#define PostMessage PostMessageW
#define PostThreadMessage PostThreadMessageW
#define SendMessage SendMessageW
#define SendMessageTimeout SendMessageTimeoutW
#define SendNotifyMessage SendNotifyMessageW
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define RegisterWindowMessage RegisterWindowMessageW

// Timers: WM_TIMER when a timer of the thread is due and nothing else
// waits, in every message loop of the thread; one WM_TIMER however late.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Keyboard and mouse. GetKeyState follows the input messages the thread has
// taken; GetAsyncKeyState the input as it comes.
SHORT GetKeyState(int key);
SHORT GetAsyncKeyState(int key);
// The window system reads its settings again: NWUS_KEYBD_REPEAT_CHANGED
// reads HKEY_CURRENT_USER "ControlPanel\Keybd" `RepeatRate`, and a held key
// repeats only while it is not 0.
// Programs bind it by name from coredll.so.
#define NWUS_KEYBD_REPEAT_CHANGED 2
namespace qx::window {
void NotifyWinUserSystem(DWORD what);
}
void keybd_event(BYTE key, BYTE scan, DWORD flags, ULONG_PTR extra);
void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extra);
// The longest time between the two taps of a double tap (500 ms).
UINT GetDoubleClickTime();
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
// The system's cursors by id: arrow, I-beam, wait, the sizing arrows and
// the hand (others give null). The handle stands for the id; SetCursor answers the previous one.
#define IDC_ARROW ((LPCWSTR)(ULONG_PTR)32512)
#define IDC_IBEAM ((LPCWSTR)(ULONG_PTR)32513)
#define IDC_WAIT ((LPCWSTR)(ULONG_PTR)32514)
#define IDC_SIZENWSE ((LPCWSTR)(ULONG_PTR)32642)
#define IDC_SIZENESW ((LPCWSTR)(ULONG_PTR)32643)
#define IDC_SIZEWE ((LPCWSTR)(ULONG_PTR)32644)
#define IDC_SIZENS ((LPCWSTR)(ULONG_PTR)32645)
#define IDC_SIZEALL ((LPCWSTR)(ULONG_PTR)32646)
#define IDC_HAND ((LPCWSTR)(ULONG_PTR)32649)
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
#define LoadCursor LoadCursorW
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Files dropped on a window (WM_DROPFILES, wParam the HDROP): only windows
// that called DragAcceptFiles (WS_EX_ACCEPTFILES) or have a parent that did
// get them. The receiver reads the names and frees the handle.
#define WM_DROPFILES 0x0233
struct HDROP__ {
  int unused;
};
using HDROP = HDROP__*;
void DragAcceptFiles(HWND window, BOOL accept);
// index 0xFFFFFFFF: the number of files; a null buffer: the length of the
// name without its terminator; otherwise the name, cut to `size` - 1.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
#define DragQueryFile DragQueryFileW
BOOL DragQueryPoint(HDROP drop, LPPOINT point);  // client coordinates of the drop
void DragFinish(HDROP drop);

// The clipboard: one per process, taken by the window that opened it.
// Data are global memory blocks (GlobalAlloc); the clipboard owns what it
// is given. CF_TEXT (the ANSI code page) and CF_UNICODETEXT are each made
// from the other when only one was put.
#define CF_TEXT 1
#define CF_UNICODETEXT 13
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();  // only while open; the opener becomes the owner
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);  // the clipboard's own block: read, never free
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();

int GetSystemMetrics(int index);
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);

// The clipboard: text only. CF_TEXT (the ANSI code page) and
// CF_UNICODETEXT are each made from the other. One program holds it open at
// a time; GetClipboardData's block stays the clipboard's.
#define CF_TEXT 1
#define CF_UNICODETEXT 13
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
HANDLE GetClipboardData(UINT format);
// Takes the GlobalAlloc block (text up to its first terminator).
HANDLE SetClipboardData(UINT format, HANDLE data);
#define SystemParametersInfo SystemParametersInfoW

// Rectangles.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT to, const RECT* from);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
BOOL IntersectRect(LPRECT result, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT result, const RECT* a, const RECT* b);
BOOL SubtractRect(LPRECT result, const RECT* a, const RECT* b);

// ---------------------------------------------------------------------------
// Input method: one context per window, holding its last result string.

struct HIMC__ {
  int unused;
};
using HIMC = HIMC__*;
#define GCS_COMPSTR 0x0008
#define GCS_RESULTSTR 0x0800
#define IMM_ERROR_NODATA (-1)
#define IMM_ERROR_GENERAL (-2)

HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
// Bytes of the string asked for (GCS_RESULTSTR; no composition string is
// ever pending): copied when the buffer holds them all, else only counted
// when the buffer is empty; IMM_ERROR_GENERAL for a buffer too small.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bufferBytes);

// ---------------------------------------------------------------------------
// Display settings: the screen's orientation and the paper orientation.

#define DM_ORIENTATION 0x00000001u
#define DM_DISPLAYORIENTATION 0x00800000u
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMDO_0 0u
#define DMDO_90 1u
#define DMDO_180 2u
#define DMDO_270 4u
#define CDS_TEST 0x00000004u
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_BADPARAM (-5)
// The fields of the device's mode record that are used.
struct DEVMODEW {
  WORD dmSize;
  DWORD dmFields;
  short dmOrientation;  // DM_ORIENTATION: DMORIENT_...
  DWORD dmDisplayOrientation;  // DM_DISPLAYORIENTATION: DMDO_...
};
using LPDEVMODEW = DEVMODEW*;
// DM_DISPLAYORIENTATION with CDS_TEST answers the current orientation;
// without it turns the screen: at DMDO_90 and DMDO_270 its width and
// height (GetSystemMetrics, the display back-end) are swapped; a work area
// of its own keeps its distance from each edge; every top-level window is
// told (WM_SETTINGCHANGE, SPI_SETWORKAREA). DM_ORIENTATION is taken and
// kept. No device name and no other field is supported
// (DISP_CHANGE_BADPARAM); a refused request changes nothing.
LONG ChangeDisplaySettingsExW(LPCWSTR device, LPDEVMODEW mode, HWND window, DWORD flags, LPVOID parameter);
#define ChangeDisplaySettingsEx ChangeDisplaySettingsExW

// ---------------------------------------------------------------------------
// Platform side and test control

namespace qx::window {

// Test control and displays: the id of the cursor set now (32512 the
// arrow, 32514 wait; 0 none).
int CurrentCursorId();

// What BeginPaint/EndPaint and DefWindowProc's WM_ERASEBKGND use to draw;
// the gdi module installs them. Any may be null.
struct PaintHooks {
  HDC (*acquire)(HWND window);             // a DC on the window's client area
  void (*release)(HWND window, HDC dc);
  void (*fill)(HDC dc, const RECT& area, HBRUSH brush);
};
void SetPaintHooks(const PaintHooks& hooks);
// The invalid area's rectangles (client coordinates) into `rects`, at most
// `capacity` of them (one bounding rectangle when it has more); their
// count, 0 when nothing is invalid. A paint that copies only these leaves
// what did not change alone.
constexpr int kMaxInvalidParts = 32;
int GetUpdateRects(HWND window, RECT* rects, int capacity);
// All a DC of the window needs to draw, found under one hold of the lock
// (a screen of text is some sixty drawings): its top-level window, where
// its client area (or, `wholeWindow`, the window with its frame) lies on
// that window's memory, the part of it inside every parent's client area
// (its own coordinates) and, for WS_CLIPCHILDREN, the visible children (the
// memory's coordinates). False for no window.
struct DrawingPlace {
  HWND root = nullptr;
  POINT origin{};
  RECT client{};
  std::vector<RECT> children;
};
bool FindDrawingPlace(HWND window, bool wholeWindow, DrawingPlace& place);

// The frame of a window, in window coordinates (0, 0 its top-left corner).
// Top-level windows of the desktop world have a caption (WS_CAPTION), a
// sizing border (WS_THICKFRAME), a dialog frame or a line (WS_BORDER), and a
// menu bar when the menu module gave them one; any window has the scroll
// bars its WS_VSCROLL and WS_HSCROLL ask for. Empty rectangles where a part
// is absent. On the device windows have no frame but their scroll bars: its
// programs lay themselves out on the whole window.
struct FrameParts {
  RECT window{};
  RECT client{};
  RECT caption{};   // the band with the title, the close button inside it
  RECT close{};
  RECT menuBar{};
  RECT vertical{};  // scroll bars
  RECT horizontal{};
  RECT sizeBox{};   // the corner between two scroll bars
  int border = 0;
  bool sizing = false;  // the border resizes the window
};
bool GetFrameParts(HWND window, FrameParts& parts);
// Where the arrows, the page areas and the thumb of a scroll bar lie.
struct ScrollBarParts {
  RECT lineUp{}, pageUp{}, thumb{}, pageDown{}, lineDown{};
  bool active = false;  // the range exceeds the page: there is a thumb
};
ScrollBarParts LayOutScrollBar(const RECT& bar, bool vertical, const SCROLLINFO& info);
// A scroll bar's state changed as SetScrollInfo changes it (the position
// kept within the range less a page), and read as GetScrollInfo reads it.
void ApplyScrollInfo(SCROLLINFO& state, const SCROLLINFO& info);
void ReadScrollInfo(const SCROLLINFO& state, SCROLLINFO& info);
// Follows the pointer on a scroll bar pressed at `screen` until the button
// is released: `notify` is told WM_VSCROLL or WM_HSCROLL (line and page
// steps, the thumb's track and final position, SB_ENDSCROLL), with
// `control` as lParam (a scroll-bar control; null for a window's own bar).
void TrackScrollBar(HWND notify, HWND control, const RECT& barOnScreen, bool vertical, POINT screen);
// The menu module's part of the frame: the height of a window's menu bar
// (0: none), and who draws frames and opens the menu bar.
void SetMenuBarHeight(HWND window, int height);
struct FrameHooks {
  void (*paint)(HWND window);                      // WM_NCPAINT: caption, borders, bars, menu bar
  void (*menuBar)(HWND window, POINT screen);      // a press on the menu bar
  bool (*keyMenu)(HWND window, WCHAR key);         // Alt, F10 (0) or Alt+letter: true when a bar took it
};
void SetFrameHooks(const FrameHooks& hooks);
// The frame is drawn again (caption, activation, scroll bars, menu bar).
void InvalidateFrame(HWND window);

// The device's system control classes (Button, Edit, ...) always exist:
// a window of a class that is not registered yet has the provider register
// them first (the ui module installs it).
void SetSystemClassProvider(void (*provider)());

// Actions of SystemParametersInfo this module does not know go to the
// handler (the ui module adds the input panel's).
using SystemParameterHandler = BOOL (*)(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
void SetSystemParameterHandler(SystemParameterHandler handler);

// The name GetClassName answers for the windows of a class, by which
// FindWindow and RegisterClass find it too; null gives the class its own
// name back. ERROR_CLASS_DOES_NOT_EXIST for a class this process lacks.
BOOL SetClassAlias(LPCWSTR className, LPCWSTR alias);

// A character typed as such (not as a key): key-down and key-up of
// VK_PACKET as keyboard input, as the device's input panel sends it.
void InjectCharacter(WCHAR character);
// Waits, at most `realMs` of real time, until the program in front (of this
// process or another) has taken every key and character typed so far, so
// that a message posted next reaches it after them (posted messages are
// otherwise taken before input). False on time-out.
bool WaitForInputTaken(DWORD realMs = 10000);
// Posts to a window of this process a message that its thread takes in
// turn with the keys typed before it (those kept for the next window in
// front too), not ahead of them as a posted message is: a display's menu
// key, which the box that a Return typed just before it closes would
// otherwise refuse. Another process's window is posted to as usual.
BOOL PostBehindTypedInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Pointer input at a screen position: WM_MOUSEMOVE, WM_LBUTTONDOWN,
// WM_LBUTTONUP, WM_RBUTTONDOWN or WM_RBUTTONUP (double clicks are made from
// downs for classes with CS_DBLCLKS).
void InjectPointer(UINT message, POINT screen);
// Files dropped at a screen position (the display's road, and tests'): the
// window there that accepts files, or its nearest ancestor that does, is
// posted WM_DROPFILES. False when no window there accepts them.
bool InjectDroppedFiles(const std::vector<std::u16string>& paths, POINT screen);
// Text an input method composed for a window: its result string, then
// WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (GCS_RESULTSTR) and
// WM_IME_ENDCOMPOSITION posted to the window.
BOOL InjectComposition(HWND window, const WCHAR* text, size_t length);

// Handles, on the calling thread, everything its queue has now or brings
// about meanwhile (sent, posted, input, paint, due timers; translated and
// dispatched; WM_QUIT is taken and counted) until nothing is left or
// `limit` messages were handled. Answers the number handled.
size_t PumpUntilIdle(size_t limit = 10000);

// Records every message a window's procedure is given from now on.
struct ReceivedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
void RecordMessages(HWND window, bool on);
std::vector<ReceivedMessage> TakeReceivedMessages(HWND window);

// True while the calling thread handles a message that another process of
// the device root posted or sent. Its wParam and lParam are plain numbers
// there: a procedure must never take them for pointers of this process.
bool MessageCameFromAnotherProcess();

// A fresh start for the next test: the calling thread's windows are
// destroyed and its queue, timers, key state, focus and quit flag
// cleared; classes without windows are unregistered; the foreground
// window, the async key state and the cursor are reset, and the device
// root is looked up again on next use.
void ResetForTest();

// Test control of the display settings: whether orientations other than
// DMDO_0 are taken (DISP_CHANGE_BADMODE when not; taken at the start); the
// requests made (not the queries) since the last call; all back to their
// start and the screen turned back to DMDO_0.
void AllowDisplayTurning(bool allow);
std::vector<DEVMODEW> TakeDisplaySettingsRequests();
void ResetDisplaySettingsForTest();
// Test control: the display cannot report its rotation (the CDS_TEST query
// of DM_DISPLAYORIENTATION answers DISP_CHANGE_BADMODE); a device whose
// smoothed-text contrast cannot be set.
void RefuseDisplayOrientationQuery(bool refuse);
void RefuseFontSmoothingContrast(bool refuse);
// The screen's rotation in degrees (0, 90, 180, 270).
int DisplayRotation();

// Test control of the clipboard: the text it holds (empty: none), and
// putting text on it as another program would.
std::u16string ClipboardTextForTest();
void SetClipboardTextForTest(const std::u16string& text);
// The desktop's clipboard (the sdl display joins it): read when a program
// opens the clipboard, told of the text a program puts on it. Null: none.
struct DesktopClipboard {
  bool (*read)(std::u16string* text);
  void (*write)(const std::u16string& text);
};
void SetDesktopClipboard(const DesktopClipboard* clipboard);

}  // namespace qx::window
