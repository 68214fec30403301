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

// The visible dialog of the process `processId` with that title whose
// default button is `defaultButton`, or none: a title alone may be shared
// (a program's questions and message boxes often carry its name), and the
// controls of another process's window cannot be read, but its default
// button can be asked for.
inline HWND Dialog_of(DWORD processId, const std::u16string& title, WORD defaultButton) {
  HWND dialog = FindWindowW(u"#32770", title.c_str());
  DWORD process = 0;
  if (!dialog || !GetWindowThreadProcessId(dialog, &process) || process != processId || !IsWindowVisible(dialog))
    return nullptr;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(dialog, DM_GETDEFID, 0, 0, SMTO_NORMAL, 1000, &answer)) return nullptr;
  return HIWORD(answer) == DC_HASDEFID && LOWORD(answer) == defaultButton ? dialog : nullptr;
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
