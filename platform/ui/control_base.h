// What every control of this module shares: its state object in the
// window's extra bytes, its font, notifications to the parent, painting
// of a text.
#pragma once

#include <algorithm>
#include <functional>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/ui/internal.h"

namespace qx::ui {

// The state object of a control lives in the first extra slot and is
// deleted with the window.
template <class T>
T* DataOf(HWND window) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(window, 0));
}
template <class T>
T* Attach(HWND window) {
  T* data = new T;
  SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(data));
  return data;
}
template <class T>
void Detach(HWND window) {
  delete DataOf<T>(window);
  SetWindowLongPtrW(window, 0, 0);
}

inline DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

// WM_COMMAND with a notification code to the control's parent.
inline void NotifyParent(HWND control, int code) {
  HWND parent = GetParent(control);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
}

// WM_NOTIFY to the control's parent; `header` starts the record.
inline LRESULT NotifyParent(HWND control, NMHDR& header, UINT code) {
  header.hwndFrom = control;
  header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header.code = code;
  HWND parent = GetParent(control);
  return parent ? SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) : 0;
}

// Copies text into a caller's buffer of `size` characters (terminated);
// answers the characters copied.
inline LRESULT CopyText(const std::u16string& text, WCHAR* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  size_t count = std::min(text.size(), size - 1);
  std::copy(text.begin(), text.begin() + count, buffer);
  buffer[count] = 0;
  return static_cast<LRESULT>(count);
}

// A caller's zero-terminated text, at most `limit` characters of it (none
// for a null pointer): texts given to controls are never read unbounded.
inline std::u16string BoundedText(const WCHAR* text, size_t limit) {
  std::u16string out;
  for (size_t i = 0; text && i < limit && text[i]; ++i) out.push_back(text[i]);
  return out;
}

// Other threads read a window's text without asking its procedure, so a
// control that holds its own text keeps the window's copy up to date.
inline void MirrorText(HWND window, const std::u16string& text) {
  DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// What an edit (plain or rich) wants of the dialog manager: characters,
// arrows, and Enter when it is a multi-line edit with ES_WANTRETURN.
inline LRESULT EditDialogCode(HWND window, LPARAM lParam) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  auto* msg = reinterpret_cast<const MSG*>(lParam);
  // Both halves of Enter: the key and the character it makes.
  if ((StyleOf(window) & ES_MULTILINE) && (StyleOf(window) & ES_WANTRETURN) && msg &&
      ((msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) || (msg->message == WM_CHAR && msg->wParam == u'\r')))
    code |= DLGC_WANTALLKEYS;
  return code;
}

// Asks the control's parent for its colours (WM_CTLCOLOR...): the text
// colour and background are set in `dc` (grey text while the control is
// disabled) and the brush its background is filled with is returned.
HBRUSH ControlColours(HWND window, HDC dc, UINT message, int background);

// Draws a bitmap or icon handle centred in `area`.
void DrawImageCentred(HDC dc, HANDLE image, bool icon, const RECT& area);

// A paint of a control on the button face: the DC of BeginPaint with the
// client area filled, the font selected (the system font when null), text
// on clear paper in the button text colour; the paint ends with it.
class FacePaint {
 public:
  FacePaint(HWND window, HFONT font);
  ~FacePaint();
  FacePaint(const FacePaint&) = delete;
  FacePaint& operator=(const FacePaint&) = delete;
  explicit operator bool() const { return dc != nullptr; }
  HDC dc = nullptr;
  RECT client{};

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HGDIOBJ previous_ = nullptr;
};

// Paints `text` into the control with its font, in the given DrawText format,
// moved `shift` pixels to the left (a list scrolled sideways).
// A push button's face is filled with the button colour first (`face`).
void PaintText(HWND window, HFONT font, const std::u16string& text, UINT format, bool frame, int shift = 0,
               bool face = false, UINT colourMessage = WM_CTLCOLORSTATIC);

// Typing to find an item, as the device's lists, combo boxes and trees do:
// letters typed within a pause of each other make a prefix, and the same
// letter typed again goes on to the next item that starts with it. The
// pause runs on the platform clock, so tests move it by hand.
class TypeAhead {
 public:
  static constexpr DWORD kPause = 1000;  // ms after which typing starts anew
  // The item to go to after `c`: the first whose text starts with what was
  // typed (case folded), from `current` on, or after it for a new letter;
  // -1 when none does.
  intptr_t Next(char16_t c, intptr_t current, size_t count, const std::function<std::u16string(size_t)>& textAt);

 private:
  std::u16string typed_;
  DWORD typedAt_ = 0;
};

}  // namespace qx::ui
