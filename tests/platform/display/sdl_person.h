// A person in front of the sdl desktop (sdl_desktop.h): keeps what the
// display shows with a dialog open, beside the display's scratch files,
// and answers the dialog with the desktop's keys.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/automation.h"
#include "platform/windows.h"
#include "tests/platform/display/sdl_desktop.h"

namespace qx::test {

// True once `place` gives the same point three times a quarter second
// apart: a window still being laid out (or placed) moves its controls from
// under a person's pointer, and a person waits for it to settle before
// pointing.
inline bool Settled(const std::function<POINT()>& place) {
  POINT last{-1, -1};
  int same = 0;
  return WaitFor([&] {
    const POINT now = place();
    same = now.x == last.x && now.y == last.y ? same + 1 : 0;
    last = now;
    if (same < 2) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return same >= 2;
  });
}

// The file dialog's name field: its one edit.
inline HWND FileDialogNameField(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[32] = {};
    GetClassNameW(child, name, 32);
    if (std::u16string(name) == u"Edit") return child;
  }
  return nullptr;
}

// Letters, digits and dots typed one key each.
inline void TypeLetters(XClient& x, const char* text) {
  for (const char* p = text; *p != 0; ++p) x.Tap(*p == '.' ? XK_period : static_cast<KeySym>(*p));
}

struct SdlPerson {
  SdlDesktop* desktop;

  // What the display shows now, as `picture`.
  void Keep(const std::string& picture) const { Keep_shown(*desktop, picture); }

  // Waits for a dialog to be on the desktop, keeps the picture, then
  // presses each key and waits until the dialog took it (`took` tells,
  // given the dialog and the key's index). The dialog, null when none came.
  HWND Answer(const qx::ui::DialogQuery& query, const std::string& picture, const std::vector<KeySym>& keys,
              const std::function<bool(HWND, size_t)>& took = nullptr) const {
    HWND dialog = qx::ui::WaitForDialog(query);
    if (!dialog) return nullptr;
    WaitFor([&] { return desktop->x.Shown() != 0; });
    Keep(picture);
    for (size_t i = 0; i < keys.size(); ++i) {
      desktop->x.Tap(keys[i]);
      if (took) WaitFor([&] { return took(dialog, i); }, 10);
    }
    return dialog;
  }

  // Waits for a pop-up menu (ten seconds at most), keeps the picture, then
  // presses each key, a moment apart as a person would; false when none came.
  bool AnswerPopupMenu(const std::string& picture, const std::vector<KeySym>& keys) const {
    HWND popup = nullptr;
    WaitFor([&] { return (popup = FindWindowW(u"QxMenuPopup", nullptr)) != nullptr; }, 10);
    if (!popup) return false;
    Keep(picture);
    for (KeySym key : keys) {
      desktop->x.Tap(key);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
};

}  // namespace qx::test
