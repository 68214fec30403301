/*
 * Keeps the notification icons in a table keyed by window and id, in the order they were added.
 * Shell_NotifyIconW changes it and NotifyIcons returns a copy, all under one mutex.
 */
#include "platform/ui/notifyicon.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_lock;
std::vector<qx::ui::NotifyIcon> g_icons;

// A field whose flag is missing keeps its value: the empty start of a new icon, or what a modified
// one had.
void Take_fields(qx::ui::NotifyIcon& icon, const NOTIFYICONDATAW& data) {
  if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
  if (data.uFlags & NIF_TIP) {
    icon.tip.clear();
    // Stops at the terminator or after 63 characters, so an unterminated szTip is not read past
    // its end.
    for (size_t i = 0; i + 1 < std::size(data.szTip) && data.szTip[i]; ++i) icon.tip.push_back(data.szTip[i]);
  }
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  if (!data || data->cbSize != sizeof(NOTIFYICONDATAW)) return FALSE;
  std::lock_guard<std::mutex> hold(g_lock);
  // The iterator stays good because the lock is held until the return.
  auto found = std::find_if(g_icons.begin(), g_icons.end(), [&](const qx::ui::NotifyIcon& icon) {
    return icon.window == data->hWnd && icon.id == data->uID;
  });
  switch (message) {
    case NIM_ADD: {
      if (found != g_icons.end()) return FALSE;
      qx::ui::NotifyIcon icon{data->hWnd, data->uID, 0, nullptr, {}};
      Take_fields(icon, *data);
      g_icons.push_back(icon);
      return TRUE;
    }
    case NIM_MODIFY:
      if (found == g_icons.end()) return FALSE;
      Take_fields(*found, *data);
      return TRUE;
    case NIM_DELETE:
      if (found == g_icons.end()) return FALSE;
      g_icons.erase(found);
      return TRUE;
    default:
      return FALSE;
  }
}

namespace qx::ui {

std::vector<NotifyIcon> NotifyIcons() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_icons;
}

void ResetNotifyIcons() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_icons.clear();
}

}  // namespace qx::ui
