// What the About pages of the device libraries do alike: while the page
// shows, a 2000 ms timer (id 1) refreshes it, at once when it appears; any
// other position change and its destruction stop the timer; a command marks
// the property sheet changed. Each page answers WM_TIMER itself.
#pragma once

#include "platform/windows.h"

// True when the message was one of these, with the dialog procedure's
// answer in `answer`.
inline bool Handle_about_page_message(HWND dialog, UINT message, WPARAM, LPARAM lParam, INT_PTR& answer) {
  constexpr UINT_PTR kTimer = 1;
  constexpr UINT kTimerMs = 2000;
  switch (message) {
    case WM_WINDOWPOSCHANGED: {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (position && (position->flags & SWP_SHOWWINDOW)) {
        SetTimer(dialog, kTimer, kTimerMs, nullptr);
        SendMessageW(dialog, WM_TIMER, kTimer, 0);
      } else {
        KillTimer(dialog, kTimer);
      }
      answer = FALSE;
      return true;
    }
    case WM_DESTROY:
      KillTimer(dialog, kTimer);
      answer = FALSE;
      return true;
    case WM_COMMAND:
      SendMessageW(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
      answer = TRUE;
      return true;
    default:
      return false;
  }
}
