/*
 * Runs modal dialogs through objects, places windows on the screen and measures text for sizing
 * dialog controls. Run_modal_dialog passes its object as the creation parameter, and
 * Dialog_proc_thunk keeps it in the dialog's extra bytes to route later messages to it.
 * Center_window works from the chosen owner, the work area and the visible input panel.
 */
#include "client/shell/dialogs.h"

#include <algorithm>
#include <string>

#include "client/display/sip.h"
#include "client/shell/app.h"
#include "client/shell/startup.h"

namespace {

// The widened work area of top-level dialogs.
constexpr LONG kAreaMarginX = 3;
constexpr LONG kAreaMarginY = 5;
constexpr LONG kPanelGap = 5;

int Width_of(HDC dc, const std::u16string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

}  // namespace

INT_PTR Dialog_proc_thunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWL_USER, lParam);
  // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no object yet and get 0,
  // the answer for a message not handled.
  auto* object = reinterpret_cast<CDialogObject*>(GetWindowLongPtrW(window, DWL_USER));
  return object ? object->DialogProc(window, message, wParam, lParam) : 0;
}

INT_PTR Run_modal_dialog(HWND owner, UINT id, CDialogObject* object, HMODULE module) {
  if (!FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG)) return -1;
  // The object must outlive this call, which returns only when the dialog ends.
  return DialogBoxParamW(module, MAKEINTRESOURCEW(id), owner, Dialog_proc_thunk, reinterpret_cast<LPARAM>(object));
}

BOOL Center_window(HWND dialog, HWND owner) {
  if (!IsWindow(dialog)) return FALSE;
  const bool child = (GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD) != 0;
  if (!owner) {
    owner = child ? GetParent(dialog) : GetWindow(dialog, GW_OWNER);
    // A dialog owned by the main window is centred over the terminal window when there is one; an
    // owner passed by the caller is left as given.
    if (owner && owner == Get_main_window() && Get_terminal_window()) owner = Get_terminal_window();
  }
  RECT box;
  GetWindowRect(dialog, &box);
  RECT area, around;
  if (!child) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    InflateRect(&area, kAreaMarginX, kAreaMarginY);
    if (owner && !IsWindowVisible(owner)) owner = nullptr;
    if (owner) GetWindowRect(owner, &around);
    else around = area;
  } else {
    HWND parent = GetParent(dialog);
    GetClientRect(parent, &area);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&box), 2);
    if (owner) {
      GetClientRect(owner, &around);
      MapWindowPoints(owner, parent, reinterpret_cast<POINT*>(&around), 2);
    } else {
      around = area;
    }
  }
  const LONG width = box.right - box.left, height = box.bottom - box.top;
  LONG x = around.left + (around.right - around.left - width) / 2;
  LONG y = around.top + (around.bottom - around.top - height) / 2;

  RECT panel;
  if (IsSIPVisible() && GetSIPRect(&panel)) {
    // A box that crosses the panel's top edge is moved up to end there. With the panel's top at
    // 200, a box at y 150 and 100 high moves to 100.
    if (y < panel.top && y + height > panel.top) {
      y = panel.top - height;
    } else if (y < panel.bottom && y + height > panel.bottom) {
      y = panel.bottom;
      if (y + height > area.bottom) y = panel.bottom - kPanelGap;
    }
  }
  // The left and top limits are applied after the right and bottom ones, so a box larger than the
  // area keeps its upper left corner in view.
  if (x + width > area.right) x = area.right - width;
  if (x < area.left) x = area.left;
  if (y + height > area.bottom) y = area.bottom - height;
  if (y < area.top) y = area.top;
  return SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BYTE Center_window_over(HWND window, HWND over) { return static_cast<BYTE>(Center_window(window, over)); }

// The application object's pump handles the waiting messages.
int Process_pending_messages() { return g_pApp ? g_pApp->PumpMessages(0) : 1; }

SIZE Measure_dialog_text(HWND control, const WCHAR* text, int limit) {
  SIZE result{0, 0};
  if (!text || limit <= 0) return result;
  HDC dc = GetDC(control);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  int lines = 0;
  auto line = [&](int width, int count) {
    result.cx = std::max<LONG>(result.cx, width);
    lines += count;
  };
  std::u16string all(text);
  size_t start = 0;
  for (;;) {
    size_t end = all.find(u'\n', start);
    std::u16string paragraph = all.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
    std::u16string current;
    size_t at = 0;
    do {
      size_t blank = paragraph.find(u' ', at);
      std::u16string word = paragraph.substr(at, blank == std::u16string::npos ? std::u16string::npos : blank - at);
      std::u16string joined = current.empty() ? word : current + u' ' + word;
      if (Width_of(dc, joined) <= limit) {
        current = joined;
      } else {
        if (!current.empty()) line(Width_of(dc, current), 1);
        int wordWidth = Width_of(dc, word);
        // For a limit of 100 a word 250 wide counts as (250 + 99) / 100 = 3 lines, and the next
        // word starts a new line.
        if (wordWidth > limit) {
          // No blank to wrap at: as many lines of the limit's width as it fills.
          line(limit, (wordWidth + limit - 1) / limit);
          current.clear();
        } else {
          current = word;
        }
      }
      // Without another blank, one past the end stops the loop; a trailing blank leaves the
      // position equal to the size and gives one more, empty word.
      at = blank == std::u16string::npos ? paragraph.size() + 1 : blank + 1;
    } while (at <= paragraph.size());
    // An empty paragraph still takes a line, so text ending in a line feed counts one extra line.
    if (!current.empty() || paragraph.empty()) line(Width_of(dc, current), 1);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  result.cy = lines * metric.tmHeight;
  if (previous) SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return result;
}
