// The on-screen keyboard's file and current keyboard.
#include "client/display/keyboard_layouts.h"

#include <cstring>

#include "client/display/onscreen_keyboard_state.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"

namespace {

constexpr char kNoImages[] = "Error Initializing KB bitmaps.";
constexpr char kSwitchFailed[] = "Unable to load selected keyboard.";
constexpr char kReturnFailed[] = "Unable to load previous keyboard.";

// True for the two case layouts, the only ones Caps Lock may replace. An index of -1, meaning no
// current keyboard, gives false.
bool Is_shift_keyboard(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Osk().file.keyboards.size()) return false;
  const char* name = Osk().file.keyboards[index].name;
  return std::strcmp(name, "UNSHIFTED") == 0 || std::strcmp(name, "CAPSLOCK") == 0;
}

void Set_status(const char* text) {
  Osk().status = text;
  if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "On-screen keyboard: %s", text);
}

// Both halves of the size count, since a file of exactly 4 GB has a low half of zero. A file that
// cannot be opened is not reported as empty.
bool Is_empty_file(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  CloseHandle(file);
  return low == 0 && high == 0;
}

}  // namespace

// Never destroyed: its pictures must not be freed after the platform at
// exit.
OnScreenKeyboardState& Osk() {
  static OnScreenKeyboardState* state = new OnScreenKeyboardState;
  return *state;
}

bool Osk_large_screen() { return Kbb_large_screen(GetSystemMetrics(SM_CXSCREEN)); }

SIZE Keyboard_area_on_screen() {
  const OnScreenKeyboardState& s = Osk();
  const SIZE screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return Kbb_area(Get_keyboard_extent(s.file, Osk_large_screen()), s.sizeHint, Osk_large_screen(), screen);
}

// Returns 1 once the file is read and its images are built, even if no starting keyboard was
// found; Current_keyboard is then -1 and the status says why.
int Load_kbb_keyboard(const WCHAR* path) {
  OnScreenKeyboardState& s = Osk();
  // These indexes belong to the old file. Clearing them before the read keeps a failed load from
  // leaving them pointing into a replaced list.
  s.current = -1;
  s.previous = -1;
  s.pressed = -1;
  s.oneShot = false;
  Free_keyboard_images();
  const char* status = "";
  s.loaded = Read_kbb_file(path, &s.file, &s.sizeHint, &status) != 0;
  if (!s.loaded) {
    Set_status(status);
    Repaint_keyboard_window();
    // The keyboard's own window says it too, but only while it is shown.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
      Tell_damaged_file(Shown_path(path), *status ? status : "it cannot be read",
                        "the on-screen keyboard shows no keys.");
    return 0;
  }
  s.status.clear();
  // An empty file reads as a keyboard file without keyboards: no damage
  // the reader can name, but the person sees no keys, so the log says why.
  if (s.file.keyboards.empty() && Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "Keyboard file %ls %s: the on-screen keyboard shows no keys", path,
             Is_empty_file(path) ? "is empty" : "holds no keyboard");
  s.area = Keyboard_area_on_screen();
  s.large = Osk_large_screen();
  if (!Build_keyboard_images()) {
    // Keeps a more exact text if the build has already set one.
    if (s.status.empty()) Set_status(kNoImages);
    Repaint_keyboard_window();
    return 0;
  }
  // Caps Lock chooses between the two case layouts. Without the one asked
  // for, a file that has neither (a numeric keyboard) starts with its
  // first keyboard, the designer's default one.
  const char* wanted = s.capsLock ? "CAPSLOCK" : "UNSHIFTED";
  int start = Kbb_find_keyboard(s.file, wanted);
  if (start < 0 && !s.capsLock && !s.file.keyboards.empty()) start = 0;
  if (start >= 0) {
    Make_keyboard_current(start);
    s.previous = -1;
  } else {
    s.status = std::string("No keyboard named ") + wanted + ".";
    Repaint_keyboard_window();
  }
  Dock_keyboard_container();
  if (s.notify) PostMessageW(s.notify, s.sizedMessage, 0, 0);
  return 1;
}

// The previous keyboard is recorded only when leaving one that is not one-shot. Going from 0 to
// one-shot 2 and on to one-shot 3 leaves it at 0, so the next sent key returns to 0. It must be
// saved before current and oneShot are overwritten.
int Make_keyboard_current(int index) {
  OnScreenKeyboardState& s = Osk();
  if (!s.loaded || index < 0 || static_cast<size_t>(index) >= s.file.keyboards.size()) return 0;
  if (!s.oneShot) s.previous = s.current;
  s.current = index;
  s.oneShot = s.file.keyboards[index].oneShot != 0;
  s.pressed = -1;
  if (s.captured) {
    // Cleared before the call because ReleaseCapture sends WM_CAPTURECHANGED at once, and its
    // handler may look at this flag.
    s.captured = false;
    ReleaseCapture();
  }
  Show_current_keyboard_image();
  return 1;
}

int Select_keyboard(HWND) {
  OnScreenKeyboardState& s = Osk();
  KbbKey key;
  if (s.pressed < 0 || !Keyboard_key(s.pressed, &key)) return kKeyboardNoKey;
  // Cleared before the action runs, so one press is applied once whatever the outcome.
  s.pressed = -1;
  switch (key.action) {
    case kKbbSendKey:
      // A one-shot keyboard that was the first one shown has no previous keyboard and stays up.
      if (!s.oneShot || s.previous < 0) return kKeyboardNothing;
      if (!Make_keyboard_current(s.previous)) {
        Set_status(kReturnFailed);
        return kKeyboardClose;
      }
      return kKeyboardReturned;
    case kKbbSwitch: {
      // The low byte is the index of the target keyboard, so 0x0103 means keyboard 3. An index
      // beyond the file's list is refused by Make_keyboard_current and ends in kKeyboardClose.
      const int target = key.value & 0xFF;
      if (target == s.current) return kKeyboardNoKey;
      if (!Make_keyboard_current(target)) {
        Set_status(kSwitchFailed);
        return kKeyboardClose;
      }
      return kKeyboardSwitched;
    }
    case kKbbClose:
      return kKeyboardClose;
    default:
      return kKeyboardNothing;
  }
}

int Select_keyboard_by_shift_state(const char* name) {
  OnScreenKeyboardState& s = Osk();
  if (!name) return 0;
  // Stored even when no file is loaded, so that a later Load_kbb_keyboard starts with the matching
  // layout.
  s.capsLock = std::strcmp(name, "CAPSLOCK") == 0;
  if (!s.loaded || (s.current >= 0 && !Is_shift_keyboard(s.current))) return 0;
  const int index = Kbb_find_keyboard(s.file, name);
  if (index < 0 || index == s.current) return 0;
  if (!Make_keyboard_current(index)) return 0;
  // Removes a message left by a load that found no starting keyboard.
  s.status.clear();
  return 1;
}

SIZE Get_keyboard_extent() { return Get_keyboard_extent(Osk().file, Osk_large_screen()); }

int Current_keyboard() { return Osk().current; }

int Keyboard_key_count() {
  const OnScreenKeyboardState& s = Osk();
  // Without a current keyboard the index is -1 and must not reach the list.
  return s.current >= 0 ? s.file.keyboards[s.current].keyCount : 0;
}

bool Keyboard_key(int index, KbbKey* key) { return Kbb_key(Osk().file, Osk().current, index, key); }

RECT Keyboard_key_rect(int index) {
  KbbKey key;
  if (!Keyboard_key(index, &key)) return RECT{0, 0, 0, 0};
  return Kbb_key_rect(key, Osk_large_screen());
}

int Keyboard_key_action(int index) {
  KbbKey key;
  return Keyboard_key(index, &key) ? key.action : -1;
}

// A key whose value is 0 looks the same as no key here; Keyboard_key_action tells them apart with
// -1.
WORD Keyboard_key_value(int index) {
  KbbKey key;
  return Keyboard_key(index, &key) ? key.value : 0;
}

SIZE Keyboard_area() { return Osk().area; }

// The pointer is good only until the status text next changes.
const char* Keyboard_status_text() { return Osk().status.c_str(); }
