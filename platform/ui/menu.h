// Menus: menu bars and pop-ups built in code or loaded from a module
// (LoadMenu's handles work with every call here), and TrackPopupMenu.
//
// Headless, a tracked pop-up is answered from the automation's queue of
// menu choices (qx::ui::QueueMenuChoice), else dismissed (no command).
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/window/window.h"

#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_ENABLED MF_ENABLED
#define MFT_STRING MF_STRING
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RADIOCHECK 0x00000200L

#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_DATA 0x00000020
#define MIIM_TYPE 0x00000010

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
};
using MENUITEMINFO = MENUITEMINFOW;
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // with its pop-ups
BOOL IsMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a pop-up it removes
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps it
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED; MF_CHECKED or
// MF_UNCHECKED), or -1 (0xFFFFFFFF) when there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // -1 for a pop-up or a bad position
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
// Without TPM_RETURNCMD the chosen command goes to the window as
// WM_COMMAND and the answer is non-zero when one was chosen; with it the
// answer is the command (0 for none).
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window,
                    const RECT* rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND window, const void* params);
// A top-level window's system menu: its own copy, made on first use with
// "&Move" and "&Close" (SC_MOVE, SC_CLOSE), to which the program may add
// items. `revert`: the copy goes (null). Alt+Space opens it in a dialog;
// an item chosen there is sent as WM_SYSCOMMAND.
HMENU GetSystemMenu(HWND window, BOOL revert);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);
// Accelerators: keys that give a window WM_COMMAND (1 in the high word).
// FVIRTKEY: `key` is a virtual key, pressed with exactly the modifiers the
// entry names; otherwise it is a character (WM_CHAR), case as typed.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
using LPACCEL = ACCEL*;
struct HACCEL__ {
  int unused;
};
using HACCEL = HACCEL__*;
HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Entries of the table into `entries` (at most `count`); a null buffer
// answers the number of entries.
int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count);
// From a module's RT_ACCELERATOR resource (8 bytes an entry: flags, key,
// command, padding; 0x80 in the flags marks the last). The table lives as
// long as the process, as the device's loaded tables do.
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
// A key message that matches an entry becomes WM_COMMAND (WM_SYSCOMMAND for
// an entry whose command is a system menu's) to `window`; before it the
// window's menu is told (WM_INITMENU) unless the window is disabled.
int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg);
#define CreateAcceleratorTable CreateAcceleratorTableW
#define CopyAcceleratorTable CopyAcceleratorTableW
#define LoadAccelerators LoadAcceleratorsW
#define TranslateAccelerator TranslateAcceleratorW

#define AppendMenu AppendMenuW
#define InsertMenu InsertMenuW
#define ModifyMenu ModifyMenuW
#define GetMenuString GetMenuStringW
#define GetMenuItemInfo GetMenuItemInfoW
#define SetMenuItemInfo SetMenuItemInfoW

namespace qx::ui {

// Test control of pop-ups: the next TrackPopupMenu answers with `id` (0:
// dismissed); every tracked menu is recorded with the texts it showed.
void QueueMenuChoice(UINT id);
struct TrackedMenu {
  HWND owner;
  std::vector<std::u16string> items;  // separators as empty texts
  UINT chosen;
};
std::vector<TrackedMenu> TakeTrackedMenus();

}  // namespace qx::ui
