// The windows of the other programs of the desktop root, as a test that
// drives them from its own process finds them (only class names, posted
// messages and a few queries reach another process's windows).
#pragma once

#include <string>
#include <vector>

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

}  // namespace qx::test
