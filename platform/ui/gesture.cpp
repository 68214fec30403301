/*
 * Polls the button and the cursor about every ten milliseconds until the press ends, strays or
 * lasts the hold time, then returns a command or sends WM_CONTEXTMENU.
 */
#include "platform/ui/gesture.h"

DWORD SHRecognizeGesture(SHRGINFO* info) {
  if (!info || info->cbSize < sizeof(SHRGINFO) || !IsWindow(info->hwndClient)) return 0;
  POINT down = info->ptDown;
  ClientToScreen(info->hwndClient, &down);
  const DWORD hold = (info->dwFlags & SHRG_LONGDELAY) ? kGestureLongHoldMs : kGestureHoldMs;
  const DWORD begin = GetTickCount();
  for (;;) {
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) return 0;
    POINT at{};
    GetCursorPos(&at);
    const long dx = at.x - down.x, dy = at.y - down.y;
    // Compares squares: 6 across and 8 down gives 100, which still counts as held.
    if (dx * dx + dy * dy > long{kGestureTolerance} * kGestureTolerance) return 0;
    // Unsigned subtraction stays right when the tick count wraps.
    if (GetTickCount() - begin >= hold) break;
    // Messages sent to the thread's windows are served while it waits.
    MSG message;
    PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);
    Sleep(10);
  }
  if (info->dwFlags & SHRG_RETURNCMD) return GN_CONTEXTMENU;
  HWND target = (info->dwFlags & SHRG_NOTIFYPARENT) ? GetParent(info->hwndClient) : info->hwndClient;
  if (!target) target = info->hwndClient;
  SendMessage(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(info->hwndClient), MAKELPARAM(down.x, down.y));
  return 1;
}
