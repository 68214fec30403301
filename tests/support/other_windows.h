// The windows of the other programs of the desktop root, as a test that
// drives them from its own process finds them (only class names, posted
// messages and a few queries reach another process's windows), and the
// keys a person types into the program in front.
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"
#include "platform/windows.h"

namespace qx::test {

// The visible top-level windows of class `className` that belong to
// another process, or to the process `processId` when one is named.
inline std::vector<HWND> Windows_of_others(const std::u16string& className, DWORD processId = 0) {
  struct Search {
    const std::u16string& className;
    DWORD processId;
    std::vector<HWND> found;
  } search{className, processId, {}};
  EnumWindows(
      [](HWND window, LPARAM lParam) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lParam);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        WCHAR name[64] = {};
        GetClassNameW(window, name, 64);
        const bool wanted = s->processId ? process == s->processId : process != GetCurrentProcessId();
        if (wanted && std::u16string(name) == s->className && IsWindowVisible(window)) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A key pressed and let go where the device's keys go now.
inline void Press_key(BYTE key) {
  keybd_event(key, 0, 0, 0);
  keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
}

// `text` typed into the program of `window`, brought to the front first,
// and taken by it, so that a message posted next comes after the text.
inline bool Type_text(HWND window, const std::u16string& text) {
  SetForegroundWindow(window);
  for (char16_t c : text) qx::window::InjectCharacter(c);
  return qx::window::WaitForInputTaken();
}

}  // namespace qx::test
