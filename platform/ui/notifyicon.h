// Notification icons of the shell's taskbar (Shell_NotifyIcon). There is no
// taskbar here: the icons are kept in a table that a taskbar of the device
// may show and tests read.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;

constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[64];
};
using NOTIFYICONDATA = NOTIFYICONDATAW;
using PNOTIFYICONDATA = NOTIFYICONDATAW*;

// Adds, changes or removes the icon of (hWnd, uID): FALSE for an unknown
// message, a record of the wrong size, an icon added twice, or one changed
// or removed that is not there. Only the fields that uFlags names are
// taken; the tip is cut at 63 characters.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);
#define Shell_NotifyIcon Shell_NotifyIconW

namespace qx::ui {

struct NotifyIcon {
  HWND window;
  UINT id;
  UINT callbackMessage;
  HICON icon;
  std::u16string tip;
};
// The icons shown now, in the order they were added.
std::vector<NotifyIcon> NotifyIcons();
void ResetNotifyIcons();

}  // namespace qx::ui
