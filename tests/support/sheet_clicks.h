// Where a person's click on each control of each page of a property sheet
// goes: the window under the control's centre must be the control (or a
// window of its own), whatever the sheet did with its tab control.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"
#include "platform/core/codepage.h"

namespace qx::test {

// What the calling thread has been sent or posted, handled as the sheet's
// loop would (a page laid out by a message it posted itself).
inline void Handle_pending_messages(HWND sheet) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessageW(sheet, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
}

// The controls of the sheet's pages that a click on their centre misses,
// as "page title: control id (class)"; empty when every one takes it. Each
// page is made current in turn through the sheet; best called on the
// sheet's own thread (from a dialog handler), whose messages it handles.
inline std::vector<std::string> Controls_missing_their_click(HWND sheet) {
  std::vector<std::string> missed;
  HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  const int pages = tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : 1;
  for (int index = 0; index < pages; ++index) {
    if (tabs) SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    Handle_pending_messages(sheet);
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (!page) {
      missed.push_back("page " + std::to_string(index) + ": not shown");
      continue;
    }
    WCHAR title[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = title;
    item.cchTextMax = 64;
    if (tabs) SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    for (HWND control = GetWindow(page, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
      // Hidden or greyed controls take no clicks; a group box lets them
      // through to what it frames.
      if (!IsWindowVisible(control) || !IsWindowEnabled(control) ||
          (GetWindowLongW(control, GWL_EXSTYLE) & WS_EX_TRANSPARENT))
        continue;
      RECT place{};
      GetWindowRect(control, &place);
      if (place.right <= place.left || place.bottom <= place.top) continue;
      const POINT centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
      HWND hit = WindowFromPoint(centre);
      if (hit == control || IsChild(control, hit)) continue;
      // A control lying over another one of the same page is the page's
      // own layout, not the sheet's doing.
      if (hit && GetParent(hit) == page) continue;
      WCHAR name[32] = {};
      GetClassNameW(control, name, 32);
      WCHAR hitName[32] = {};
      if (hit) GetClassNameW(hit, hitName, 32);
      missed.push_back(qx::NarrowUtf8(title) + ": " + std::to_string(GetDlgCtrlID(control)) + " (" + qx::NarrowUtf8(name) +
                       ") at " + std::to_string(centre.x) + "," + std::to_string(centre.y) + " hits " +
                       (hit ? qx::NarrowUtf8(hitName) + " " + std::to_string(GetDlgCtrlID(hit)) : std::string("nothing")));
    }
  }
  return missed;
}

}  // namespace qx::test
